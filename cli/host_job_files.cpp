#include "cli/host_job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/read_fully.h"
#include "platform/drives/host_tree.h"

namespace klv {

DosError HostJobFiles::Failed(int error) {
  lastErrno_ = error;
  lastReason_.clear();
  return FromErrno(error);
}

DosError HostJobFiles::Failed(std::string reason) {
  lastReason_ = std::move(reason);
  return DosError::kAccessDenied;
}

std::string HostJobFiles::LastErrorText() const { return lastReason_.empty() ? std::strerror(lastErrno_) : lastReason_; }

std::optional<std::string_view> HostJobFiles::BelowRoot(std::string_view path) const {
  const std::string_view root = outputRoot_;
  if (root.empty() || path.size() <= root.size() || path.substr(0, root.size()) != root) return std::nullopt;
  if (root.back() != '/' && path[root.size()] != '/') return std::nullopt;
  path.remove_prefix(root.size());
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

bool HostJobFiles::MakeDirectoriesFor(std::string_view path, DirectoryFailure& failure) {
  const auto below = BelowRoot(path);
  if (!below) return true;
  const std::size_t slash = below->rfind('/');
  const std::string dir(slash == std::string_view::npos ? std::string_view() : below->substr(0, slash));
  BelowFailure inTheWay;
  const int fd = OpenBelow(outputRoot_, dir, true, inTheWay);
  if (fd < 0) {
    failure = {inTheWay.path, inTheWay.reason};
    return false;
  }
  entered_.Reset(fd);
  enteredDir_ = dir;
  return true;
}

int HostJobFiles::Locate(std::string_view path, HostPlace& place) {
  locateReason_.clear();
  const auto below = BelowRoot(path);
  if (!below) return PlaceOf(std::string(path), place);
  const std::size_t slash = below->rfind('/');
  const std::string dir(slash == std::string_view::npos ? std::string_view() : below->substr(0, slash));
  place.name = slash == std::string_view::npos ? std::string(*below) : std::string(below->substr(slash + 1));
  if (!entered_ || dir != enteredDir_) {
    BelowFailure failure;
    const int fd = OpenBelow(outputRoot_, dir, false, failure);
    if (fd < 0) {
      locateReason_ = "\"" + failure.path + "\": " + failure.reason;
      return failure.error;
    }
    entered_.Reset(fd);
    enteredDir_ = dir;
  }
  place.borrowed = entered_.Get();
  return 0;
}

// "-" is standard input. Anything else must be a regular file: a device or a FIFO would be read
// forever, or hang, or be moved away as if it were the program. The open does not wait for a
// FIFO's writer, and the type is checked on what was opened.
DosError HostJobFiles::OpenRead(std::string_view path, FileHandle& handle) {
  if (path == "-") {
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Failed(errno);
    handle = fd;
    reading_[fd] = Reading{};
    return DosError::kNone;
  }
  // Below the output root (a text there compared with the one it would get), no link is followed.
  const bool below = BelowRoot(path).has_value();
  HostPlace place;
  if (const int error = below ? Locate(path, place) : PlaceOf(std::string(path), place); error != 0) {
    return locateReason_.empty() ? Failed(error) : Failed(locateReason_);
  }
  const int fd = ::openat(place.Dir(), place.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (below ? O_NOFOLLOW : 0));
  if (fd < 0) return Failed(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Failed(S_ISDIR(info.st_mode) ? std::string("it is a directory") : std::string("it is not a regular file"));
  }
  // O_NONBLOCK is the only status flag set: clearing them all clears it.
  ::fcntl(fd, F_SETFL, 0);
  handle = fd;
  reading_[fd] = Reading{true, static_cast<std::uint64_t>(info.st_size), 0};
  opened_ = Opened{std::string(path), info};
  return DosError::kNone;
}

DosError HostJobFiles::Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) {
  const ssize_t n = ReadFully(handle, into, count);
  if (n < 0) return Failed(errno);
  got = static_cast<std::size_t>(n);
  bytesRead_ += got;
  const auto it = reading_.find(handle);
  if (it != reading_.end() && !it->second.regular && !stdinHeadTaken_) {
    stdinHead_.assign(reinterpret_cast<const char*>(into), got);
    stdinHeadTaken_ = true;
  }
  if (it != reading_.end() && it->second.regular) {
    it->second.read += got;
    if (got < count && it->second.read < it->second.size) return Failed(std::string("the file shrank while it was read"));
  }
  return DosError::kNone;
}

DosError HostJobFiles::CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) {
  HostPlace place;
  if (const int error = Locate(path, place); error != 0) {
    return locateReason_.empty() ? Failed(error) : Failed(locateReason_);
  }
  HostUnnamedFile file;
  const int created = place.Dir() == AT_FDCWD ? file.Create(std::string(path), {}, unnamedFiles_)
                                              : file.CreateIn(place.Dir(), place.name, unnamedFiles_);
  if (created != 0) return Failed(created);
  // Into the output directory nothing is replaced: one sync of the file system at the end does.
  if (BelowRoot(path)) file.LeaveSyncForLater();
  if (!model.empty()) {
    // The model is the source as a rule, taken when it was opened.
    struct stat info = opened_.info;
    if (model != opened_.path) {
      if (const int error = StatAnyLength(std::string(model), info); error != 0) return Failed(error);
    }
    if (ownerWrites_) info.st_mode |= S_IWUSR;
    if (const int error = file.TakeModeOf(info); error != 0) return Failed(error);
  }
  handle = file.Fd();
  unnamed_.emplace(handle, std::move(file));
  return DosError::kNone;
}

DosError HostJobFiles::Publish(FileHandle handle) {
  const auto it = unnamed_.find(handle);
  if (it == unnamed_.end()) return Failed(EBADF);
  if (const int error = it->second.Publish(); error != 0) return Failed(error);
  return DosError::kNone;
}

DosError HostJobFiles::Write(FileHandle handle, const char* bytes, std::size_t count, std::size_t& put) {
  put = 0;
  while (put < count) {
    const ssize_t n = ::write(handle, bytes + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      const DosError e = Failed(error);
      return IsDiskFull(error) ? DosError::kShortWrite : e;
    }
    put += static_cast<std::size_t>(n);
  }
  return DosError::kNone;
}

DosError HostJobFiles::Close(FileHandle handle) {
  reading_.erase(handle);
  if (const auto it = unnamed_.find(handle); it != unnamed_.end()) {
    const int error = it->second.Close();
    unnamed_.erase(it);
    return error == 0 ? DosError::kNone : Failed(error);
  }
  if (::close(handle) != 0) return Failed(errno);
  return DosError::kNone;
}

DosError HostJobFiles::Erase(std::string_view path) {
  HostPlace place;
  if (const int error = Locate(path, place); error != 0) return Failed(error);
  if (::unlinkat(place.Dir(), place.name.c_str(), 0) != 0) return Failed(errno);
  return DosError::kNone;
}

DosError HostJobFiles::Rename(std::string_view from, std::string_view to) {
  HostPlace fromPlace;
  HostPlace toPlace;
  if (const int error = PlaceOf(std::string(from), fromPlace); error != 0) return Failed(error);
  if (const int error = PlaceOf(std::string(to), toPlace); error != 0) return Failed(error);
  if (const int error = MoveWithoutReplacing(fromPlace.Dir(), fromPlace.name, toPlace.Dir(), toPlace.name); error != 0) {
    return Failed(error);
  }
  return DosError::kNone;
}

bool HostJobFiles::Exists(std::string_view path) {
  HostPlace place;
  struct stat info {};
  return Locate(path, place) == 0 && ::fstatat(place.Dir(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace klv
