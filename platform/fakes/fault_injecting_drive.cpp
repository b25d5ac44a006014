/*
 * Wraps a drive so that chosen calls fail with chosen codes while the rest reach the real one. A
 * test puts faults into a FaultPlan; the drive and the files it hands out ask that one plan before
 * they act, so calls are counted over all open files together. Except in a file's Close, a fault
 * that fires returns before the inner object is touched, and nothing changes there.
 */
#include "platform/fakes/fault_injecting_drive.h"

#include <algorithm>

namespace klv {

namespace {

class FaultInjectingFile final : public DosFile {
 public:
  FaultInjectingFile(std::unique_ptr<DosFile> inner, FaultPlan& plan) : inner_(std::move(inner)), plan_(plan) {}

  DosError Read(void* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    // A short read is success with got left at 0, which a caller sees as no bytes read; other
    // codes are returned as errors.
    if (auto fault = plan_.Take(DosOp::kRead)) return *fault == DosError::kShortRead ? DosError::kNone : *fault;
    return inner_->Read(buffer, count, got);
  }
  DosError Write(const void* buffer, std::size_t count, std::size_t& put) override {
    put = 0;
    // A short write stores nothing at all: put stays 0, the inner file is not called, and the
    // answer is still success.
    if (auto fault = plan_.Take(DosOp::kWrite)) return *fault == DosError::kShortWrite ? DosError::kNone : *fault;
    return inner_->Write(buffer, count, put);
  }
  DosError Seek(std::int64_t position) override {
    if (auto fault = plan_.Take(DosOp::kSeek)) return *fault;
    return inner_->Seek(position);
  }
  DosError Position(std::int64_t& position) const override { return inner_->Position(position); }
  DosError AtEnd(bool& atEnd) const override { return inner_->AtEnd(atEnd); }
  // The file is closed whatever the plan says, as a failing DOS close still
  // gives the handle back.
  DosError Close() override {
    // The inner result is kept, but a fault due on this call takes its place.
    const DosError closed = inner_->Close();
    if (auto fault = plan_.Take(DosOp::kClose)) return *fault;
    return closed;
  }
  DosError Publish() override {
    if (auto fault = plan_.Take(DosOp::kPublish)) return *fault;
    return inner_->Publish();
  }

 private:
  std::unique_ptr<DosFile> inner_;
  // Held by reference and shared with the drive, so the plan must outlive each file opened through
  // it.
  FaultPlan& plan_;
};

}  // namespace

void FaultPlan::Inject(DosOp op, int nthCall, DosError code) {
  // The count starts at the moment of injection, not at the start of the test; 0 or a negative
  // nthCall means the very next call.
  faults_.push_back(Fault{op, std::max(nthCall, 1), code});
}

void FaultPlan::Clear() { faults_.clear(); }

// Counts one call of op against each fault waiting for it and removes those that come due. A fault
// injected with nthCall 3 goes from 3 to 2 to 1 on calls that pass, then reaches 0 and fires on
// the third, once only.
std::optional<DosError> FaultPlan::Take(DosOp op) {
  std::optional<DosError> fired;
  for (auto it = faults_.begin(); it != faults_.end();) {
    // The comparison comes first so that calls of other operations leave the countdown alone.
    if (it->op == op && --it->remaining <= 0) {
      // When two faults fall due on the same call, the one injected first gives the code; the
      // other is used up with it.
      if (!fired) fired = it->code;
      it = faults_.erase(it);
    } else {
      ++it;
    }
  }
  return fired;
}

FaultInjectingDrive::FaultInjectingDrive(std::unique_ptr<DosDrive> inner, FaultPlan& plan)
    : inner_(std::move(inner)), plan_(plan) {}

DosError FaultInjectingDrive::Open(const DrivePath& path, OpenAccess access, std::unique_ptr<DosFile>& file) {
  if (auto fault = plan_.Take(DosOp::kOpen)) return *fault;
  std::unique_ptr<DosFile> opened;
  const DosError e = inner_->Open(path, access, opened);
  // Wrapped so that later reads, writes and closes consult the plan too. When the inner drive
  // gives no file, the caller's pointer stays as it was.
  if (opened) file = std::make_unique<FaultInjectingFile>(std::move(opened), plan_);
  return e;
}

DosError FaultInjectingDrive::Create(const DrivePath& path, bool exclusive, std::unique_ptr<DosFile>& file) {
  if (auto fault = plan_.Take(DosOp::kCreate)) return *fault;
  std::unique_ptr<DosFile> created;
  const DosError e = inner_->Create(path, exclusive, created);
  if (created) file = std::make_unique<FaultInjectingFile>(std::move(created), plan_);
  return e;
}

DosError FaultInjectingDrive::CreateUnnamed(const DrivePath& target, const DrivePath* model,
                                            std::unique_ptr<DosFile>& file) {
  if (auto fault = plan_.Take(DosOp::kCreateUnnamed)) return *fault;
  std::unique_ptr<DosFile> created;
  const DosError e = inner_->CreateUnnamed(target, model, created);
  if (created) file = std::make_unique<FaultInjectingFile>(std::move(created), plan_);
  return e;
}

DosError FaultInjectingDrive::Erase(const DrivePath& path) {
  if (auto fault = plan_.Take(DosOp::kErase)) return *fault;
  return inner_->Erase(path);
}

DosError FaultInjectingDrive::Rename(const DrivePath& from, const DrivePath& to) {
  if (auto fault = plan_.Take(DosOp::kRename)) return *fault;
  return inner_->Rename(from, to);
}

DosError FaultInjectingDrive::Replace(const DrivePath& from, const DrivePath& to) {
  if (auto fault = plan_.Take(DosOp::kReplace)) return *fault;
  return inner_->Replace(from, to);
}

DosError FaultInjectingDrive::ReplaceEntry(const DrivePath& from, const DrivePath& to) {
  // Shares kReplace with Replace, so calls of either one advance the same countdown.
  if (auto fault = plan_.Take(DosOp::kReplace)) return *fault;
  return inner_->ReplaceEntry(from, to);
}

DosError FaultInjectingDrive::GetAttributes(const DrivePath& path, std::uint8_t& attributes) {
  if (auto fault = plan_.Take(DosOp::kGetAttributes)) return *fault;
  return inner_->GetAttributes(path, attributes);
}

DosError FaultInjectingDrive::TestDirectory(const DrivePath& path) {
  if (auto fault = plan_.Take(DosOp::kChangeDir)) return *fault;
  return inner_->TestDirectory(path);
}

DosError FaultInjectingDrive::FindFirst(const DrivePath& dir, std::string_view mask, std::uint8_t attributeMask,
                                        FindSearch& search, FindEntry& found) {
  if (auto fault = plan_.Take(DosOp::kFindFirst)) return *fault;
  return inner_->FindFirst(dir, mask, attributeMask, search, found);
}

DosError FaultInjectingDrive::FindNext(FindSearch& search, FindEntry& found) {
  if (auto fault = plan_.Take(DosOp::kFindNext)) return *fault;
  return inner_->FindNext(search, found);
}

// The host queries from here on bypass the plan and use up no fault.
std::optional<std::filesystem::path> FaultInjectingDrive::HostPath(const DrivePath& path) const {
  return inner_->HostPath(path);
}

int FaultInjectingDrive::HostNameCount(const DrivePath& path) const { return inner_->HostNameCount(path); }

std::filesystem::path FaultInjectingDrive::MountPoint() const { return inner_->MountPoint(); }

}  // namespace klv
