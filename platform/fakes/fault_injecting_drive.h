#pragma once
// Fault injection for tests: a drive that passes every call on to the drive
// it wraps, except the calls a FaultPlan marks, which fail with its code and
// have no effect. Several drives may share one plan, so that "the second
// write" counts writes on every drive.

#include <memory>
#include <vector>

#include "platform/drives/dos_drive.h"

namespace klv {

// Operations that can be made to fail.
enum class DosOp : std::uint8_t {
  kOpen,
  kCreate,
  kCreateUnnamed,
  kPublish,
  kRead,
  kWrite,
  kClose,
  kErase,
  kRename,
  kReplace,
  kSeek,
  kGetAttributes,
  kFindFirst,
  kFindNext,
  kChangeDir,
};

class FaultPlan {
 public:
  // Makes the nth next call of op (1 = the very next) fail with code. For
  // kWrite, kShortWrite stores nothing and reports success with 0 bytes put
  // (a full disk); kShortRead likewise for kRead.
  void Inject(DosOp op, int nthCall, DosError code);
  void Clear();
  // Counts one call of op; the code when a fault fires on it.
  std::optional<DosError> Take(DosOp op);

 private:
  struct Fault {
    DosOp op;
    int remaining;
    DosError code;
  };
  std::vector<Fault> faults_;
};

class FaultInjectingDrive final : public DosDrive {
 public:
  FaultInjectingDrive(std::unique_ptr<DosDrive> inner, FaultPlan& plan);

  DosError Open(const DrivePath& path, OpenAccess access, std::unique_ptr<DosFile>& file) override;
  DosError Create(const DrivePath& path, bool exclusive, std::unique_ptr<DosFile>& file) override;
  DosError CreateUnnamed(const DrivePath& target, const DrivePath* model, std::unique_ptr<DosFile>& file) override;
  DosError Erase(const DrivePath& path) override;
  DosError Rename(const DrivePath& from, const DrivePath& to) override;
  DosError Replace(const DrivePath& from, const DrivePath& to) override;
  // Counts as kReplace.
  DosError ReplaceEntry(const DrivePath& from, const DrivePath& to) override;
  DosError GetAttributes(const DrivePath& path, std::uint8_t& attributes) override;
  DosError TestDirectory(const DrivePath& path) override;
  DosError FindFirst(const DrivePath& dir, std::string_view mask, std::uint8_t attributeMask, FindSearch& search,
                     FindEntry& found) override;
  DosError FindNext(FindSearch& search, FindEntry& found) override;
  std::optional<std::filesystem::path> HostPath(const DrivePath& path) const override;
  int HostNameCount(const DrivePath& path) const override;
  std::filesystem::path MountPoint() const override;

 private:
  std::unique_ptr<DosDrive> inner_;
  FaultPlan& plan_;
};

}  // namespace klv
