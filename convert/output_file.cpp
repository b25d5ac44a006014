#include "convert/output_file.h"

namespace klv {

OutputFile::~OutputFile() {
  if (open_) files_.Close(handle_);
}

DosError OutputFile::Create() {
  const DosError e = files_.CreateNew(path_, handle_);
  open_ = e == DosError::kNone;
  return e;
}

bool OutputFile::Flush() {
  if (pending_.empty()) return true;
  std::size_t put = 0;
  const DosError e = files_.Write(handle_, pending_.data(), pending_.size(), put);
  if (e != DosError::kNone) return Fail(e, "output write");
  if (put < pending_.size()) return Fail(DosError::kShortWrite, "output write");
  pending_.clear();
  return true;
}

bool OutputFile::Close() {
  if (!open_) return true;
  if (!Flush()) return false;
  open_ = false;
  const DosError e = files_.Close(handle_);
  if (e != DosError::kNone) {
    files_.Erase(path_);
    failure_ = JobOutcome::IoError(e, "output close", path_);
    return false;
  }
  return true;
}

bool OutputFile::Discard() {
  if (open_) files_.Close(handle_);
  open_ = false;
  pending_.clear();
  const DosError e = files_.Erase(path_);
  if (e == DosError::kNone) return true;
  failure_ = JobOutcome::IoError(e, "output erase", path_);
  return false;
}

bool OutputFile::Fail(DosError error, std::string_view step) {
  if (open_) files_.Close(handle_);
  open_ = false;
  pending_.clear();
  files_.Erase(path_);
  failure_ = JobOutcome::IoError(error, step, path_);
  return false;
}

}  // namespace klv
