/*
 * Collected text goes through Flush to an unnamed file, which Publish names and closes. open_
 * records whether handle_ still needs closing, and write or naming errors pass through Fail, which
 * drops the file before recording the reason.
 */
#include "convert/output_file.h"

namespace klv {

OutputFile::~OutputFile() {
  if (open_) files_.Close(handle_);
}

DosError OutputFile::Create(std::string_view model) {
  const DosError e = files_.CreateUnnamed(path_, model, handle_);
  open_ = e == DosError::kNone;
  return e;
}

bool OutputFile::Flush() {
  if (pending_.empty()) return true;
  std::size_t put = 0;
  const DosError e = files_.Write(handle_, pending_.data(), pending_.size(), put);
  if (e != DosError::kNone) return Fail(e, JobStep::kOutputWrite);
  // A write can report no error yet take fewer bytes, which would leave the file cut short.
  if (put < pending_.size()) return Fail(DosError::kShortWrite, JobStep::kOutputWrite);
  pending_.clear();
  return true;
}

bool OutputFile::Publish() {
  if (!open_) return true;
  if (!Flush()) return false;
  if (const DosError e = files_.Publish(handle_); e != DosError::kNone) return Fail(e, JobStep::kOutputName);
  // Cleared before the close, so that after a failed close the destructor does not close the same
  // handle again.
  open_ = false;
  if (const DosError e = files_.Close(handle_); e != DosError::kNone) {
    // Named but not known to be whole: it goes again.
    files_.Erase(path_);
    failure_ = JobOutcome::IoError(e, JobStep::kOutputClose, path_);
    return false;
  }
  return true;
}

bool OutputFile::Discard() {
  if (open_) files_.Close(handle_);
  open_ = false;
  pending_.clear();
  return true;
}

bool OutputFile::Fail(DosError error, JobStep step) {
  Discard();
  failure_ = JobOutcome::IoError(error, step, path_);
  return false;
}

}  // namespace klv
