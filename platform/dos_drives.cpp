// DOS file services over host directories.
//
// Every DOS path is expanded, split into components and walked from the
// drive's host directory one component at a time. A component matches the
// host entries whose names are valid 8.3 names equal to it without regard
// to case; of several, the first in byte order wins. Symbolic links count
// only when their resolved target lies inside the drive's directory, and
// only regular files and directories are visible at all (a FIFO would hang
// the program on open).
#include "platform/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_names.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

// DOS hands out 0..4 to the standard devices.
constexpr FileHandle kFirstHandle = 5;

struct OpenFile {
  int fd = -1;
  OpenAccess access = OpenAccess::kRead;
};

struct Fault {
  DosOp op;
  int remaining;
  DosError code;
};

// One visible host entry.
struct HostEntry {
  std::string dosName;  // upper case
  fs::path entryPath;   // the directory entry itself (a link stays a link)
  fs::path target;      // what it leads to, without any symbolic link
  struct stat st {};
};

// Where a DOS path leads: the host directory that holds its last component,
// and that component's entry when it exists.
struct Resolved {
  DosError error = DosError::kNone;
  char drive = 0;
  fs::path root;                        // the drive's directory, without links
  std::vector<std::string> components;  // normalised DOS names from the root
  fs::path dirHost;                     // holds the last component
  std::string dosName;                  // last component; empty for a root
  std::optional<HostEntry> entry;
};

DosError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return DosError::kFileNotFound;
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
    default:
      return DosError::kAccessDenied;
  }
}

bool Inside(const fs::path& path, const fs::path& root) {
  const std::string& p = path.native();
  std::string r = root.native();
  if (p == r) return true;
  if (r.empty() || r.back() != '/') r += '/';
  return p.compare(0, r.size(), r) == 0;
}

std::optional<fs::path> RealPath(const fs::path& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  fs::path out(resolved);
  std::free(resolved);
  return out;
}

// The entry at dir/hostName when it is visible: a regular file or a
// directory, reached through links only when they stay inside root.
std::optional<HostEntry> VisibleEntry(const fs::path& dir, const std::string& hostName, const fs::path& root) {
  HostEntry e;
  e.dosName = DosUpper(hostName);
  e.entryPath = dir / hostName;
  if (lstat(e.entryPath.c_str(), &e.st) != 0) return std::nullopt;
  e.target = e.entryPath;
  if (S_ISLNK(e.st.st_mode)) {
    auto real = RealPath(e.entryPath);
    if (!real || !Inside(*real, root)) return std::nullopt;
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

std::optional<HostEntry> FindInDir(const fs::path& dir, const std::string& dosName, const fs::path& root) {
  for (const std::string& name : DosNamesIn(dir, &dosName)) {
    if (auto e = VisibleEntry(dir, name, root)) return e;
  }
  return std::nullopt;
}

// Every visible entry of dir, one per DOS name, sorted by DOS name.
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

bool NoWriteBits(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Read-only when no one may write the file by its mode bits, or when this
// user cannot. The mode bits matter because root may write anything.
bool IsReadOnly(const HostEntry& e) {
  if (NoWriteBits(e.st)) return true;
  // A directory the user cannot write is still browsable: only its mode
  // bits count.
  if (S_ISDIR(e.st.st_mode)) return false;
  return access(e.target.c_str(), W_OK) != 0;
}

std::uint8_t AttributesOf(const HostEntry& e) {
  std::uint8_t a = S_ISDIR(e.st.st_mode) ? attr::kDirectory : attr::kArchive;
  // Nothing is ever hidden: a host name starting with a dot is no DOS name.
  if (IsReadOnly(e)) a |= attr::kReadOnly;
  return a;
}

// Opens target (a path inside root without symbolic links, as checked a
// moment ago) so that the kernel refuses any way out of root, should the
// tree change in between. Kernels without openat2 get the plain open, whose
// O_NOFOLLOW still guards the last component.
int OpenInside(const fs::path& root, const fs::path& target, int flags, mode_t mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  const fs::path relative = target.lexically_relative(root);
  const int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0 && !relative.empty()) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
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

int AccessFlags(OpenAccess access) {
  switch (access) {
    case OpenAccess::kWrite:
      return O_WRONLY;
    case OpenAccess::kReadWrite:
      return O_RDWR;
    case OpenAccess::kRead:
      break;
  }
  return O_RDONLY;
}

}  // namespace

struct DosDrives::Impl {
  struct Drive {
    fs::path given;     // as mounted
    fs::path absolute;  // made absolute at mount time
    std::vector<std::string> cwd;
  };

  std::map<char, Drive> drives;
  char current = 'C';
  std::array<OpenFile, kMaxOpenFiles> files{};
  std::vector<Fault> faults;

  ~Impl() {
    for (OpenFile& f : files) {
      if (f.fd >= 0) close(f.fd);
    }
  }

  std::optional<DosError> TakeFault(DosOp op) {
    std::optional<DosError> fired;
    for (auto it = faults.begin(); it != faults.end();) {
      if (it->op == op && --it->remaining <= 0) {
        if (!fired) fired = it->code;
        it = faults.erase(it);
      } else {
        ++it;
      }
    }
    return fired;
  }

  const Drive* FindDrive(char letter) const {
    auto it = drives.find(DosUpper(std::string(1, letter)).front());
    return it == drives.end() ? nullptr : &it->second;
  }

  // Resolved afresh on every call, so that a directory created or moved
  // after mounting is still judged by its real place.
  static fs::path RootOf(const Drive& d) {
    std::error_code ec;
    fs::path root = fs::canonical(d.absolute, ec);
    return ec ? d.absolute : root;
  }

  std::string CwdText(char letter) const {
    std::string out = "\\";
    if (const Drive* d = FindDrive(letter)) {
      for (std::size_t i = 0; i < d->cwd.size(); ++i) {
        if (i > 0) out += '\\';
        out += d->cwd[i];
      }
    }
    return out;
  }

  std::string Expand(std::string_view path) const {
    return ExpandDosPath(path, current, CwdText(DosPathDrive(path, current)));
  }

  Resolved Resolve(std::string_view path) const {
    Resolved r;
    const std::string full = Expand(path);
    r.drive = full.front();
    const Drive* d = FindDrive(r.drive);
    if (d == nullptr) {
      r.error = DosError::kInvalidDrive;
      return r;
    }
    for (const std::string& c : DosPathComponents(full)) {
      if (!c.empty()) r.components.push_back(c);
    }
    r.root = RootOf(*d);
    r.dirHost = r.root;
    if (r.components.empty()) {
      HostEntry root;
      root.entryPath = r.root;
      root.target = r.root;
      if (stat(r.root.c_str(), &root.st) != 0 || !S_ISDIR(root.st.st_mode)) {
        r.error = DosError::kPathNotFound;
        return r;
      }
      r.entry = root;
      return r;
    }
    for (std::size_t i = 0; i + 1 < r.components.size(); ++i) {
      auto e = FindInDir(r.dirHost, r.components[i], r.root);
      if (!e || !S_ISDIR(e->st.st_mode)) {
        r.error = DosError::kPathNotFound;
        return r;
      }
      r.dirHost = e->target;
    }
    r.dosName = r.components.back();
    r.entry = FindInDir(r.dirHost, r.dosName, r.root);
    // "NAME\" names a directory or nothing.
    if (full.back() == '\\' && (!r.entry || !S_ISDIR(r.entry->st.st_mode))) r.error = DosError::kPathNotFound;
    return r;
  }

  OpenFile* File(FileHandle handle) {
    const int i = handle - kFirstHandle;
    if (i < 0 || i >= kMaxOpenFiles || files[i].fd < 0) return nullptr;
    return &files[i];
  }
  const OpenFile* File(FileHandle handle) const { return const_cast<Impl*>(this)->File(handle); }

  int FreeSlot() const {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
      if (files[i].fd < 0) return i;
    }
    return -1;
  }

  DosError Adopt(int slot, int fd, OpenAccess access, FileHandle& handle) {
    files[slot] = OpenFile{fd, access};
    handle = slot + kFirstHandle;
    return DosError::kNone;
  }

  // Creates (or truncates) the file at path; exclusive refuses an existing one.
  DosError CreateFile(std::string_view path, bool exclusive, FileHandle& handle) {
    if (auto fault = TakeFault(DosOp::kCreate)) return *fault;
    Resolved r = Resolve(path);
    if (r.error != DosError::kNone) return r.error;
    if (r.dosName.empty() || !IsValidDosName(r.dosName)) return DosError::kPathNotFound;
    const int slot = FreeSlot();
    if (slot < 0) return DosError::kTooManyOpenFiles;
    int fd = -1;
    if (r.entry) {
      if (exclusive) return DosError::kFileExists;
      if (S_ISDIR(r.entry->st.st_mode) || IsReadOnly(*r.entry)) return DosError::kAccessDenied;
      fd = OpenInside(r.root, r.entry->target, O_RDWR | O_TRUNC, 0);
    } else {
      // O_EXCL also keeps us off a host entry we cannot see (a link that
      // leads outside, a device) that happens to carry the same name.
      const fs::path host = r.dirHost / r.dosName;
      fd = OpenInside(r.root, host, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) return exclusive ? DosError::kFileExists : DosError::kAccessDenied;
    }
    if (fd < 0) return FromErrno(errno);
    return Adopt(slot, fd, OpenAccess::kReadWrite, handle);
  }

  // Whether a rename or replace may go from one to the other.
  DosError TargetFor(const Resolved& from, const Resolved& to) const {
    if (from.error != DosError::kNone) return from.error;
    if (!from.entry) return DosError::kFileNotFound;
    if (from.dosName.empty()) return DosError::kAccessDenied;  // a root
    if (to.error != DosError::kNone) return to.error;
    if (to.drive != from.drive) return DosError::kAccessDenied;
    if (to.dosName.empty() || !IsValidDosName(to.dosName)) return DosError::kPathNotFound;
    return DosError::kNone;
  }
};

DosDrives::DosDrives() : impl_(std::make_unique<Impl>()) {}
DosDrives::~DosDrives() = default;

void DosDrives::Mount(char letter, const fs::path& hostDir) {
  const char drive = DosUpper(std::string(1, letter)).front();
  if (drive < 'A' || drive > 'Z') return;
  Impl::Drive d;
  d.given = hostDir;
  std::error_code ec;
  d.absolute = fs::absolute(hostDir, ec).lexically_normal();
  if (impl_->drives.empty()) impl_->current = drive;
  impl_->drives[drive] = std::move(d);
}

std::optional<fs::path> DosDrives::MountPoint(char letter) const {
  const Impl::Drive* d = impl_->FindDrive(letter);
  if (d == nullptr) return std::nullopt;
  return d->given;
}

char DosDrives::CurrentDrive() const { return impl_->current; }

DosError DosDrives::SelectDrive(char letter) {
  const Impl::Drive* d = impl_->FindDrive(letter);
  if (d == nullptr) return DosError::kInvalidDrive;
  impl_->current = DosUpper(std::string(1, letter)).front();
  return DosError::kNone;
}

DosError DosDrives::CurrentDir(char letter, std::string& out) const {
  const Impl::Drive* d = impl_->FindDrive(letter);
  if (d == nullptr) return DosError::kInvalidDrive;
  out = std::string(1, DosUpper(std::string(1, letter)).front()) + ":" + impl_->CwdText(letter);
  return DosError::kNone;
}

DosError DosDrives::ChangeDir(std::string_view path) {
  if (auto fault = impl_->TakeFault(DosOp::kChangeDir)) return *fault;
  Resolved r = impl_->Resolve(path);
  if (r.error != DosError::kNone) return r.error;
  if (!r.entry || !S_ISDIR(r.entry->st.st_mode)) return DosError::kPathNotFound;
  impl_->drives[r.drive].cwd = r.components;
  return DosError::kNone;
}

std::string DosDrives::ExpandPath(std::string_view path) const { return impl_->Expand(path); }

DosError DosDrives::Open(std::string_view path, OpenAccess access, FileHandle& handle) {
  if (auto fault = impl_->TakeFault(DosOp::kOpen)) return *fault;
  Resolved r = impl_->Resolve(path);
  if (r.error != DosError::kNone) return r.error;
  if (!r.entry) return DosError::kFileNotFound;
  if (S_ISDIR(r.entry->st.st_mode)) return DosError::kAccessDenied;
  if (access != OpenAccess::kRead && IsReadOnly(*r.entry)) return DosError::kAccessDenied;
  const int slot = impl_->FreeSlot();
  if (slot < 0) return DosError::kTooManyOpenFiles;
  const int fd = OpenInside(r.root, r.entry->target, AccessFlags(access), 0);
  if (fd < 0) return FromErrno(errno);
  return impl_->Adopt(slot, fd, access, handle);
}

DosError DosDrives::Create(std::string_view path, FileHandle& handle) {
  return impl_->CreateFile(path, false, handle);
}

DosError DosDrives::CreateNew(std::string_view path, FileHandle& handle) {
  return impl_->CreateFile(path, true, handle);
}

DosError DosDrives::Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  if (auto fault = impl_->TakeFault(DosOp::kRead)) {
    return *fault == DosError::kShortRead ? DosError::kNone : *fault;
  }
  if (f->access == OpenAccess::kWrite) return DosError::kAccessDenied;
  auto* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = read(f->fd, out + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return DosError::kNone;
}

DosError DosDrives::Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& put) {
  put = 0;
  OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  if (auto fault = impl_->TakeFault(DosOp::kWrite)) {
    return *fault == DosError::kShortWrite ? DosError::kNone : *fault;
  }
  if (f->access == OpenAccess::kRead) return DosError::kAccessDenied;
  const auto* in = static_cast<const char*>(buffer);
  while (put < count) {
    const ssize_t n = write(f->fd, in + put, count - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is no error to DOS: the write just stores fewer bytes.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      return FromErrno(errno);
    }
    if (n == 0) break;
    put += static_cast<std::size_t>(n);
  }
  return DosError::kNone;
}

DosError DosDrives::Close(FileHandle handle) {
  OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  // The handle is given back even when the close fails, as DOS does.
  const int fd = f->fd;
  *f = OpenFile{};
  const int result = close(fd);
  const int error = errno;
  if (auto fault = impl_->TakeFault(DosOp::kClose)) return *fault;
  if (result != 0 && error != EINTR) return FromErrno(error);
  return DosError::kNone;
}

DosError DosDrives::Seek(FileHandle handle, std::int64_t position) {
  OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  if (auto fault = impl_->TakeFault(DosOp::kSeek)) return *fault;
  if (position < 0) return DosError::kInvalidFunction;
  if (lseek(f->fd, static_cast<off_t>(position), SEEK_SET) < 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError DosDrives::Position(FileHandle handle, std::int64_t& position) const {
  const OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  const off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return FromErrno(errno);
  position = at;
  return DosError::kNone;
}

DosError DosDrives::AtEnd(FileHandle handle, bool& atEnd) const {
  const OpenFile* f = impl_->File(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return FromErrno(errno);
  const off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return FromErrno(errno);
  atEnd = at >= st.st_size;
  return DosError::kNone;
}

DosError DosDrives::Erase(std::string_view path) {
  if (auto fault = impl_->TakeFault(DosOp::kErase)) return *fault;
  Resolved r = impl_->Resolve(path);
  if (r.error != DosError::kNone) return r.error;
  if (!r.entry) return DosError::kFileNotFound;
  if (r.dosName.empty() || S_ISDIR(r.entry->st.st_mode) || IsReadOnly(*r.entry)) return DosError::kAccessDenied;
  if (unlink(r.entry->entryPath.c_str()) != 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError DosDrives::Rename(std::string_view from, std::string_view to) {
  if (auto fault = impl_->TakeFault(DosOp::kRename)) return *fault;
  const Resolved rf = impl_->Resolve(from);
  const Resolved rt = impl_->Resolve(to);
  if (DosError e = impl_->TargetFor(rf, rt); e != DosError::kNone) return e;
  if (rt.entry) return DosError::kAccessDenied;
  const bool isDir = S_ISDIR(rf.entry->st.st_mode);
  // DOS moves files between directories, but a directory only gets a new name.
  if (isDir && rf.dirHost != rt.dirHost) return DosError::kAccessDenied;
  const fs::path target = rt.dirHost / rt.dosName;
  if (renameat2(AT_FDCWD, rf.entry->entryPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return DosError::kNone;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return FromErrno(errno);
  // A file system without RENAME_NOREPLACE: link() refuses an existing target too.
  if (isDir) return DosError::kAccessDenied;
  if (link(rf.entry->entryPath.c_str(), target.c_str()) != 0) return FromErrno(errno);
  if (unlink(rf.entry->entryPath.c_str()) != 0) {
    const int error = errno;
    unlink(target.c_str());
    return FromErrno(error);
  }
  return DosError::kNone;
}

DosError DosDrives::Replace(std::string_view from, std::string_view to) {
  if (auto fault = impl_->TakeFault(DosOp::kReplace)) return *fault;
  const Resolved rf = impl_->Resolve(from);
  const Resolved rt = impl_->Resolve(to);
  if (DosError e = impl_->TargetFor(rf, rt); e != DosError::kNone) return e;
  if (!S_ISREG(rf.entry->st.st_mode)) return DosError::kAccessDenied;
  fs::path target;
  if (rt.entry) {
    if (!S_ISREG(rt.entry->st.st_mode) || IsReadOnly(*rt.entry)) return DosError::kAccessDenied;
    // Through a link the file it leads to is replaced, so the link the user
    // made stays; across file systems only the link itself can be.
    target = rt.entry->target;
    if (target != rt.entry->entryPath && rename(rf.entry->entryPath.c_str(), target.c_str()) == 0) {
      return DosError::kNone;
    }
    if (target != rt.entry->entryPath && errno != EXDEV) return FromErrno(errno);
    target = rt.entry->entryPath;
  } else {
    target = rt.dirHost / rt.dosName;
    // Something invisible under that very name is not ours to replace.
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) return DosError::kAccessDenied;
  }
  if (rename(rf.entry->entryPath.c_str(), target.c_str()) != 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError DosDrives::GetAttributes(std::string_view path, std::uint8_t& attributes) {
  if (auto fault = impl_->TakeFault(DosOp::kGetAttributes)) return *fault;
  Resolved r = impl_->Resolve(path);
  if (r.error != DosError::kNone) return r.error;
  if (!r.entry) return DosError::kFileNotFound;
  attributes = r.dosName.empty() ? attr::kDirectory : AttributesOf(*r.entry);
  return DosError::kNone;
}

DosError DosDrives::FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindSearch& search,
                              FindEntry& found) {
  search = FindSearch{};
  if (auto fault = impl_->TakeFault(DosOp::kFindFirst)) return *fault;
  const std::string full = impl_->Expand(pattern);
  const DosPathParts parts = SplitDosPath(full);
  const std::string mask = parts.name + parts.ext;
  const Resolved dir = impl_->Resolve(parts.dir);
  if (dir.error != DosError::kNone) return dir.error;
  if (!dir.entry || !S_ISDIR(dir.entry->st.st_mode)) return DosError::kPathNotFound;

  // Hidden, system and directory entries need their bit in the mask.
  constexpr std::uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  auto wanted = [&](const std::string& name, std::uint8_t attributes) {
    return (attributes & kSpecial & ~attributeMask) == 0 && MatchesDosMask(mask, name);
  };
  if ((attributeMask & attr::kVolume) != 0) return DosError::kNoMoreFiles;
  if (!dir.components.empty()) {
    for (const char* dots : {".", ".."}) {
      if (wanted(dots, attr::kDirectory)) search.entries.push_back(FindEntry{dots, attr::kDirectory, 0});
    }
  }
  for (const HostEntry& e : ListVisible(dir.entry->target, dir.root)) {
    const std::uint8_t a = AttributesOf(e);
    if (!wanted(e.dosName, a)) continue;
    const std::uint64_t size = S_ISREG(e.st.st_mode) ? static_cast<std::uint64_t>(e.st.st_size) : 0;
    search.entries.push_back(FindEntry{e.dosName, a, size});
  }
  if (search.entries.empty()) return DosError::kNoMoreFiles;
  found = search.entries[search.next++];
  return DosError::kNone;
}

DosError DosDrives::FindNext(FindSearch& search, FindEntry& found) {
  if (auto fault = impl_->TakeFault(DosOp::kFindNext)) return *fault;
  if (search.next >= search.entries.size()) return DosError::kNoMoreFiles;
  found = search.entries[search.next++];
  return DosError::kNone;
}

std::optional<fs::path> DosDrives::HostPath(std::string_view path) const {
  Resolved r = impl_->Resolve(path);
  if (r.error != DosError::kNone || !r.entry) return std::nullopt;
  return r.entry->target;
}

int DosDrives::OpenHandles() const {
  return static_cast<int>(std::count_if(impl_->files.begin(), impl_->files.end(),
                                        [](const OpenFile& f) { return f.fd >= 0; }));
}

void DosDrives::InjectFault(DosOp op, int nthCall, DosError code) {
  impl_->faults.push_back(Fault{op, std::max(nthCall, 1), code});
}

void DosDrives::ClearFaults() { impl_->faults.clear(); }

namespace {

std::optional<fs::path> ConfigHome(std::string& problem) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is to be ignored.
  if (xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return fs::path(home) / ".config";
  problem = "neither XDG_CONFIG_HOME nor HOME names a directory";
  return std::nullopt;
}

}  // namespace

bool MountProgramDrives(DosDrives& drives, std::string& problem) {
  std::error_code ec;
  const fs::path start = fs::current_path(ec);
  if (ec) {
    problem = "cannot read the current directory: " + ec.message();
    return false;
  }
  auto config = ConfigHome(problem);
  if (!config) return false;
  const fs::path own = *config / "klv";
  fs::create_directories(own, ec);
  if (ec || !fs::is_directory(own)) {
    problem = "cannot create " + own.string() + (ec ? ": " + ec.message() : "");
    return false;
  }
  drives.Mount('C', start);
  drives.Mount('Z', own);
  if (drives.SelectDrive('C') != DosError::kNone) {
    problem = "cannot select drive C:";
    return false;
  }
  return true;
}

}  // namespace klv
