#include "platform/drives/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/drives/dos_names.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> RealPath(const fs::path& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

bool IsInside(const fs::path& path, const fs::path& root) {
  const std::string& p = path.native();
  std::string r = root.native();
  if (p == r) return true;
  if (r.empty() || r.back() != '/') r += '/';
  return p.compare(0, r.size(), r) == 0;
}

// The entry at dir/hostName when it is visible.
std::optional<HostEntry> VisibleEntry(const fs::path& dir, const std::string& hostName, const fs::path& root) {
  HostEntry e;
  e.dosName = DosUpper(hostName);
  e.entryPath = dir / hostName;
  if (lstat(e.entryPath.c_str(), &e.st) != 0) return std::nullopt;
  e.target = e.entryPath;
  if (S_ISLNK(e.st.st_mode)) {
    auto real = RealPath(e.entryPath);
    if (!real || !IsInside(*real, root)) return std::nullopt;
    if (stat(real->c_str(), &e.st) != 0) return std::nullopt;
    e.target = *real;
  }
  if (!S_ISREG(e.st.st_mode) && !S_ISDIR(e.st.st_mode)) return std::nullopt;
  return e;
}

bool SameDosName(std::string_view host, std::string_view dos) {
  if (host.size() != dos.size()) return false;
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != dos[i]) return false;
  }
  return true;
}

// Host names in dir that are valid DOS names, in byte order; when wanted is
// given, only those equal to it without regard to case.
std::vector<std::string> DosNamesIn(const fs::path& dir, const std::string* wanted) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* ent = readdir(d)) {
    const std::string_view name = ent->d_name;
    if (wanted != nullptr && !SameDosName(name, *wanted)) continue;
    if (IsValidDosName(name)) names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool NoWriteBits(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

DosError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosError::kFileNotFound;
    case EEXIST:
      return DosError::kFileExists;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EROFS:
      return DosError::kWriteProtect;
    case ENOMEM:
      return DosError::kInsufficientMemory;
    case EBADF:
      return DosError::kInvalidHandle;
    default:  // ENOSPC, EDQUOT and EFBIG among them
      return DosError::kAccessDenied;
  }
}

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::optional<HostEntry> FindInDir(const fs::path& dir, const std::string& dosName, const fs::path& root) {
  for (const std::string& name : DosNamesIn(dir, &dosName)) {
    if (auto e = VisibleEntry(dir, name, root)) return e;
  }
  return std::nullopt;
}

std::vector<HostEntry> AllNamedInDir(const fs::path& dir, const std::string& dosName, const fs::path& root) {
  std::vector<HostEntry> out;
  for (const std::string& name : DosNamesIn(dir, &dosName)) {
    if (auto e = VisibleEntry(dir, name, root)) out.push_back(std::move(*e));
  }
  return out;
}

std::vector<HostEntry> ListVisible(const fs::path& dir, const fs::path& root) {
  std::map<std::string, HostEntry> byName;
  for (const std::string& name : DosNamesIn(dir, nullptr)) {
    const std::string upper = DosUpper(name);
    if (byName.count(upper) != 0) continue;
    if (auto e = VisibleEntry(dir, name, root)) byName.emplace(upper, std::move(*e));
  }
  std::vector<HostEntry> out;
  out.reserve(byName.size());
  for (auto& [name, e] : byName) out.push_back(std::move(e));
  return out;
}

bool IsReadOnly(const HostEntry& e) { return NoWriteBits(e.st) || access(e.target.c_str(), W_OK) != 0; }

bool MayChangeEntriesOf(const fs::path& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || NoWriteBits(st)) return false;
  return access(dir.c_str(), W_OK) == 0;
}

namespace {

// Kernels without openat2 get the plain open, whose O_NOFOLLOW still
// guards the last component.
int OpenBeneath(const fs::path& root, const fs::path& target, int flags, mode_t mode) {
  const fs::path relative = target.lexically_relative(root);
  const int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0 && !relative.empty()) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    const int error = errno;
    close(dir);
    // A sandbox may refuse the call itself (ENOSYS or EPERM); the plain open
    // below fails just the same for a real EPERM.
    if (fd >= 0 || (error != ENOSYS && error != EPERM)) {
      errno = error;
      return static_cast<int>(fd);
    }
  } else if (dir >= 0) {
    close(dir);
  }
  return open(target.c_str(), flags, mode);
}

}  // namespace

// Without a writer a FIFO would block the open, and with one it, like a
// device, would be read for ever: O_NONBLOCK lets the open return so that
// the file's kind can be checked on what was really opened.
int OpenInside(const fs::path& root, const fs::path& target, int flags, mode_t mode) {
  const int fd = OpenBeneath(root, target, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) {
    if (errno == ENXIO) errno = EACCES;  // a FIFO opened for writing without a reader
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

int MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
  return MoveWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to);
}

int MoveWithoutReplacing(int fromDir, const fs::path& from, int toDir, const fs::path& to) {
  if (renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // link() refuses an existing target too.
  if (linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return errno;
  if (unlinkat(fromDir, from.c_str(), 0) == 0) return 0;
  const int error = errno;
  unlinkat(toDir, to.c_str(), 0);
  return error;
}

}  // namespace klv
