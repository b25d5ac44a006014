#include "convert/restore_sink.h"

#include <cstdint>

#include "convert/line_decoder.h"

namespace klv {

bool IsLeftAsBackup(JobSourceFiles& source, JobOutputFiles& output, std::string_view programPath,
                    std::string_view backupPath, bool unprotect) {
  if (output.Exists(programPath)) return false;
  FileHandle handle = -1;
  if (source.OpenRead(backupPath, handle) != DosError::kNone) return false;
  std::uint8_t first = 0;
  std::size_t got = 0;
  const bool read = source.Read(handle, &first, 1, got) == DosError::kNone && got == 1;
  source.Close(handle);
  if (!read) return false;
  const SourceKind kind = ClassifySource(first);
  return kind == SourceKind::kTokenized || (unprotect && kind == SourceKind::kProtected);
}

RestoreSink::RestoreSink(JobOutputFiles& files, std::string programPath, std::string backupPath)
    : files_(files), programPath_(std::move(programPath)), backupPath_(std::move(backupPath)),
      out_(files, programPath_) {}

bool RestoreSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool RestoreSink::Open() {
  if (files_.Exists(programPath_)) return Failed(JobOutcome::Refused(programPath_, DosError::kFileExists));
  const DosError e = out_.Create(backupPath_);
  return e == DosError::kNone || Failed(JobOutcome::Refused(programPath_, e));
}

// A program that came back meanwhile keeps its name: the text is refused.
bool RestoreSink::Finish() {
  if (out_.Publish()) return true;
  JobOutcome failure = out_.Failure();
  if (failure.step != JobStep::kOutputName) return Failed(std::move(failure));
  if (failure.error == DosError::kFileExists) return Failed(JobOutcome::Refused(programPath_, failure.error));
  failure.step = JobStep::kRenameText;
  return Failed(std::move(failure));
}

}  // namespace klv
