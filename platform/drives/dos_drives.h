#pragma once
// DOS file services: the drive table. Each drive letter is mounted on a
// drive (a host directory, platform/drives/host_drive.h, possibly decorated); this
// table expands DOS paths against the current drive and directories, keeps
// the handle table, and hands each drive the paths inside it. Every
// operation returns its DOS error code.
//
// Searches list entries sorted by name, after "." and ".." in a directory
// other than a root (platform/drives/dos_find.h). The text-only helpers (validity,
// masks, expansion, splitting a path into directory, name and extension) are
// in platform/drives/dos_names.h.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_drive.h"
#include "platform/drives/dos_error.h"
#include "platform/drives/dos_find.h"
#include "platform/drives/dos_handles.h"
#include "platform/drives/dos_names.h"

namespace klv {

class DosDrives {
 public:
  DosDrives() = default;
  DosDrives(const DosDrives&) = delete;
  DosDrives& operator=(const DosDrives&) = delete;

  // Drive letter A..Z on a host directory, or on any drive; the first mount
  // becomes current.
  void Mount(char letter, const std::filesystem::path& hostDir);
  void Mount(char letter, std::unique_ptr<DosDrive> drive);
  std::optional<std::filesystem::path> MountPoint(char letter) const;
  // Called with the drive's letter whenever a drive reports its directory
  // gone (kDriveNotReady), before that error is returned: where the program
  // cannot go on without the drive, the handler ends it.
  using DriveLostHandler = std::function<void(char letter)>;
  void OnDriveLost(DriveLostHandler handler) { onLost_ = std::move(handler); }

  char CurrentDrive() const { return current_; }  // 'C'
  DosError SelectDrive(char letter);
  // "C:\WORK", or "C:\" for a root.
  DosError CurrentDir(char letter, std::string& out) const;
  DosError ChangeDir(std::string_view path);  // may name a drive: "D:\X"

  // Drive, absolute path, "." and ".." resolved, upper case, trailing
  // backslash kept. Pure text work; the path need not exist.
  std::string ExpandPath(std::string_view path) const;

  // At most kMaxOpenFiles handles are open at once; one more gives 4.
  static constexpr int kMaxOpenFiles = HandleTable::kMaxOpenFiles;
  DosError Open(std::string_view path, OpenAccess access, FileHandle& handle);
  DosError Create(std::string_view path, FileHandle& handle);     // truncates, like 3Ch
  DosError CreateNew(std::string_view path, FileHandle& handle);  // kFileExists if present, like 5Bh
  // A file that shows under path only once Publish gives it that name
  // (path may exist until then); closed unpublished, it leaves nothing. With
  // a model path, it takes the model's mode, owner and group where it may.
  DosError CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle);
  // Never in place of an existing file: kFileExists then.
  DosError Publish(FileHandle handle);
  // got < count only at the end of the file.
  DosError Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& got);
  // A full disk is no error: put < count tells it, as DOS does. Writing zero
  // bytes does nothing (DOS would cut the file there).
  DosError Write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& put);
  // The handle is free afterwards even when closing reports an error.
  DosError Close(FileHandle handle);
  DosError Seek(FileHandle handle, std::int64_t position);
  DosError Position(FileHandle handle, std::int64_t& position) const;
  DosError AtEnd(FileHandle handle, bool& atEnd) const;

  DosError Erase(std::string_view path);
  // Never replaces an existing target (kAccessDenied, as DOS does); never
  // across drives.
  DosError Rename(std::string_view from, std::string_view to);
  // Atomically puts from in place of to (to may exist): for saving a file
  // so that a failure leaves the old one whole.
  DosError Replace(std::string_view from, std::string_view to);
  // The same, but a link at to is itself replaced: the file it leads to,
  // which may be anything, stays as it was.
  DosError ReplaceEntry(std::string_view from, std::string_view to);
  DosError GetAttributes(std::string_view path, std::uint8_t& attributes);

  // No match gives 18; see StartSearch for the attribute mask.
  DosError FindFirst(std::string_view pattern, std::uint8_t attributeMask, FindSearch& search, FindEntry& found);
  DosError FindNext(FindSearch& search, FindEntry& found);

  // The host file a DOS path names, when it exists (the spooler needs it).
  std::optional<std::filesystem::path> HostPath(std::string_view path) const;
  // How many host entries answer to the path's name: 0 when none, more than
  // one when host names differ only in case, so that a DOS name is ambiguous.
  int HostNameCount(std::string_view path) const;
  int OpenHandles() const { return handles_.OpenCount(); }

 private:
  struct Mounted {
    std::unique_ptr<DosDrive> drive;
    std::vector<std::string> cwd;
  };
  // A DOS path split into its drive and the path inside it.
  struct Located {
    char letter = 0;
    DosDrive* drive = nullptr;  // null when no drive has the letter
    DrivePath path;
  };

  const Mounted* Find(char letter) const;
  std::string CwdText(char letter) const;
  Located Locate(std::string_view path) const;
  // A handle for the file make(drive, file) opens on the located drive.
  template <typename Make>
  DosError NewHandle(const Located& at, FileHandle& handle, Make make);
  DosError CreateFile(std::string_view path, bool exclusive, FileHandle& handle);
  using TwoPathOp = DosError (DosDrive::*)(const DrivePath&, const DrivePath&);
  DosError OnOneDrive(std::string_view from, std::string_view to, TwoPathOp op);

  DosError Checked(char letter, DosError e) const;

  std::map<char, Mounted> drives_;
  DriveLostHandler onLost_;
  char current_ = 'C';
  HandleTable handles_;
};

}  // namespace klv
