#pragma once
// A file made in a directory without a name and given its name only once it
// is complete, so that no partial file is ever seen under a name that
// matters: an interrupted writer leaves nothing. The name is given with a
// new link, which never replaces a file that is there.
//
// A file system without unnamed files (O_TMPFILE) gets a hidden name of its
// own instead (".GAME.BAS.<random>.klv-part"), made exclusively and locked
// while it is written, removed when the file is closed unnamed. The first
// such file a process makes in a directory removes the leftovers there of
// writers that were killed outright: those that no live process holds
// locked.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace klv {

// Which kind of file Create makes: an unnamed one where the file system has
// them, or always a hidden name (a drive that tests the other kind of system).
enum class UnnamedFiles : std::uint8_t { kWhereOffered, kHiddenNamesOnly };

class HostUnnamedFile {
 public:
  HostUnnamedFile() = default;
  // Closes the file; unnamed, it is gone.
  ~HostUnnamedFile() { Close(); }
  HostUnnamedFile(HostUnnamedFile&& other) noexcept;
  HostUnnamedFile& operator=(HostUnnamedFile&& other) noexcept;
  HostUnnamedFile(const HostUnnamedFile&) = delete;
  HostUnnamedFile& operator=(const HostUnnamedFile&) = delete;

  // A file for finalPath, in its directory, opened for reading and writing;
  // 0 or the errno of the failure. With a root, the file is opened so that
  // the kernel refuses any way out of it (platform/drives/host_tree.h).
  int Create(const std::filesystem::path& finalPath, const std::filesystem::path& root = {},
             UnnamedFiles kind = UnnamedFiles::kWhereOffered);
  // The same for the file name in the directory dirFd (a descriptor kept
  // until Close), whatever path leads there by then: a directory entered
  // safely stays the one written in.
  int CreateIn(int dirFd, const std::filesystem::path& name, UnnamedFiles kind = UnnamedFiles::kWhereOffered);
  int Fd() const { return fd_; }
  // The mode of the file at model, and its owner and group as far as this
  // process may set them; 0 or the errno of the failure.
  int TakeModeOf(const std::filesystem::path& model) const;
  // The same from the model's stat, taken already.
  int TakeModeOf(const struct stat& model) const;
  // The file's bytes made durable, then its final name given: EEXIST when
  // something has that name already, which stays as it is.
  int Publish();
  // Right after Create: Publish gives the name without waiting for the disk,
  // and SyncFilesLeftForLater makes the bytes durable later. Only for a file
  // that replaces nothing and whose name may show a short text until then.
  void LeaveSyncForLater();
  bool Published() const { return published_; }
  // 0 or the errno of the close; an unnamed file is gone afterwards.
  int Close();

 private:
  int fd_ = -1;
  std::filesystem::path final_;
  // The hidden name, on a file system without unnamed files.
  std::filesystem::path hidden_;
  bool published_ = false;
  bool syncLater_ = false;
  // With CreateIn, the directory that final_ and hidden_ are relative to.
  int dir_ = -1;
  int Dir() const;
  void ReleaseDirectory();
};

// The mode of the file model (its stat), and its owner and group as far as this process may set
// them, given to the open file fd; 0 or the errno of the failure. untouched, where given, tells
// whether fd had them all already.
int GiveModeOf(int fd, const struct stat& model, bool* untouched = nullptr);

// Files made in the directory dirFd (O_PATH will do), from now on, are flushed by
// SyncFilesLeftForLater with the rest of its file system; false where that cannot be kept.
bool LeaveSyncForLaterOn(int dirFd);

// One syncfs for each file system that a file left for later was made on
// since the last call, so that every such file published so far is on the
// disk: 0 or the errno of the first failure.
int SyncFilesLeftForLater();

}  // namespace klv
