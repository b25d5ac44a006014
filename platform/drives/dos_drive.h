#pragma once
// One drive letter's file services, behind a small interface so that a
// drive can be decorated (fault injection wraps the host drive). The drive
// table in dos_drives.h expands DOS paths, keeps the current directories
// and the handle table, and hands each drive paths inside it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives/dos_error.h"
#include "platform/drives/dos_find.h"

namespace klv {

enum class OpenAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// A path inside one drive: its normalised DOS names from the root (none for
// the root itself), and whether it ended in a backslash, so that it may name
// only a directory.
struct DrivePath {
  std::vector<std::string> components;
  bool directoryOnly = false;
};

// An open file. Destroying it closes it quietly; Close reports the error.
class DosFile {
 public:
  virtual ~DosFile() = default;
  // got < count only at the end of the file.
  virtual DosError Read(void* buffer, std::size_t count, std::size_t& got) = 0;
  // A full disk is no error: put < count tells it, as DOS does.
  virtual DosError Write(const void* buffer, std::size_t count, std::size_t& put) = 0;
  virtual DosError Seek(std::int64_t position) = 0;
  virtual DosError Position(std::int64_t& position) const = 0;
  virtual DosError AtEnd(bool& atEnd) const = 0;
  virtual DosError Close() = 0;
  // A file made by CreateUnnamed gets the name it was made for, never in
  // place of an existing file (kFileExists then); any other file refuses.
  virtual DosError Publish() = 0;
};

class DosDrive {
 public:
  virtual ~DosDrive() = default;
  virtual DosError Open(const DrivePath& path, OpenAccess access, std::unique_ptr<DosFile>& file) = 0;
  // Truncates an existing file; exclusive refuses it with kFileExists.
  virtual DosError Create(const DrivePath& path, bool exclusive, std::unique_ptr<DosFile>& file) = 0;
  // A file without a name in target's directory, for Publish to give it
  // target's name once it is complete; closed before, it leaves nothing.
  // With a model, it takes the model's mode, and its owner and group where
  // the process may set them. target may exist until it is published.
  virtual DosError CreateUnnamed(const DrivePath& target, const DrivePath* model, std::unique_ptr<DosFile>& file) = 0;
  virtual DosError Erase(const DrivePath& path) = 0;
  virtual DosError Rename(const DrivePath& from, const DrivePath& to) = 0;
  // In place of a file reached through a link, the file it leads to.
  virtual DosError Replace(const DrivePath& from, const DrivePath& to) = 0;
  // In place of the entry named to itself: a link there is replaced, never
  // followed, and may be one the drive does not show (broken, or leading out).
  virtual DosError ReplaceEntry(const DrivePath& from, const DrivePath& to) = 0;
  virtual DosError GetAttributes(const DrivePath& path, std::uint8_t& attributes) = 0;
  // kNone when path names a directory one may change to.
  virtual DosError TestDirectory(const DrivePath& path) = 0;
  virtual DosError FindFirst(const DrivePath& dir, std::string_view mask, std::uint8_t attributeMask,
                             FindSearch& search, FindEntry& found) = 0;
  virtual DosError FindNext(FindSearch& search, FindEntry& found) = 0;
  // The host file or directory path names, when it exists.
  virtual std::optional<std::filesystem::path> HostPath(const DrivePath& path) const = 0;
  // How many host entries answer to path's name (more than one where host
  // names differ only in case).
  virtual int HostNameCount(const DrivePath& path) const = 0;
  // The host directory the drive was mounted on, as given.
  virtual std::filesystem::path MountPoint() const = 0;
};

}  // namespace klv
