#include "cli/output_dir_sink.h"

namespace klv {

OutputDirSink::OutputDirSink(JobOutputFiles& files, std::string path, std::string model)
    : files_(files), path_(std::move(path)), model_(std::move(model)), out_(files, path_) {}

bool OutputDirSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool OutputDirSink::Open() {
  DirectoryFailure failure;
  if (!files_.MakeDirectoriesFor(path_, failure)) {
    JobOutcome refused = JobOutcome::Refused(failure.path, DosError::kPathNotFound);
    refused.reason = failure.reason;
    return Failed(std::move(refused));
  }
  if (files_.Exists(path_)) return Failed(JobOutcome::Refused(path_, DosError::kFileExists));
  const DosError e = out_.Create(model_);
  return e == DosError::kNone || Failed(JobOutcome::Refused(path_, e));
}

bool OutputDirSink::Finish() {
  if (out_.Publish()) return true;
  const JobOutcome failure = out_.Failure();
  if (failure.step != JobStep::kOutputName) return Failed(failure);
  if (failure.error == DosError::kFileExists) return Failed(JobOutcome::Refused(path_, failure.error));
  return Failed(JobOutcome::IoError(failure.error, JobStep::kRenameText, path_));
}

}  // namespace klv
