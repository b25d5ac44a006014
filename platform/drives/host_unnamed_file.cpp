#include "platform/drives/host_unnamed_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <set>
#include <utility>

#include "platform/drives/host_tree.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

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

// Where the file system has no unnamed files, a file for finalPath is
// written under ".NAME.<token>.klv-part", the token its writer's own.
constexpr std::string_view kPartEnd = ".klv-part";
constexpr int kNameTries = 8;

// Appended piece by piece: g++ 12 warns of an overlap (-Wrestrict) that "." + name + "." cannot have.
std::string PartPrefix(const fs::path& finalPath) {
  std::string prefix(1, '.');
  prefix += finalPath.filename().native();
  prefix += '.';
  return prefix;
}

// Also the ".NAME.klv-part" of versions that had one name for every writer.
bool IsPartName(std::string_view entry) {
  return entry.size() > kPartEnd.size() + 1 && entry[0] == '.' && entry.ends_with(kPartEnd);
}

std::string RandomToken() {
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static std::atomic<std::uint64_t> counter{0};
    bits = (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(clock()) ^ ++counter;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A writer holds its hidden file locked from just after making it until it
// is gone or named: one that can be locked was left by a writer that died.
// The name is checked again under the lock, so only that file goes.
void RemoveIfLeftOver(int dir, const char* name) {
  const int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named)) {
    unlinkat(dir, name, 0);
  }
  close(fd);
}

// Reading the whole directory for every file made would make a run over a
// large one quadratic: each directory is searched once per process, before
// the process makes its first hidden file there (its threads wait for the
// search), so that none of its own can be among those found.
void RemoveLeftOversOnce(int base, const fs::path& dir) {
  static std::mutex mutex;
  static std::set<std::pair<dev_t, ino_t>> searched;
  const int fd = openat(base, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  const std::lock_guard lock(mutex);
  if (fstat(fd, &st) != 0 || !searched.emplace(st.st_dev, st.st_ino).second) {
    close(fd);
    return;
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(d)) {
    if (IsPartName(entry->d_name)) RemoveIfLeftOver(dirfd(d), entry->d_name);
  }
  closedir(d);
}

// Locked before anyone else may take it for a leftover: a writer that
// finds its file gone from under its name (another removed it in that
// moment) tries another name. A file system without locks leaves files
// unlocked, and then no one takes them for leftovers either.
int LockAsOwn(int fd, int dir, const fs::path& hidden) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return 0;
  }
  struct stat own {};
  struct stat named {};
  if (fstat(fd, &own) != 0) return errno;
  if (fstatat(dir, hidden.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(own, named)) return EEXIST;
  return 0;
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

// A descriptor on each file system a file left for later is made on, opened
// before any such file there is written: syncfs reports the write-back
// errors of its file system since that open.
std::mutex g_laterMutex;
std::map<dev_t, int> g_laterFileSystems;

bool KeepFileSystemOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const std::lock_guard lock(g_laterMutex);
  if (g_laterFileSystems.contains(st.st_dev)) return true;
  const int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return false;
  g_laterFileSystems.emplace(st.st_dev, kept);
  return true;
}

}  // namespace

int SyncFilesLeftForLater() {
  const std::lock_guard lock(g_laterMutex);
  int first = 0;
  for (const auto& [device, fd] : g_laterFileSystems) {
    if (syncfs(fd) != 0 && first == 0) first = errno;
    close(fd);
  }
  g_laterFileSystems.clear();
  return first;
}

HostUnnamedFile::HostUnnamedFile(HostUnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), final_(std::move(other.final_)), hidden_(std::move(other.hidden_)),
      published_(other.published_), syncLater_(other.syncLater_), dir_(std::exchange(other.dir_, -1)) {}

HostUnnamedFile& HostUnnamedFile::operator=(HostUnnamedFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    final_ = std::move(other.final_);
    hidden_ = std::move(other.hidden_);
    published_ = other.published_;
    syncLater_ = other.syncLater_;
    dir_ = std::exchange(other.dir_, -1);
  }
  return *this;
}

int HostUnnamedFile::Create(const fs::path& finalPath, const fs::path& root, UnnamedFiles kind) {
  Close();
  final_ = finalPath;
  hidden_.clear();
  published_ = false;
  syncLater_ = false;
  if (kind == UnnamedFiles::kWhereOffered) {
    fd_ = Open(Dir(), DirectoryOf(finalPath), kCreateFlags | O_TMPFILE, root);
    if (fd_ >= 0) return 0;
    if (!NoUnnamedFiles(errno)) return errno;
  }
  RemoveLeftOversOnce(Dir(), DirectoryOf(finalPath));
  int error = EEXIST;
  for (int i = 0; i < kNameTries && error == EEXIST; ++i) {
    const std::string name = PartPrefix(finalPath) + RandomToken() + std::string(kPartEnd);
    const fs::path hidden = DirectoryOf(finalPath) / name;
    fd_ = Open(Dir(), hidden, kCreateFlags | O_CREAT | O_EXCL | O_NOFOLLOW, root);
    if (fd_ < 0) {
      error = errno;
      continue;
    }
    error = LockAsOwn(fd_, Dir(), hidden);
    if (error == 0) {
      hidden_ = hidden;
      return 0;
    }
    close(fd_);
    fd_ = -1;
  }
  return error;
}

int HostUnnamedFile::TakeModeOf(const fs::path& model) const {
  struct stat st {};
  if (stat(model.c_str(), &st) != 0) return errno;
  return TakeModeOf(st);
}

int HostUnnamedFile::TakeModeOf(const struct stat& st) const { return GiveModeOf(fd_, st); }

int GiveModeOf(int fd, const struct stat& st, bool* untouched) {
  if (untouched != nullptr) *untouched = false;
  struct stat own {};
  if (fstat(fd, &own) != 0) return errno;
  // Only a privileged process may give a file away; a member of the
  // model's group may still give it that group. A new file mostly has both already.
  const bool owned = own.st_uid == st.st_uid && own.st_gid == st.st_gid;
  if (!owned) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0) fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    if (fstat(fd, &own) != 0) return errno;
  }
  const mode_t mode = ModeFor(st, own.st_uid == st.st_uid, own.st_gid == st.st_gid);
  if ((own.st_mode & 07777) == mode) {
    if (untouched != nullptr) *untouched = owned;
    return 0;
  }
  // A file system that keeps no modes (FAT) refuses them: the text is still wanted.
  if (fchmod(fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP) return errno;
  return 0;
}

bool LeaveSyncForLaterOn(int dirFd) {
  struct stat st {};
  if (fstat(dirFd, &st) != 0) return false;
  const std::lock_guard lock(g_laterMutex);
  if (g_laterFileSystems.contains(st.st_dev)) return true;
  // syncfs takes no O_PATH descriptor: the directory is opened again to be read.
  const int kept = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (kept < 0) return false;
  g_laterFileSystems.emplace(st.st_dev, kept);
  return true;
}

int HostUnnamedFile::Publish() {
  if (fd_ < 0) return EBADF;
  if (!syncLater_ && fsync(fd_) != 0) return errno;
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

void HostUnnamedFile::LeaveSyncForLater() {
  // Where the file system cannot be kept, the file is flushed as any other.
  syncLater_ = fd_ >= 0 && KeepFileSystemOf(fd_);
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

int HostUnnamedFile::CreateIn(int dirFd, const fs::path& name, UnnamedFiles kind) {
  Close();
  dir_ = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dir_ < 0) return errno;
  // Create's own Close finds nothing open and keeps the directory.
  const int error = Create(name, {}, kind);
  if (error != 0) ReleaseDirectory();
  return error;
}

int HostUnnamedFile::Dir() const { return dir_ >= 0 ? dir_ : AT_FDCWD; }

void HostUnnamedFile::ReleaseDirectory() {
  if (dir_ >= 0) close(dir_);
  dir_ = -1;
}

}  // namespace klv
