#pragma once
// The print file both key P and the listings lay out: the printer's set-up
// codes, the lines in pages, the reset codes, and the file named only once
// it is complete. What becomes of it then is the sink's own business.

#include <string>
#include <string_view>

#include "convert/job_files.h"
#include "convert/output_file.h"
#include "print/page_formatter.h"
#include "print/print_file_writer.h"
#include "print/settings_record.h"

namespace klv {

class PrintFileOutput {
 public:
  PrintFileOutput(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings, PageStamp stamp);
  PrintFileOutput(const PrintFileOutput&) = delete;
  PrintFileOutput& operator=(const PrintFileOutput&) = delete;

  // Each false when it failed, with the reason in Failure().
  bool Open();
  bool Line(std::string_view text);
  // The file complete and published under Path().
  bool Finish();
  bool Discard() { return out_.Discard() || Failed(out_.Failure()); }
  const JobOutcome& Failure() const { return failure_; }
  const std::string& Path() const { return out_.Path(); }

 private:
  bool Failed(JobOutcome failure);

  JobOutputFiles& files_;
  OutputFile out_;
  const SettingsRecord& settings_;
  PrintFileWriter printFile_;
  PageFormatter pages_;
  JobOutcome failure_;
};

}  // namespace klv
