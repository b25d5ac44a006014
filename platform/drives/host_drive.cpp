/*
 * Each operation that takes a path looks it up afresh below the drive's host directory, refuses
 * what DOS would refuse, and only then makes the host call, whose errno becomes a DOS error. Root
 * finds the directory; Resolve and ResolveMove walk one or two paths below it into Resolved
 * records that the operations then work from. Open, Create and CreateUnnamed hand the caller a
 * HostFile that owns the descriptor. Between calls the drive remembers only whether its directory
 * was ever found, while the state of a search stays with the caller.
 */
#include "platform/drives/host_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/drives/dos_names.h"
#include "platform/drives/host_resolve.h"
#include "platform/drives/host_tree.h"
#include "platform/drives/host_unnamed_file.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

// An open host file behind the DOS file interface. The descriptor is closed either through fd_ or
// by unnamed_, and whether unnamed_.Fd() is negative decides which. Copying is barred because two
// copies would close the same descriptor.
class HostFile final : public DosFile {
 public:
  HostFile(int fd, OpenAccess access) : fd_(fd), access_(access) {}
  // Members are initialized in the order they are declared, so fd_ reads the descriptor before
  // unnamed is moved from. Declaring unnamed_ ahead of fd_ would break this.
  explicit HostFile(HostUnnamedFile unnamed)
      : fd_(unnamed.Fd()), access_(OpenAccess::kReadWrite), unnamed_(std::move(unnamed)) {}
  ~HostFile() override {
    // Close sets fd_ to -1, so a file closed explicitly is not closed again here.
    if (fd_ >= 0 && unnamed_.Fd() < 0) close(fd_);
  }
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;

  DosError Read(void* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    if (access_ == OpenAccess::kWrite) return DosError::kAccessDenied;
    auto* out = static_cast<char*>(buffer);
    // One read may return less than asked, so the loop runs until count is reached or a 0 marks
    // the end of the file. A short read at the end, even of 0 bytes, is still kNone, and the
    // caller has to look at got. On an error got keeps what was read before it.
    while (got < count) {
      const ssize_t n = read(fd_, out + got, count - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FromErrno(errno);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return DosError::kNone;
  }

  DosError Write(const void* buffer, std::size_t count, std::size_t& put) override {
    put = 0;
    if (access_ == OpenAccess::kRead) return DosError::kAccessDenied;
    const auto* in = static_cast<const char*>(buffer);
    // The loop picks up after a short write. If 512 bytes are asked for and the disk fills after
    // 200, the result is kNone with put at 200, so a caller learns of the full disk only by
    // comparing put with count.
    while (put < count) {
      const ssize_t n = write(fd_, in + put, count - put);
      if (n < 0) {
        if (errno == EINTR) continue;
        // A full disk is no error to DOS: the write just stores fewer bytes.
        if (IsDiskFull(errno)) break;
        return FromErrno(errno);
      }
      if (n == 0) break;
      put += static_cast<std::size_t>(n);
    }
    return DosError::kNone;
  }

  DosError Seek(std::int64_t position) override {
    if (position < 0) return DosError::kInvalidFunction;
    // A position past the end is accepted; the file grows only if something is then written there.
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return FromErrno(errno);
    return DosError::kNone;
  }

  DosError Position(std::int64_t& position) const override {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return FromErrno(errno);
    position = at;
    return DosError::kNone;
  }

  DosError AtEnd(bool& atEnd) const override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return FromErrno(errno);
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return FromErrno(errno);
    // A seek may have left the position beyond the end, so equality alone would miss that case.
    atEnd = at >= st.st_size;
    return DosError::kNone;
  }

  DosError Close() override {
    if (unnamed_.Fd() >= 0) {
      // unnamed_ owns this descriptor and fd_ only mirrors it. Left set, fd_ could be closed a
      // second time by the destructor once unnamed_ no longer reports a descriptor.
      fd_ = -1;
      const int error = unnamed_.Close();
      return error == 0 ? DosError::kNone : FromErrno(error);
    }
    const int result = close(fd_);
    // errno is kept at once, before anything else can change it; it means something only when
    // close failed. EINTR counts as closed, because on Linux the descriptor is gone even then and
    // closing it again could hit an unrelated file.
    const int error = errno;
    fd_ = -1;
    if (result != 0 && error != EINTR) return FromErrno(error);
    return DosError::kNone;
  }

  DosError Publish() override {
    // Refused for a file opened by name and for one that has been published before.
    if (unnamed_.Fd() < 0 || unnamed_.Published()) return DosError::kInvalidFunction;
    const int error = unnamed_.Publish();
    return error == 0 ? DosError::kNone : FromErrno(error);
  }

 private:
  int fd_;
  OpenAccess access_;
  // Set for a file made by CreateUnnamed, which owns the descriptor then.
  HostUnnamedFile unnamed_;
};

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

// DOS ignores a directory's read-only bit, and a search that asks for
// directories wants exactly 10h: a directory never carries it.
std::uint8_t AttributesOf(const HostEntry& e) {
  if (S_ISDIR(e.st.st_mode)) return attr::kDirectory;
  return IsReadOnly(e) ? attr::kArchive | attr::kReadOnly : attr::kArchive;
}

// Whether a rename or replace may go from one to the other.
DosError TargetFor(const Resolved& from, const Resolved& to) {
  // Faults of the source are reported ahead of those of the target. A result of kNone also
  // guarantees that from.entry is set, which ResolveMove and its callers rely on when they
  // dereference it.
  if (from.error != DosError::kNone) return from.error;
  if (!from.entry) return DosError::kFileNotFound;
  if (from.IsRoot()) return DosError::kAccessDenied;
  if (to.error != DosError::kNone) return to.error;
  if (to.IsRoot() || !IsValidDosName(to.dosName)) return DosError::kPathNotFound;
  return DosError::kNone;
}

// Whether the entry is still what the look-up found, a moment before it is
// moved: a FIFO or a device put in its place since is never moved.
bool Unchanged(const HostEntry& e) {
  struct stat now {};
  if (stat(e.entryPath.c_str(), &now) != 0) return false;
  // Device and inode together identify a host file, so a different file put under the same name
  // fails the comparison.
  return now.st_dev == e.st.st_dev && now.st_ino == e.st.st_ino && (S_ISREG(now.st_mode) || S_ISDIR(now.st_mode));
}

DosError Adopt(int fd, OpenAccess access, std::unique_ptr<DosFile>& file) {
  // errno must still be the one the failed open left, so no other call may come between the open
  // and this test.
  if (fd < 0) return FromErrno(errno);
  file = std::make_unique<HostFile>(fd, access);
  return DosError::kNone;
}

}  // namespace

HostDrive::HostDrive(fs::path hostDir, HostDriveOptions options) : given_(std::move(hostDir)), options_(options) {
  std::error_code ec;
  // Fixed once here, so a later change of the working directory does not move the drive. The path
  // as given is kept apart for MountPoint.
  absolute_ = fs::absolute(given_, ec).lexically_normal();
}

DosError HostDrive::Root(fs::path& root) const {
  std::error_code ec;
  // canonical fails on a path that does not exist, so a missing directory shows up in ec.
  root = fs::canonical(absolute_, ec);
  if (!ec && fs::is_directory(root, ec)) {
    found_ = true;
    return DosError::kNone;
  }
  root = absolute_;
  // Until the directory has been found once, its absence is no error here: the plain absolute path
  // is passed on and the look-up decides, giving kPathNotFound for the root itself. Once found_ is
  // set, the same absence is kDriveNotReady.
  return found_ ? DosError::kDriveNotReady : DosError::kNone;
}

DosError HostDrive::Resolve(const DrivePath& path, Resolved& r) const {
  fs::path root;
  if (const DosError e = Root(root); e != DosError::kNone) return e;
  r = ResolveInside(root, path);
  return r.error;
}

DosError HostDrive::ResolveMove(const DrivePath& from, const DrivePath& to, Resolved& rf, Resolved& rt) const {
  fs::path root;
  if (const DosError e = Root(root); e != DosError::kNone) return e;
  // Both ends are looked up below one root, so they are judged against the same directory even if
  // the drive's directory changes between calls.
  rf = ResolveInside(root, from);
  rt = ResolveInside(root, to);
  // This has to come before the checks below, which use the source entry and both directories.
  if (const DosError e = TargetFor(rf, rt); e != DosError::kNone) return e;
  if (!MayChangeEntriesOf(rf.dirHost)) return DosError::kAccessDenied;
  if (rt.dirHost != rf.dirHost && !MayChangeEntriesOf(rt.dirHost)) return DosError::kAccessDenied;
  // Checked last, to keep the time between this test and the caller's rename short.
  return Unchanged(*rf.entry) ? DosError::kNone : DosError::kAccessDenied;
}

DosError HostDrive::Open(const DrivePath& path, OpenAccess access, std::unique_ptr<DosFile>& file) {
  Resolved r;
  if (const DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (!r.entry) return DosError::kFileNotFound;
  if (r.IsDirectory()) return DosError::kAccessDenied;
  if (access != OpenAccess::kRead && IsReadOnly(*r.entry)) return DosError::kAccessDenied;
  return Adopt(OpenInside(r.root, r.entry->target, AccessFlags(access), 0), access, file);
}

DosError HostDrive::Create(const DrivePath& path, bool exclusive, std::unique_ptr<DosFile>& file) {
  Resolved r;
  if (const DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (r.IsRoot() || !IsValidDosName(r.dosName)) return DosError::kPathNotFound;
  if (r.entry) {
    if (exclusive) return DosError::kFileExists;
    if (r.IsDirectory() || IsReadOnly(*r.entry)) return DosError::kAccessDenied;
    // O_TRUNC empties the file during the open, so the refusals above must come first. The
    // existing file keeps its host name and mode bits; only a new one is named from dosName.
    return Adopt(OpenInside(r.root, r.entry->target, O_RDWR | O_TRUNC, 0), OpenAccess::kReadWrite, file);
  }
  if (!MayChangeEntriesOf(r.dirHost)) return DosError::kAccessDenied;
  // O_EXCL also keeps us off a host entry we cannot see (a link that leads
  // outside, a device) that happens to carry the same name.
  const int fd = OpenInside(r.root, r.dirHost / r.dosName, O_RDWR | O_CREAT | O_EXCL, 0666);
  // The look-up found no entry, so the name belongs to something the drive does not show or was
  // taken since. A caller that asked for a new file hears that it exists; any other gets
  // kAccessDenied, since the file was not opened.
  if (fd < 0 && errno == EEXIST) return exclusive ? DosError::kFileExists : DosError::kAccessDenied;
  return Adopt(fd, OpenAccess::kReadWrite, file);
}

DosError HostDrive::CreateUnnamed(const DrivePath& target, const DrivePath* model, std::unique_ptr<DosFile>& file) {
  Resolved r;
  if (const DosError e = Resolve(target, r); e != DosError::kNone) return e;
  if (r.IsRoot() || !IsValidDosName(r.dosName)) return DosError::kPathNotFound;
  if (r.IsDirectory()) return DosError::kAccessDenied;
  if (!MayChangeEntriesOf(r.dirHost)) return DosError::kAccessDenied;
  std::optional<HostEntry> modelEntry;
  if (model != nullptr) {
    // The model is looked up below the root already found for the target. Whatever goes wrong with
    // it, even a missing directory on the way, is reported as kFileNotFound.
    Resolved m = ResolveInside(r.root, *model);
    if (m.error != DosError::kNone || !m.entry) return DosError::kFileNotFound;
    modelEntry = std::move(m.entry);
  }
  HostUnnamedFile unnamed;
  const UnnamedFiles kind = options_.hiddenNamesOnly ? UnnamedFiles::kHiddenNamesOnly : UnnamedFiles::kWhereOffered;
  if (const int error = unnamed.Create(r.dirHost / r.dosName, r.root, kind); error != 0) return FromErrno(error);
  if (modelEntry) {
    // The mode is set before the file is handed out, so on failure the caller's pointer is
    // untouched and unnamed goes away with this scope.
    if (const int error = unnamed.TakeModeOf(modelEntry->st); error != 0) return FromErrno(error);
  }
  file = std::make_unique<HostFile>(std::move(unnamed));
  return DosError::kNone;
}

DosError HostDrive::Erase(const DrivePath& path) {
  Resolved r;
  if (const DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (!r.entry) return DosError::kFileNotFound;
  if (r.IsRoot() || r.IsDirectory() || IsReadOnly(*r.entry)) return DosError::kAccessDenied;
  if (!MayChangeEntriesOf(r.dirHost)) return DosError::kAccessDenied;
  // The entry's own path is unlinked, not its target: for a link, the link goes and the file
  // behind it stays.
  if (unlink(r.entry->entryPath.c_str()) != 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError HostDrive::Rename(const DrivePath& from, const DrivePath& to) {
  Resolved rf;
  Resolved rt;
  if (const DosError e = ResolveMove(from, to, rf, rt); e != DosError::kNone) return e;
  // A change of letter case alone is refused here as well, because the look-up ignores case and
  // finds the source itself.
  if (rt.entry) return DosError::kAccessDenied;
  // DOS moves files between directories, but a directory only gets a new name.
  if (rf.IsDirectory() && rf.dirHost != rt.dirHost) return DosError::kAccessDenied;
  // Where only a link could move it, link() refuses a directory with EPERM: 5. A name taken
  // meanwhile is 5 as well, as DOS's rename answers it.
  if (const int error = MoveWithoutReplacing(rf.entry->entryPath, rt.dirHost / rt.dosName); error != 0) {
    return error == EEXIST ? DosError::kAccessDenied : FromErrno(error);
  }
  return DosError::kNone;
}

DosError HostDrive::Replace(const DrivePath& from, const DrivePath& to) {
  Resolved rf;
  Resolved rt;
  if (const DosError e = ResolveMove(from, to, rf, rt); e != DosError::kNone) return e;
  // A directory can be renamed but never replaces anything, so only a regular file passes.
  if (!S_ISREG(rf.entry->st.st_mode)) return DosError::kAccessDenied;
  fs::path target;
  if (rt.entry) {
    if (!S_ISREG(rt.entry->st.st_mode) || IsReadOnly(*rt.entry)) return DosError::kAccessDenied;
    // Through a link the file it leads to is replaced, so the link the user
    // made stays; across file systems only the link itself can be.
    target = rt.entry->target;
    if (target != rt.entry->entryPath && !MayChangeEntriesOf(target.parent_path())) return DosError::kAccessDenied;
    // rename swaps the file in as one step. The test after this one reads the errno it leaves, so
    // nothing that may change errno can go between them. EXDEV falls through to replacing the link
    // itself; any other failure ends the call.
    if (target != rt.entry->entryPath && rename(rf.entry->entryPath.c_str(), target.c_str()) == 0) {
      return DosError::kNone;
    }
    if (target != rt.entry->entryPath && errno != EXDEV) return FromErrno(errno);
    target = rt.entry->entryPath;
  } else {
    target = rt.dirHost / rt.dosName;
    // Something invisible under that very name is not ours to replace.
    struct stat st {};
    // lstat does not follow links, so a link that leads nowhere also counts as taken. Without this
    // test the rename below would silently replace it.
    if (lstat(target.c_str(), &st) == 0) return DosError::kAccessDenied;
  }
  if (rename(rf.entry->entryPath.c_str(), target.c_str()) != 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError HostDrive::ReplaceEntry(const DrivePath& from, const DrivePath& to) {
  Resolved rf;
  Resolved rt;
  if (const DosError e = ResolveMove(from, to, rf, rt); e != DosError::kNone) return e;
  if (!S_ISREG(rf.entry->st.st_mode)) return DosError::kAccessDenied;
  fs::path target = rt.dirHost / rt.dosName;
  if (rt.entry) {
    if (!S_ISREG(rt.entry->st.st_mode) || IsReadOnly(*rt.entry)) return DosError::kAccessDenied;
    // Unlike in Replace, a link is itself replaced and the file it led to is left alone. An
    // existing entry also keeps its host spelling, where a new one is named from dosName.
    target = rt.entry->entryPath;
  } else {
    // Under that very name only a link the drive does not show may go: a
    // device or a FIFO there is not ours to remove.
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return DosError::kAccessDenied;
  }
  if (rename(rf.entry->entryPath.c_str(), target.c_str()) != 0) return FromErrno(errno);
  return DosError::kNone;
}

DosError HostDrive::GetAttributes(const DrivePath& path, std::uint8_t& attributes) {
  Resolved r;
  if (const DosError e = Resolve(path, r); e != DosError::kNone) return e;
  if (!r.entry) return DosError::kFileNotFound;
  attributes = r.IsRoot() ? attr::kDirectory : AttributesOf(*r.entry);
  return DosError::kNone;
}

DosError HostDrive::TestDirectory(const DrivePath& path) {
  Resolved r;
  if (const DosError e = Resolve(path, r); e != DosError::kNone) return e;
  // A missing entry and a plain file give the same answer, since IsDirectory is false without an
  // entry.
  return r.IsDirectory() ? DosError::kNone : DosError::kPathNotFound;
}

DosError HostDrive::FindFirst(const DrivePath& dir, std::string_view mask, std::uint8_t attributeMask,
                              FindSearch& search, FindEntry& found) {
  Resolved r;
  if (const DosError e = Resolve(dir, r); e != DosError::kNone) return e;
  if (!r.IsDirectory()) return DosError::kPathNotFound;
  std::vector<FindEntry> entries;
  // With the volume bit set the host directory is not read at all, and the search starts on an
  // empty list.
  if ((attributeMask & attr::kVolume) == 0) {
    for (const HostEntry& e : ListVisible(r.entry->target, r.root)) {
      const std::uint64_t size = S_ISREG(e.st.st_mode) ? static_cast<std::uint64_t>(e.st.st_size) : 0;
      entries.push_back(FindEntry{e.dosName, AttributesOf(e), size});
    }
  }
  // A path without components is the drive's root. The first entry is then taken through NextFound
  // like the later ones, so a search that matches nothing already answers 18 here.
  search = StartSearch(mask, attributeMask, dir.components.empty(), entries);
  return NextFound(search, found);
}

DosError HostDrive::FindNext(FindSearch& search, FindEntry& found) { return NextFound(search, found); }

std::optional<fs::path> HostDrive::HostPath(const DrivePath& path) const {
  Resolved r;
  if (Resolve(path, r) != DosError::kNone || !r.entry) return std::nullopt;
  // For a link this is the file behind it. A caller cannot tell a missing file from a drive that
  // is not ready, as both give an empty result.
  return r.entry->target;
}

// The parent is resolved alone so that the last directory is listed once.
int HostDrive::HostNameCount(const DrivePath& path) const {
  Resolved r;
  // The root has no name inside the drive to count, so it is 1 when it can be looked up and 0
  // otherwise.
  if (path.components.empty()) return Resolve(path, r) == DosError::kNone ? 1 : 0;
  DrivePath parent;
  parent.components.assign(path.components.begin(), path.components.end() - 1);
  parent.directoryOnly = true;
  if (Resolve(parent, r) != DosError::kNone) return 0;
  // r.entry is set here because directoryOnly makes the look-up fail unless the parent is a
  // directory. For "A\B" this lists A and counts the host names that B stands for; for a single
  // component the parent is the root.
  const std::vector<HostEntry> named = AllNamedInDir(r.entry->target, path.components.back(), r.root);
  // A file named as a directory ("FILE\") answers alone, as its look-up fails.
  if (path.directoryOnly && !named.empty() && !S_ISDIR(named.front().st.st_mode)) return 1;
  return static_cast<int>(named.size());
}

}  // namespace klv
