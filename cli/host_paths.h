#pragma once
// Host paths for klv-convert beyond what one system call takes: a path longer than PATH_MAX
// is opened a piece at a time, each piece from the directory the one before it opened; and
// the directories below an output directory are entered (and made) without following a
// link, so that nothing is ever written outside it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace klv {

// A descriptor, closed with its holder.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);
  // The descriptor, no longer closed here.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Where a file is: its directory, open, and its name in it. For a path short enough to be
// given whole the directory is the working one and the name the whole path.
struct HostPlace {
  UniqueFd dir;
  int borrowed = AT_FDCWD;  // a directory someone else keeps open, when dir is not set
  std::string name;
  int Dir() const { return dir ? dir.Get() : borrowed; }
};

// openat(at, path, flags, mode) for a path of any length; only the last piece gets flags
// (O_NOFOLLOW guards the last name only, as for open). -1 with errno on failure.
int OpenAnyLength(int at, std::string_view path, int flags, mode_t mode = 0);

// The place of path; 0 or the errno of the failure.
int PlaceOf(const std::string& path, HostPlace& place);

// stat (following a last link) of a path of any length; 0 or the errno.
int StatAnyLength(const std::string& path, struct stat& info);

// Why a directory below an output directory could not be entered or made.
struct BelowFailure {
  std::string path;    // the entry in the way, as root/REL
  std::string reason;  // "it is a symbolic link", or the system's text
  int error = 0;
};

// The directory relative (names separated by '/', no "..") below the directory root, opened
// without following a link below root; root itself is followed, being the user's to choose.
// With make, missing directories are made, and each one made is added to made (as its part of
// relative, "" for root itself) where given. On failure, -1 with failure filled in.
int OpenBelow(const std::string& root, std::string_view relative, bool make, BelowFailure& failure,
              std::vector<std::string>* made = nullptr);

}  // namespace klv
