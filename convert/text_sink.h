#pragma once
// Converting: the lines become an unnamed text beside the program; once it
// is complete the program takes the backup name and the text the program's
// name, with the program's mode, owner and group. Nothing is ever
// overwritten, no partial text is ever seen, and a failure or an
// interruption leaves the directory as it was before the job.

#include <string>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "convert/output_file.h"

namespace klv {

// The names beside a program: its text, which must not be in the way (and
// names the text in the messages), and its backup.
struct SidePaths {
  std::string text;
  std::string backup;
  // Where the text really goes, when that is not text (klv-convert's text takes the program's
  // name): its failures are reported under this name then.
  std::string textGoesTo = {};
};

// The names beside a program, for each kind of file service. On the DOS drives: the expanded
// NAME.TXT and NAME.KLV in the program's directory (upper case, as DOS keeps names).
SidePaths DosSidePaths(const DosDrives& drives, std::string_view sourcePath);
// On the host (klv-convert): NAME.TXT and NAME.KLV, in lower case when the file's extension (or,
// without one, its name) is written in lower case, since host names keep their case. The text
// goes to path itself.
SidePaths SideNamesOf(const std::string& path);

class TextSink final : public LineSink {
 public:
  TextSink(JobOutputFiles& files, std::string sourcePath, SidePaths sides);

  bool Open() override;
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override { return out_.Append(text) || TextFailed(); }
  bool Lines(std::string_view text, std::span<const std::uint32_t>) override { return Line(text); }
  bool Finish() override;
  bool Discard() override { return out_.Discard(); }
  JobOutcome Failure() const override { return failure_; }

 private:
  bool Failed(JobOutcome failure);
  // The text's failure, under the text's own name in the messages.
  bool TextFailed();

  JobOutputFiles& files_;
  std::string sourcePath_;
  std::string textPath_;
  std::string backupPath_;
  std::string textShown_;
  OutputFile out_;
  JobOutcome failure_;
};

}  // namespace klv
