#include "tools/output_dir_sink.h"

#include <filesystem>
#include <system_error>

namespace klv {

std::string TemporaryTextPath(const std::string& path) {
  const std::filesystem::path p(path);
  return (p.parent_path() / ("." + p.filename().string() + ".klv-part")).string();
}

OutputDirSink::OutputDirSink(JobFiles& files, std::string path)
    : files_(files), path_(std::move(path)), out_(files, TemporaryTextPath(path_)) {}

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
    directoryError_ = error.message();
    return Failed(JobOutcome::Refused(dir.string(), DosError::kPathNotFound));
  }
  // A temporary text of an earlier run that was killed is cleared first.
  if (files_.Exists(out_.Path())) files_.Erase(out_.Path());
  const DosError e = out_.Create();
  return e == DosError::kNone || Failed(JobOutcome::Refused(out_.Path(), e));
}

bool OutputDirSink::Finish() {
  if (!out_.Close()) return Failed(out_.Failure());
  const DosError e = files_.Rename(out_.Path(), path_);
  if (e == DosError::kNone) return true;
  files_.Erase(out_.Path());
  if (e == DosError::kFileExists) return Failed(JobOutcome::Refused(path_, e));
  return Failed(JobOutcome::IoError(e, "rename text", path_));
}

}  // namespace klv
