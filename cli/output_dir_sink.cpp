#include "cli/output_dir_sink.h"

#include <cstring>

namespace klv {

bool CompareSink::Open() {
  FileHandle handle{};
  if (const DosError e = files_.OpenRead(path_, handle); e != DosError::kNone) {
    failure_ = JobOutcome::Refused(path_, e);
    failure_.reason = files_.LastErrorText();
    return false;
  }
  handle_ = handle;
  return true;
}

bool CompareSink::Differs() {
  Close();
  failure_ = JobOutcome::Refused(path_, DosError::kFileExists);
  return false;
}

void CompareSink::Close() {
  if (handle_) files_.Close(*handle_);
  handle_.reset();
}

bool CompareSink::Line(std::string_view text) {
  if (!handle_) return Differs();
  buffer_.resize(text.size());
  std::size_t got = 0;
  if (files_.Read(*handle_, buffer_.data(), text.size(), got) != DosError::kNone || got != text.size()) return Differs();
  return std::memcmp(buffer_.data(), text.data(), text.size()) == 0 || Differs();
}

bool CompareSink::Finish() {
  if (!handle_) return Differs();
  std::uint8_t more = 0;
  std::size_t got = 0;
  const bool ended = files_.Read(*handle_, &more, 1, got) == DosError::kNone && got == 0;
  Close();
  return ended || Differs();
}

OutputDirSink::OutputDirSink(JobOutputFiles& files, std::string path, std::string model, JobSourceFiles* existing,
                             bool dryRun)
    : files_(files), path_(std::move(path)), model_(std::move(model)), existing_(existing), dryRun_(dryRun),
      out_(files, path_) {}

bool OutputDirSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool OutputDirSink::Open() {
  if (dryRun_) {
    // Nothing is made: a directory missing on the way is made by the run itself.
    if (existing_ == nullptr || !files_.Exists(path_)) return true;
    compare_.emplace(*existing_, path_);
    return compare_->Open() || Failed(compare_->Failure());
  }
  DirectoryFailure failure;
  if (!files_.MakeDirectoriesFor(path_, failure)) {
    JobOutcome refused = JobOutcome::Refused(failure.path, DosError::kPathNotFound);
    refused.reason = failure.reason;
    return Failed(std::move(refused));
  }
  if (files_.Exists(path_)) {
    if (existing_ == nullptr) return Failed(JobOutcome::Refused(path_, DosError::kFileExists));
    compare_.emplace(*existing_, path_);
    return compare_->Open() || Failed(compare_->Failure());
  }
  const DosError e = out_.Create(model_);
  return e == DosError::kNone || Failed(JobOutcome::Refused(path_, e));
}

bool OutputDirSink::Line(std::string_view text) {
  if (compare_) return compare_->Line(text) || Failed(compare_->Failure());
  if (dryRun_) return true;
  return out_.Append(text) || Failed(out_.Failure());
}

bool OutputDirSink::Discard() {
  if (compare_) return compare_->Discard();
  if (dryRun_) return true;
  return out_.Discard() || Failed(out_.Failure());
}

bool OutputDirSink::Finish() {
  if (compare_) {
    if (!compare_->Finish()) return Failed(compare_->Failure());
    upToDate_ = true;
    return true;
  }
  if (dryRun_) return true;
  if (out_.Publish()) return true;
  const JobOutcome failure = out_.Failure();
  if (failure.step != JobStep::kOutputName) return Failed(failure);
  if (failure.error == DosError::kFileExists) return Failed(JobOutcome::Refused(path_, failure.error));
  return Failed(JobOutcome::IoError(failure.error, JobStep::kRenameText, path_));
}

}  // namespace klv
