#pragma once
// A conversion killed between its two renames leaves the program only under
// its backup name (NAME.KLV, and no NAME.BAS). The next conversion of that
// program makes its text again from the backup, under the program's name,
// never over a file, and leaves the backup as it is.

#include <string>
#include <string_view>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "convert/output_file.h"

namespace klv {

// Whether nothing answers to programPath while backupPath holds a tokenized
// program (a protected one too when it is to be unprotected).
bool IsLeftAsBackup(JobSourceFiles& source, JobOutputFiles& output, std::string_view programPath,
                    std::string_view backupPath, bool unprotect);

class RestoreSink final : public LineSink {
 public:
  // The text goes to programPath with the mode, owner and group of the backup.
  RestoreSink(JobOutputFiles& files, std::string programPath, std::string backupPath);

  bool Open() override;
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override { return out_.Append(text) || Failed(out_.Failure()); }
  bool Finish() override;
  bool Discard() override { return out_.Discard(); }
  JobOutcome Failure() const override { return failure_; }

 private:
  bool Failed(JobOutcome failure);

  JobOutputFiles& files_;
  std::string programPath_;
  std::string backupPath_;
  OutputFile out_;
  JobOutcome failure_;
};

}  // namespace klv
