#pragma once
// klv-convert --output-dir: the text goes to its own path under the output directory, and the
// program is never touched. The text is written as an unnamed file beside its place
// (convert/output_file.h) and given its name only when complete, never over an existing file.
// The directories on the way are made through the output side (on the host, without following
// a link below the output root: cli/host_job_files.h); a link in the way is an error that names it.

#include <string>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "convert/output_file.h"

namespace klv {

class OutputDirSink final : public LineSink {
 public:
  // The text takes the mode, owner and group of model (the program), as far as the process may.
  OutputDirSink(JobOutputFiles& files, std::string path, std::string model);

  bool Open() override;
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override { return out_.Append(text) || Failed(out_.Failure()); }
  bool Finish() override;
  bool Discard() override { return out_.Discard() || Failed(out_.Failure()); }
  JobOutcome Failure() const override { return failure_; }

 private:
  bool Failed(JobOutcome failure);

  JobOutputFiles& files_;
  std::string path_;
  std::string model_;
  OutputFile out_;
  JobOutcome failure_;
};

}  // namespace klv
