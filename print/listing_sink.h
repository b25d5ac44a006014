#pragma once
// A print file for a listing that no spooler takes: laid out as key P lays
// it out (set-up codes, pages, reset codes), published beside the program,
// read back by whoever turns it into pages, and removed when this ends.

#include <string>

#include "convert/job_files.h"
#include "convert/line_sink.h"
#include "print/print_file_output.h"
#include "print/settings_record.h"

namespace klv {

class ListingSink final : public LineSink {
 public:
  ListingSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings, PageStamp stamp);
  // The print file is KLV's own scratch: it goes however the command ends.
  ~ListingSink() override;
  ListingSink(const ListingSink&) = delete;
  ListingSink& operator=(const ListingSink&) = delete;

  bool Open() override { return file_.Open(); }
  bool TakesPlainText() const override { return true; }
  bool Line(std::string_view text) override { return file_.Line(text); }
  bool Finish() override;
  bool Discard() override { return file_.Discard(); }
  JobOutcome Failure() const override { return file_.Failure(); }

  // The finished print file's name (after a Finish that succeeded).
  const std::string& Path() const { return file_.Path(); }

 private:
  JobOutputFiles& files_;
  PrintFileOutput file_;
  bool published_ = false;
};

}  // namespace klv
