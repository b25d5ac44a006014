#include "tools/host_job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host_tree.h"

namespace klv {

namespace {

// Filled as far as the file goes: a pipe may hand over less at a time.
ssize_t ReadFully(int fd, std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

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
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  reading_[fd] = Reading{true, static_cast<std::uint64_t>(info.st_size), 0};
  return DosError::kNone;
}

DosError HostJobFiles::Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) {
  const ssize_t n = ReadFully(handle, into, count);
  if (n < 0) return Failed(errno);
  got = static_cast<std::size_t>(n);
  bytesRead_ += got;
  const auto it = reading_.find(handle);
  if (it != reading_.end() && it->second.regular) {
    it->second.read += got;
    if (got < count && it->second.read < it->second.size) return Failed(std::string("the file shrank while it was read"));
  }
  return DosError::kNone;
}

DosError HostJobFiles::CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) {
  HostUnnamedFile file;
  if (const int error = file.Create(std::string(path)); error != 0) return Failed(error);
  if (!model.empty()) {
    if (const int error = file.TakeModeOf(std::string(model)); error != 0) return Failed(error);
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
  if (::unlink(std::string(path).c_str()) != 0) return Failed(errno);
  return DosError::kNone;
}

DosError HostJobFiles::Rename(std::string_view from, std::string_view to) {
  if (const int error = MoveWithoutReplacing(std::string(from), std::string(to)); error != 0) return Failed(error);
  return DosError::kNone;
}

bool HostJobFiles::Exists(std::string_view path) {
  struct stat info {};
  return ::lstat(std::string(path).c_str(), &info) == 0;
}

}  // namespace klv
