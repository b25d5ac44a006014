#include "convert/text_sink.h"

#include <initializer_list>

#include "platform/drives/dos_names.h"

namespace klv {

SidePaths DosSidePaths(const DosDrives& drives, std::string_view sourcePath) {
  const DosPathParts parts = SplitDosPath(sourcePath);
  return {drives.ExpandPath(parts.dir + parts.name + ".txt"), drives.ExpandPath(parts.dir + parts.name + ".KLV")};
}

SidePaths SideNamesOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();
  const std::string_view caseSample =
      dot < path.size() ? std::string_view(path).substr(dot + 1) : std::string_view(path).substr(nameStart);
  bool lower = false;
  bool upper = false;
  for (const char c : caseSample) {
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  const bool lowerCase = lower && !upper;
  const std::string stem = path.substr(0, dot);
  return {stem + (lowerCase ? ".txt" : ".TXT"), stem + (lowerCase ? ".klv" : ".KLV"), path};
}

TextSink::TextSink(JobOutputFiles& files, std::string sourcePath, SidePaths sides)
    : files_(files), sourcePath_(std::move(sourcePath)), textPath_(std::move(sides.text)),
      backupPath_(std::move(sides.backup)),
      textShown_(sides.textGoesTo.empty() ? textPath_ : std::move(sides.textGoesTo)), out_(files, sourcePath_) {}

bool TextSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool TextSink::TextFailed() {
  JobOutcome failure = out_.Failure();
  if (failure.step == JobStep::kOutputName) failure.step = JobStep::kRenameText;
  failure.path = textShown_;
  return Failed(std::move(failure));
}

bool TextSink::Open() {
  // A file at the text or backup name is never overwritten: the first one
  // in the way is named.
  for (const std::string* path : {&textPath_, &backupPath_}) {
    if (files_.Exists(*path)) return Failed(JobOutcome::Refused(*path, DosError::kFileExists));
  }
  const DosError e = out_.Create(sourcePath_);
  return e == DosError::kNone || Failed(JobOutcome::Refused(textShown_, e));
}

// The program is renamed only once its text is complete, and a failure to
// name the text gives the program its name back: the directory is then as
// it was before the job.
bool TextSink::Finish() {
  if (!out_.Flush()) return TextFailed();
  const DosError toBackup = files_.Rename(sourcePath_, backupPath_);
  if (toBackup != DosError::kNone) {
    out_.Discard();
    // Another conversion of the program finished first: the backup is its.
    if (toBackup == DosError::kFileExists) return Failed(JobOutcome::Refused(backupPath_, toBackup));
    // No program to rename: another run has just moved it away.
    const std::string& cause = toBackup == DosError::kFileNotFound ? sourcePath_ : backupPath_;
    return Failed(JobOutcome::IoError(toBackup, JobStep::kRenameToBackup, cause));
  }
  if (!out_.Publish()) {
    files_.Rename(backupPath_, sourcePath_);
    return TextFailed();
  }
  return true;
}

}  // namespace klv
