#pragma once
// The print file both key P and the listings lay out: the printer's set-up
// codes, the lines in pages, the reset codes, and the file named only once
// it is complete. What becomes of it then is the sink's own Finish.

#include <string>
#include <string_view>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "convert/output_file.h"
#include "print/page_formatter.h"
#include "print/print_file_writer.h"
#include "print/settings_record.h"

namespace klv {

class PrintFileSink : public LineSink {
 public:
  PrintFileSink(const PrintFileSink&) = delete;
  PrintFileSink& operator=(const PrintFileSink&) = delete;

  bool Open() override;
  bool TakesPlainText() const override { return true; }
  bool Line(std::string_view text) override;
  bool Discard() override { return out_.Discard() || Failed(out_.Failure()); }
  JobOutcome Failure() const override { return failure_; }

  // The print file's name (published there after a FinishFile that succeeded).
  const std::string& Path() const { return out_.Path(); }

 protected:
  PrintFileSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings, PageStamp stamp);
  ~PrintFileSink() override = default;

  // The file complete and published under Path(); false when it failed, with the reason in Failure().
  bool FinishFile();
  JobOutputFiles& Files() const { return files_; }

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
