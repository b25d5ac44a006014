/*
 * Brings a text to its path in one of four ways, settled at Open: compared with a file already
 * there, held in memory, written through an unnamed file, or, in a dry run that finds nothing to
 * compare, simply accepted. Held text can change course later, when it outgrows a block or is
 * finished. Once compare_ is set, Line, Finish and Discard go to it and nothing is written. Open
 * comes first, then the lines, then Finish or Discard; a step that returns false leaves its reason
 * in failure_.
 */
#include "cli/output_dir_sink.h"

#include <algorithm>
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

// Closing the handle makes the verdict last: Line and Finish answer through here again when they
// find no handle. A failed read ends here too, so it is told as a file in the way.
bool CompareSink::Differs() {
  Close();
  failure_ = JobOutcome::Refused(path_, DosError::kFileExists);
  return false;
}

void CompareSink::Close() {
  if (handle_) files_.Close(*handle_);
  handle_.reset();
}

bool CompareSink::Refill() {
  if (ended_ || !handle_) return false;
  constexpr std::size_t kBlock = 64 * 1024;
  buffer_.resize(kBlock);
  std::size_t got = 0;
  if (files_.Read(*handle_, buffer_.data(), buffer_.size(), got) != DosError::kNone) {
    // Refill returns false at the end and on a failed read alike; readFailed_ is what lets Finish
    // tell them apart.
    readFailed_ = ended_ = true;
    filled_ = next_ = 0;
    return false;
  }
  // A short block is taken as the last. A file of exactly 128 KiB fills two blocks, and a third
  // read that gets 0 bytes finds its end.
  ended_ = got < buffer_.size();
  next_ = 0;
  filled_ = got;
  return got > 0;
}

bool CompareSink::Line(std::string_view text) {
  if (!handle_) return Differs();
  while (!text.empty()) {
    if (next_ == filled_ && !Refill()) return Differs();
    // A line may cross blocks: with 10 bytes left in the buffer and 25 in the text, 10 are
    // compared, the next block is read, and the other 15 follow.
    const std::size_t n = std::min(text.size(), filled_ - next_);
    if (std::memcmp(buffer_.data() + next_, text.data(), n) != 0) return Differs();
    next_ += n;
    text.remove_prefix(n);
  }
  return true;
}

bool CompareSink::Finish() {
  if (!handle_) return Differs();
  // Bytes left in the buffer or in a further block mean the file is longer than the text.
  // readFailed_ is asked last because this very Refill may set it. An empty file matches a text
  // without lines.
  const bool ended = next_ == filled_ && !Refill() && !readFailed_;
  Close();
  return ended || Differs();
}

// out_ is built from the member path_, as the parameter has been moved from by then; path_ must
// stay declared before out_.
OutputDirSink::OutputDirSink(JobOutputFiles& files, std::string path, std::string model, JobSourceFiles* existing,
                             bool dryRun)
    : files_(files), path_(std::move(path)), model_(std::move(model)), existing_(existing), dryRun_(dryRun),
      out_(files, path_) {}

bool OutputDirSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool OutputDirSink::StartComparing() {
  if (existing_ == nullptr) return Failed(JobOutcome::Refused(path_, DosError::kFileExists));
  compare_.emplace(*existing_, path_);
  return compare_->Open() || Failed(compare_->Failure());
}

bool OutputDirSink::Open() {
  if (dryRun_) {
    // Nothing is made: a directory missing on the way is made by the run itself.
    if (existing_ == nullptr || !files_.Exists(path_)) return true;
    return StartComparing();
  }
  DirectoryFailure failure;
  if (!files_.MakeDirectoriesFor(path_, failure)) {
    JobOutcome refused = JobOutcome::Refused(failure.path, DosError::kPathNotFound);
    refused.reason = failure.reason;
    return Failed(std::move(refused));
  }
  // Whether a file is there is not asked yet: StopHolding or WriteHeld finds out when the text is
  // placed.
  if (files_.InDirectoryMadeNow(path_)) {
    holding_ = true;
    return true;
  }
  if (files_.Exists(path_)) return StartComparing();
  const DosError e = out_.Create(model_);
  return e == DosError::kNone || Failed(JobOutcome::Refused(path_, e));
}

bool OutputDirSink::StopHolding() {
  holding_ = false;
  if (files_.Exists(path_)) {
    if (!StartComparing()) return false;
    // The held bytes leave out_ before they are compared, so that none stay pending for a file
    // that will not be written.
    const std::string held = std::move(out_.Pending());
    out_.Pending().clear();
    return compare_->Line(held) || Failed(compare_->Failure());
  }
  const DosError e = out_.Create(model_);
  if (e != DosError::kNone) return Failed(JobOutcome::Refused(path_, e));
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool OutputDirSink::WriteHeld() {
  holding_ = false;
  NewFileStep failedAt = NewFileStep::kMake;
  const DosError e = files_.WriteNewFile(path_, model_, out_.Pending(), failedAt);
  if (e == DosError::kNone) {
    out_.Pending().clear();
    return true;
  }
  // A file appeared at the path since Open. The whole text is in hand, so it is compared and
  // finished in one go, and the same bytes count as up to date.
  if (e == DosError::kFileExists && failedAt == NewFileStep::kMake) {
    if (!StartComparing()) return false;
    const std::string held = std::move(out_.Pending());
    out_.Pending().clear();
    if (!compare_->Line(held) || !compare_->Finish()) return Failed(compare_->Failure());
    upToDate_ = true;
    return true;
  }
  out_.Pending().clear();
  switch (failedAt) {
    case NewFileStep::kMake: return Failed(JobOutcome::Refused(path_, e));
    case NewFileStep::kWrite: return Failed(JobOutcome::IoError(e, JobStep::kOutputWrite, path_));
    case NewFileStep::kClose: break;
  }
  return Failed(JobOutcome::IoError(e, JobStep::kOutputClose, path_));
}

bool OutputDirSink::Line(std::string_view text) {
  if (compare_) return compare_->Line(text) || Failed(compare_->Failure());
  if (dryRun_) return true;
  if (holding_) {
    out_.Pending().append(text);
    // Reaching kBlockSize exactly already ends the holding; one byte less still waits for
    // WriteHeld.
    return out_.Pending().size() < OutputFile::kBlockSize || StopHolding();
  }
  return out_.Append(text) || Failed(out_.Failure());
}

bool OutputDirSink::Discard() {
  if (compare_) return compare_->Discard();
  if (dryRun_) return true;
  holding_ = false;
  return out_.Discard() || Failed(out_.Failure());
}

bool OutputDirSink::Finish() {
  if (compare_) {
    if (!compare_->Finish()) return Failed(compare_->Failure());
    upToDate_ = true;
    return true;
  }
  if (dryRun_) return true;
  if (holding_) return WriteHeld();
  if (out_.Publish()) return true;
  const JobOutcome failure = out_.Failure();
  // A failure before the naming step passes as it is; one at naming is told again with path_, as a
  // refusal if the name is taken and as a rename error otherwise.
  if (failure.step != JobStep::kOutputName) return Failed(failure);
  if (failure.error == DosError::kFileExists) return Failed(JobOutcome::Refused(path_, failure.error));
  return Failed(JobOutcome::IoError(failure.error, JobStep::kRenameText, path_));
}

}  // namespace klv
