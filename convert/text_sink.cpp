#include "convert/text_sink.h"

#include <initializer_list>

#include "platform/dos_names.h"

namespace klv {

SidePaths DosSidePaths(const DosDrives& drives, std::string_view sourcePath) {
  const DosPathParts parts = SplitDosPath(sourcePath);
  return {drives.ExpandPath(parts.dir + parts.name + ".txt"), drives.ExpandPath(parts.dir + parts.name + ".KLV")};
}

TextSink::TextSink(JobFiles& files, std::string sourcePath, SidePaths sides)
    : files_(files), sourcePath_(std::move(sourcePath)), backupPath_(std::move(sides.backup)),
      out_(files, std::move(sides.text)) {}

bool TextSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool TextSink::Open() {
  // A file at the text or backup name is never overwritten: the first one
  // in the way is named.
  for (const std::string* path : {&out_.Path(), static_cast<const std::string*>(&backupPath_)}) {
    if (files_.Exists(*path)) return Failed(JobOutcome::Refused(*path, DosError::kFileExists));
  }
  const DosError e = out_.Create();
  return e == DosError::kNone || Failed(JobOutcome::Refused(out_.Path(), e));
}

// The program is renamed only once its text is complete and closed, and a
// failed rename puts everything back as it was before the job (the program
// under its own name, no text beside it).
bool TextSink::Finish() {
  if (!out_.Close()) return Failed(out_.Failure());
  const std::string& text = out_.Path();
  const DosError toBackup = files_.Rename(sourcePath_, backupPath_);
  if (toBackup != DosError::kNone) {
    files_.Erase(text);
    return Failed(JobOutcome::IoError(toBackup, "rename to backup", backupPath_));
  }
  const DosError toSource = files_.Rename(text, sourcePath_);
  if (toSource != DosError::kNone) {
    // Only once the program has its name back is its text given up.
    if (files_.Rename(backupPath_, sourcePath_) == DosError::kNone) files_.Erase(text);
    return Failed(JobOutcome::IoError(toSource, "rename text", text));
  }
  return true;
}

}  // namespace klv
