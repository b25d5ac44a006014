#pragma once
// A drive over a host directory. DOS paths never reach outside it (".." at
// the root stays there, and symbolic links whose target lies outside are
// treated as absent). Names are DOS names: matched without regard to case,
// created in upper case, and only valid 8.3 host names of regular files and
// directories are visible (platform/drives/host_tree.h).
//
// Attributes: 10h for a directory, 20h for every plain file, 01h added when
// no one may write the entry by its mode bits (or, for a file, when this
// user cannot write it). Nothing is hidden: a host name starting with a dot
// is no DOS name. The mode bits decide so that a read-only file stays
// read-only for root too; opening such a file for writing, creating,
// erasing or replacing it fails with 5 whoever runs the program.
//
// A directory that has gone since the drive last found it (removed while
// the program runs) makes every path operation fail with 21, drive not
// ready, as a disk taken out of its drive did.

#include <filesystem>

#include "platform/drives/dos_drive.h"

namespace klv {

struct Resolved;

struct HostDriveOptions {
  // Files made unnamed get hidden names even where the file system has
  // unnamed files, as on one without (platform/drives/host_unnamed_file.h).
  bool hiddenNamesOnly = false;
};

class HostDrive final : public DosDrive {
 public:
  // The directory need not exist yet; it is looked up afresh on every call.
  explicit HostDrive(std::filesystem::path hostDir, HostDriveOptions options = {});

  DosError Open(const DrivePath& path, OpenAccess access, std::unique_ptr<DosFile>& file) override;
  DosError Create(const DrivePath& path, bool exclusive, std::unique_ptr<DosFile>& file) override;
  // A file DOS cannot see until it is published (platform/drives/host_unnamed_file.h).
  DosError CreateUnnamed(const DrivePath& target, const DrivePath* model, std::unique_ptr<DosFile>& file) override;
  DosError Erase(const DrivePath& path) override;
  // Never replaces an existing target: kAccessDenied then, as DOS does (also
  // for a host entry DOS cannot see under the target's name). A file may move
  // to another directory; a directory only gets a new name.
  DosError Rename(const DrivePath& from, const DrivePath& to) override;
  // Atomically puts from in place of to (to may exist), so that a failure
  // leaves the old file whole. A read-only or directory target is refused.
  DosError Replace(const DrivePath& from, const DrivePath& to) override;
  DosError ReplaceEntry(const DrivePath& from, const DrivePath& to) override;
  DosError GetAttributes(const DrivePath& path, std::uint8_t& attributes) override;
  DosError TestDirectory(const DrivePath& path) override;
  DosError FindFirst(const DrivePath& dir, std::string_view mask, std::uint8_t attributeMask, FindSearch& search,
                     FindEntry& found) override;
  DosError FindNext(FindSearch& search, FindEntry& found) override;
  std::optional<std::filesystem::path> HostPath(const DrivePath& path) const override;
  int HostNameCount(const DrivePath& path) const override;
  std::filesystem::path MountPoint() const override { return given_; }

 private:
  // The drive's directory without links, looked up afresh on every call so
  // that a directory created or moved after mounting is judged by its real
  // place; kDriveNotReady when it has gone since it was last found.
  DosError Root(std::filesystem::path& root) const;
  // The path looked up inside Root: Root's error, or the look-up's.
  DosError Resolve(const DrivePath& path, Resolved& r) const;
  // Both ends of a rename or replace: a visible source other than the root,
  // still what was found, and a valid target name, both in directories
  // that may change; kAccessDenied for the last two.
  DosError ResolveMove(const DrivePath& from, const DrivePath& to, Resolved& rf, Resolved& rt) const;

  std::filesystem::path given_;
  HostDriveOptions options_;
  std::filesystem::path absolute_;
  mutable bool found_ = false;
};

}  // namespace klv
