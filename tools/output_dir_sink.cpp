#include "tools/output_dir_sink.h"

#include <filesystem>
#include <system_error>

namespace klv {

OutputDirSink::OutputDirSink(JobFiles& files, std::string path, std::string model)
    : files_(files), path_(std::move(path)), model_(std::move(model)), out_(files, path_) {}

bool OutputDirSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool OutputDirSink::Open() {
  if (files_.Exists(path_)) return Failed(JobOutcome::Refused(path_, DosError::kFileExists));
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, error);
  if (error) {
    JobOutcome refused = JobOutcome::Refused(dir.string(), DosError::kPathNotFound);
    refused.reason = error.message();
    return Failed(std::move(refused));
  }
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
