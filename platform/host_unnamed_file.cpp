#include "platform/host_unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/host_tree.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> g_hiddenOnly{false};

constexpr int kCreateFlags = O_RDWR | O_CLOEXEC;
constexpr mode_t kNewFileMode = 0666;

fs::path DirectoryOf(const fs::path& finalPath) {
  const fs::path dir = finalPath.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// Kernels and file systems without O_TMPFILE answer with one of these.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The link from the open file to its name; through /proc where the kernel
// lets only privileged processes link a descriptor directly.
int LinkDescriptor(int fd, int dir, const fs::path& name) {
  if (linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, viaProc.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// The hidden name a file for finalPath has while it is written, where the
// file system has no unnamed files.
fs::path HiddenNameFor(const fs::path& finalPath) {
  return DirectoryOf(finalPath) / ("." + finalPath.filename().string() + ".klv-part");
}

// Set-user and set-group bits only go with the owner and group they came with.
mode_t ModeFor(const struct stat& model, bool sameOwner, bool sameGroup) {
  mode_t mode = model.st_mode & 07777;
  if (!sameOwner) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!sameGroup) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

// OpenInside keeps its errno for the answers above.
int Open(int dir, const fs::path& path, int flags, const fs::path& root) {
  if (root.empty()) return openat(dir, path.c_str(), flags, kNewFileMode);
  return OpenInside(root, path, flags, kNewFileMode);
}

}  // namespace

void UseHiddenNamesOnly(bool hiddenOnly) { g_hiddenOnly.store(hiddenOnly); }

HostUnnamedFile::HostUnnamedFile(HostUnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), final_(std::move(other.final_)), hidden_(std::move(other.hidden_)),
      published_(other.published_), dir_(std::exchange(other.dir_, -1)) {}

HostUnnamedFile& HostUnnamedFile::operator=(HostUnnamedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    final_ = std::move(other.final_);
    hidden_ = std::move(other.hidden_);
    published_ = other.published_;
    dir_ = std::exchange(other.dir_, -1);
  }
  return *this;
}

int HostUnnamedFile::Create(const fs::path& finalPath, const fs::path& root) {
  Close();
  final_ = finalPath;
  hidden_.clear();
  published_ = false;
  if (!g_hiddenOnly.load()) {
    fd_ = Open(Dir(), DirectoryOf(finalPath), kCreateFlags | O_TMPFILE, root);
    if (fd_ >= 0) return 0;
    if (!NoUnnamedFiles(errno)) return errno;
  }
  const fs::path hidden = HiddenNameFor(finalPath);
  // A writer killed outright left it: it was never anyone's file.
  unlinkat(Dir(), hidden.c_str(), 0);
  fd_ = Open(Dir(), hidden, kCreateFlags | O_CREAT | O_EXCL | O_NOFOLLOW, root);
  if (fd_ < 0) return errno;
  hidden_ = hidden;
  return 0;
}

int HostUnnamedFile::TakeModeOf(const fs::path& model) const {
  struct stat st {};
  if (stat(model.c_str(), &st) != 0) return errno;
  return TakeModeOf(st);
}

int HostUnnamedFile::TakeModeOf(const struct stat& st) const {
  // Only a privileged process may give a file away; a member of the
  // model's group may still give it that group.
  if (fchown(fd_, st.st_uid, st.st_gid) != 0) fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
  struct stat own {};
  if (fstat(fd_, &own) != 0) return errno;
  // A file system that keeps no modes (FAT) refuses them: the text is still wanted.
  if (fchmod(fd_, ModeFor(st, own.st_uid == st.st_uid, own.st_gid == st.st_gid)) != 0 && errno != EPERM &&
      errno != EOPNOTSUPP) {
    return errno;
  }
  return 0;
}

int HostUnnamedFile::Publish() {
  if (fd_ < 0) return EBADF;
  if (fsync(fd_) != 0) return errno;
  if (hidden_.empty()) {
    const int error = LinkDescriptor(fd_, Dir(), final_);
    published_ = error == 0;
    return error;
  }
  if (const int error = MoveWithoutReplacing(Dir(), hidden_, Dir(), final_); error != 0) return error;
  published_ = true;
  hidden_.clear();
  return 0;
}

int HostUnnamedFile::Close() {
  if (fd_ < 0) return 0;
  if (!hidden_.empty()) unlinkat(Dir(), hidden_.c_str(), 0);
  hidden_.clear();
  const int result = close(fd_);
  fd_ = -1;
  ReleaseDirectory();
  return result == 0 || errno == EINTR ? 0 : errno;
}

int HostUnnamedFile::CreateIn(int dirFd, const fs::path& name) {
  Close();
  dir_ = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dir_ < 0) return errno;
  // Create's own Close finds nothing open and keeps the directory.
  const int error = Create(name);
  if (error != 0) ReleaseDirectory();
  return error;
}

int HostUnnamedFile::Dir() const { return dir_ >= 0 ? dir_ : AT_FDCWD; }

void HostUnnamedFile::ReleaseDirectory() {
  if (dir_ >= 0) close(dir_);
  dir_ = -1;
}

}  // namespace klv
