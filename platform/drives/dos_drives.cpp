/*
 * Routes DOS file calls to the drive mounted on each letter. A path call first turns its text into
 * an absolute path, then into a letter, a drive and the components inside that drive, and hands
 * those components to the drive. Opening or creating puts the resulting file in the shared handle
 * table, and later reads, writes and seeks go from the handle straight to that file, without
 * looking at paths or drives again. The current letter and each drive's current directory are the
 * state that relative paths depend on, so a drive must be mounted before its paths can be used.
 */
#include "platform/drives/dos_drives.h"

#include "platform/drives/host_drive.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

// Letters are folded here both when mounting and when looking up, so "c" and "C" reach the same
// map key.
char DriveLetter(char letter) { return DosUpper(letter); }

}  // namespace

void DosDrives::Mount(char letter, const fs::path& hostDir) { Mount(letter, std::make_unique<HostDrive>(hostDir)); }

// A letter outside A..Z is ignored without a report. Mounting a letter again destroys its previous
// drive object and puts its current directory back at the root, but leaves the current drive as it
// was.
void DosDrives::Mount(char letter, std::unique_ptr<DosDrive> drive) {
  const char name = DriveLetter(letter);
  if (name < 'A' || name > 'Z') return;
  // Must be tested before the insertion below, since afterwards the map is never empty.
  if (drives_.empty()) current_ = name;
  drives_[name] = Mounted{std::move(drive), {}};
}

std::optional<fs::path> DosDrives::MountPoint(char letter) const {
  const Mounted* m = Find(letter);
  if (m == nullptr) return std::nullopt;
  return m->drive->MountPoint();
}

const DosDrives::Mounted* DosDrives::Find(char letter) const {
  auto it = drives_.find(DriveLetter(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

// Builds the directory from its components: none gives "\", and WORK then A gives "\WORK\A". The
// separator goes in only from the second component on, because the leading backslash is already
// there. An unmounted letter also yields "\", so expanding a path works without a drive.
std::string DosDrives::CwdText(char letter) const {
  std::string out = "\\";
  if (const Mounted* m = Find(letter)) {
    for (std::size_t i = 0; i < m->cwd.size(); ++i) {
      if (i > 0) out += '\\';
      out += m->cwd[i];
    }
  }
  return out;
}

// The directory comes from the drive the path names, not from the current one: with D: in \WORK,
// "D:X" becomes "D:\WORK\X" even while C: is current.
std::string DosDrives::ExpandPath(std::string_view path) const {
  return ExpandDosPath(path, current_, CwdText(DosPathDrive(path, current_)));
}

// An unmounted letter is no error here: drive stays null and each caller must test it before use.
// The drive pointer is borrowed from the table, so it must not be kept across a Mount of the same
// letter.
DosDrives::Located DosDrives::Locate(std::string_view path) const {
  const std::string full = ExpandPath(path);
  Located at;
  at.letter = full.front();
  if (const Mounted* m = Find(at.letter)) at.drive = m->drive.get();
  // Empty components are dropped, so a root gives an empty list. The text of a root ends in a
  // backslash too, which is why the flag below also requires a component.
  for (const std::string& c : DosPathComponents(full)) {
    if (!c.empty()) at.path.components.push_back(c);
  }
  // "NAME\" names a directory or nothing.
  at.path.directoryOnly = !at.path.components.empty() && full.back() == '\\';
  return at;
}

DosError DosDrives::Checked(char letter, DosError e) const {
  if (e == DosError::kDriveNotReady && onLost_) onLost_(letter);
  return e;
}

DosError DosDrives::SelectDrive(char letter) {
  if (Find(letter) == nullptr) return DosError::kInvalidDrive;
  current_ = DriveLetter(letter);
  return DosError::kNone;
}

DosError DosDrives::CurrentDir(char letter, std::string& out) const {
  if (Find(letter) == nullptr) return DosError::kInvalidDrive;
  out = std::string(1, DriveLetter(letter)) + ":" + CwdText(letter);
  return DosError::kNone;
}

// Only the named drive's directory changes: "D:\X" leaves the current drive alone. The new
// directory is stored only after the drive has accepted it, so a failure keeps the old one.
DosError DosDrives::ChangeDir(std::string_view path) {
  const Located at = Locate(path);
  if (at.drive == nullptr) return DosError::kInvalidDrive;
  if (const DosError e = Checked(at.letter, at.drive->TestDirectory(at.path)); e != DosError::kNone) return e;
  drives_[at.letter].cwd = at.path.components;
  return DosError::kNone;
}

// DOS takes a free handle before it looks at the path, so a full table
// refuses before anything is created.
template <typename Make>
DosError DosDrives::NewHandle(const Located& at, FileHandle& handle, Make make) {
  // On every failure handle is left untouched; it is set only once the file is in the table.
  if (at.drive == nullptr) return DosError::kInvalidDrive;
  if (handles_.Full()) return DosError::kTooManyOpenFiles;
  std::unique_ptr<DosFile> file;
  if (const DosError e = Checked(at.letter, make(*at.drive, file)); e != DosError::kNone) return e;
  handle = handles_.Adopt(std::move(file));
  return DosError::kNone;
}

DosError DosDrives::Open(std::string_view path, OpenAccess access, FileHandle& handle) {
  const Located at = Locate(path);
  return NewHandle(at, handle, [&](DosDrive& drive, std::unique_ptr<DosFile>& file) {
    return drive.Open(at.path, access, file);
  });
}

DosError DosDrives::CreateFile(std::string_view path, bool exclusive, FileHandle& handle) {
  const Located at = Locate(path);
  return NewHandle(at, handle, [&](DosDrive& drive, std::unique_ptr<DosFile>& file) {
    return drive.Create(at.path, exclusive, file);
  });
}

DosError DosDrives::Create(std::string_view path, FileHandle& handle) { return CreateFile(path, false, handle); }

DosError DosDrives::CreateNew(std::string_view path, FileHandle& handle) { return CreateFile(path, true, handle); }

DosError DosDrives::CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) {
  const Located at = Locate(path);
  std::optional<Located> like;
  if (!model.empty()) like = Locate(model);
  return NewHandle(at, handle, [&](DosDrive& drive, std::unique_ptr<DosFile>& file) {
    // The model's letter is compared inside the callback, so an unmounted target drive or a full
    // handle table is reported before this refusal. An empty model text means no model.
    if (like && like->letter != at.letter) return DosError::kAccessDenied;
    return drive.CreateUnnamed(at.path, like ? &like->path : nullptr, file);
  });
}

DosError DosDrives::Publish(FileHandle handle) {
  DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Publish();
}

DosError DosDrives::Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& got) {
  // Cleared before the handle is looked up, so a bad handle also reports zero bytes.
  got = 0;
  DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Read(buffer, count, got);
}

DosError DosDrives::Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& put) {
  put = 0;
  DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Write(buffer, count, put);
}

DosError DosDrives::Close(FileHandle handle) {
  // Ownership leaves the table before Close runs, which frees the handle whatever Close returns;
  // the file object is destroyed on return.
  const std::unique_ptr<DosFile> f = handles_.Release(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Close();
}

DosError DosDrives::Seek(FileHandle handle, std::int64_t position) {
  DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Seek(position);
}

DosError DosDrives::Position(FileHandle handle, std::int64_t& position) const {
  const DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->Position(position);
}

DosError DosDrives::AtEnd(FileHandle handle, bool& atEnd) const {
  const DosFile* f = handles_.Find(handle);
  if (f == nullptr) return DosError::kInvalidHandle;
  return f->AtEnd(atEnd);
}

DosError DosDrives::Erase(std::string_view path) {
  const Located at = Locate(path);
  if (at.drive == nullptr) return DosError::kInvalidDrive;
  return Checked(at.letter, at.drive->Erase(at.path));
}

// Across drives the source's own errors come first, then the refusal.
DosError DosDrives::OnOneDrive(std::string_view from, std::string_view to, TwoPathOp op) {
  const Located source = Locate(from);
  const Located target = Locate(to);
  if (source.drive == nullptr) return DosError::kInvalidDrive;
  // For C:\A to D:\A, an error in looking up C:\A is returned first. If it exists, the answer is 5
  // when D: is mounted and 15 when it is not. The operation itself never runs across drives.
  if (target.letter != source.letter) {
    std::uint8_t attributes = 0;
    const DosError e = Checked(source.letter, source.drive->GetAttributes(source.path, attributes));
    if (e != DosError::kNone) return e;
    return target.drive == nullptr ? DosError::kInvalidDrive : DosError::kAccessDenied;
  }
  return Checked(source.letter, (source.drive->*op)(source.path, target.path));
}

DosError DosDrives::Rename(std::string_view from, std::string_view to) {
  return OnOneDrive(from, to, &DosDrive::Rename);
}

DosError DosDrives::Replace(std::string_view from, std::string_view to) {
  return OnOneDrive(from, to, &DosDrive::Replace);
}

DosError DosDrives::ReplaceEntry(std::string_view from, std::string_view to) {
  return OnOneDrive(from, to, &DosDrive::ReplaceEntry);
}

DosError DosDrives::GetAttributes(std::string_view path, std::uint8_t& attributes) {
  const Located at = Locate(path);
  if (at.drive == nullptr) return DosError::kInvalidDrive;
  return Checked(at.letter, at.drive->GetAttributes(at.path, attributes));
}

DosError DosDrives::FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindSearch& search,
                              FindEntry& found) {
  // Resetting first means a search that fails on an unmounted drive holds no old entries or
  // letter, so FindNext on it answers 18.
  search = FindSearch{};
  // The pattern is expanded before it is split, so a bare mask such as "*.TXT" searches the
  // current directory.
  const DosPathParts parts = SplitDosPath(ExpandPath(pattern));
  const Located dir = Locate(parts.dir);
  if (dir.drive == nullptr) return DosError::kInvalidDrive;
  const DosError e = dir.drive->FindFirst(dir.path, parts.name + parts.ext, attributeMask, search, found);
  // The drive fills in the search; which drive it ran on is the table's to note, failed or not.
  search.drive = dir.letter;
  return Checked(dir.letter, e);
}

DosError DosDrives::FindNext(FindSearch& search, FindEntry& found) {
  // The search carries a letter rather than a drive pointer, so the drive is looked up afresh on
  // each call.
  const Mounted* m = search.drive != 0 ? Find(search.drive) : nullptr;
  if (m == nullptr) return DosError::kNoMoreFiles;
  return m->drive->FindNext(search, found);
}

std::optional<fs::path> DosDrives::HostPath(std::string_view path) const {
  const Located at = Locate(path);
  if (at.drive == nullptr) return std::nullopt;
  return at.drive->HostPath(at.path);
}

int DosDrives::HostNameCount(std::string_view path) const {
  const Located at = Locate(path);
  return at.drive == nullptr ? 0 : at.drive->HostNameCount(at.path);
}

}  // namespace klv
