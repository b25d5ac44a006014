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

HostJobFiles::HostJobFiles(std::string outputRoot, UnnamedFiles unnamedFiles, OutputTree* tree)
    : outputRoot_(std::move(outputRoot)), unnamedFiles_(unnamedFiles), tree_(tree) {
  if (tree_ == nullptr && !outputRoot_.empty()) {
    ownTree_ = std::make_unique<OutputTree>(outputRoot_);
    tree_ = ownTree_.get();
  }
}

OutputTree::Entered HostJobFiles::Enter(std::string_view below, bool make, BelowFailure& failure, std::string* name) {
  const std::size_t slash = below.rfind('/');
  if (name != nullptr) *name = std::string(slash == std::string_view::npos ? below : below.substr(slash + 1));
  return tree_->Enter(slash == std::string_view::npos ? std::string_view() : below.substr(0, slash), make, failure);
}

bool HostJobFiles::MakeDirectoriesFor(std::string_view path, DirectoryFailure& failure) {
  const auto below = BelowRoot(path);
  if (!below) return true;
  BelowFailure inTheWay;
  if (Enter(*below, true, inTheWay).fd < 0) {
    failure = {inTheWay.path, inTheWay.reason};
    return false;
  }
  return true;
}

bool HostJobFiles::InDirectoryMadeNow(std::string_view path) {
  const auto below = BelowRoot(path);
  BelowFailure unused;
  return below && Enter(*below, false, unused).madeNow;
}

int HostJobFiles::Locate(std::string_view path, HostPlace& place) {
  locateReason_.clear();
  const auto below = BelowRoot(path);
  if (!below) return PlaceOf(std::string(path), place);
  BelowFailure failure;
  const OutputTree::Entered dir = Enter(*below, false, failure, &place.name);
  if (dir.fd < 0) {
    locateReason_ = "\"" + failure.path + "\": " + failure.reason;
    return failure.error;
  }
  place.borrowed = dir.fd;
  return 0;
}

int HostJobFiles::ModelInfo(std::string_view model, struct stat& info) const {
  info = opened_.info;
  return model == opened_.path ? 0 : StatAnyLength(std::string(model), info);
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
  // O_NONBLOCK stays: a regular file's reads do not heed it (Read clears it where one does).
  handle = fd;
  reading_[fd] = Reading{true, static_cast<std::uint64_t>(info.st_size), 0};
  opened_ = Opened{std::string(path), info};
  return DosError::kNone;
}

namespace {

// Reads up to count bytes; a read that stops short at or past known (the size when the file was
// opened) is its end, without one more read to be told so. -1 with errno on failure.
ssize_t ReadRegular(int fd, std::uint8_t* into, std::size_t count, std::uint64_t readBefore, std::uint64_t known) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    // The open asked not to wait (for a FIFO put there meanwhile); a file system that heeds it
    // for regular files is waited for after all.
    if (n < 0 && errno == EAGAIN && ::fcntl(fd, F_SETFL, 0) == 0) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got < count && readBefore + got >= known) break;
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

DosError HostJobFiles::Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) {
  const auto it = reading_.find(handle);
  const bool regular = it != reading_.end() && it->second.regular;
  const ssize_t n = regular ? ReadRegular(handle, into, count, it->second.read, it->second.size)
                            : ReadFully(handle, into, count);
  if (n < 0) return Failed(errno);
  got = static_cast<std::size_t>(n);
  bytesRead_ += got;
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
  int created = place.Dir() == AT_FDCWD ? file.Create(std::string(path), {}, unnamedFiles_)
                                        : file.CreateIn(place.Dir(), place.name, unnamedFiles_);
  if (const auto below = BelowRoot(path); created == ENOENT && below) {
    // The directory was removed since it was entered: it is made again, as for a file of its own.
    tree_->Forget();
    BelowFailure failure;
    const OutputTree::Entered dir = Enter(*below, true, failure);
    if (dir.fd < 0) return Failed(failure.error);
    created = file.CreateIn(dir.fd, place.name, unnamedFiles_);
  }
  if (created != 0) return Failed(created);
  // Into the output directory nothing is replaced: one sync of the file system at the end does.
  if (BelowRoot(path)) file.LeaveSyncForLater();
  if (!model.empty()) {
    struct stat info {};
    if (const int error = ModelInfo(model, info); error != 0) return Failed(error);
    if (ownerWrites_) info.st_mode |= S_IWUSR;
    if (const int error = file.TakeModeOf(info); error != 0) return Failed(error);
  }
  handle = file.Fd();
  unnamed_.emplace(handle, std::move(file));
  return DosError::kNone;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file made under its name and not finished goes again, but only while that name is still it.
void RemoveUnfinished(int dir, const std::string& name, int fd) {
  struct stat own {};
  struct stat named {};
  if (::fstat(fd, &own) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(own, named)) {
    ::unlinkat(dir, name.c_str(), 0);
  }
  ::close(fd);
}

}  // namespace

// Made under its name at once: the bytes are all in hand and go in one write, so the name shows a
// part of them only while that write is under way, or after a crash before the run's last sync.
DosError HostJobFiles::WriteNewFile(std::string_view path, std::string_view model, std::string_view bytes,
                                    NewFileStep& failedAt) {
  failedAt = NewFileStep::kMake;
  const auto below = BelowRoot(path);
  if (!below) return Failed(EACCES);
  std::string name;
  BelowFailure failure;
  OutputTree::Entered dir = Enter(*below, false, failure, &name);
  if (dir.fd < 0) return Failed(failure.error);
  struct stat info {};
  if (!model.empty()) {
    if (const int error = ModelInfo(model, info); error != 0) return Failed(error);
    if (ownerWrites_) info.st_mode |= S_IWUSR;
  }
  const mode_t mode = model.empty() ? 0666 : (info.st_mode & 0777);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(dir.fd, name.c_str(), kFlags, mode);
  if (fd < 0 && errno == ENOENT) {
    // The directory was removed since it was entered: it is made again, as for a file of its own.
    tree_->Forget();
    dir = Enter(*below, true, failure, &name);
    if (dir.fd < 0) return Failed(failure.error);
    fd = ::openat(dir.fd, name.c_str(), kFlags, mode);
  }
  if (fd < 0) return Failed(errno);
  if (!model.empty() && !tree_->ModelNeedsNothing(info.st_uid, info.st_gid, info.st_mode & 07777)) {
    bool untouched = false;
    if (const int error = GiveModeOf(fd, info, &untouched); error != 0) {
      RemoveUnfinished(dir.fd, name, fd);
      return Failed(error);
    }
    if (untouched) tree_->NoteModelNeedsNothing(info.st_uid, info.st_gid, info.st_mode & 07777);
  }
  failedAt = NewFileStep::kWrite;
  std::size_t put = 0;
  const DosError written = Write(fd, bytes.data(), bytes.size(), put);
  if (written != DosError::kNone) {
    RemoveUnfinished(dir.fd, name, fd);
    return written;
  }
  if (dir.syncLater && tree_->WritesBackAsWritten()) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!dir.syncLater && ::fsync(fd) != 0) {
    const int error = errno;
    RemoveUnfinished(dir.fd, name, fd);
    return Failed(error);
  }
  failedAt = NewFileStep::kClose;
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    ::unlinkat(dir.fd, name.c_str(), 0);
    return Failed(error);
  }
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
