#pragma once
// A print file for a listing that no spooler takes: laid out as key P lays
// it out (set-up codes, pages, reset codes), published beside the program,
// read back by whoever turns it into pages, and removed when this ends.

#include <string>

#include "convert/job_files.h"
#include "print/print_file_sink.h"
#include "print/settings_record.h"

namespace klv {

class ListingSink final : public PrintFileSink {
 public:
  ListingSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings, PageStamp stamp);
  // The print file is KLV's own scratch: it goes however the command ends.
  ~ListingSink() override;
  ListingSink(const ListingSink&) = delete;
  ListingSink& operator=(const ListingSink&) = delete;

  bool Finish() override;

 private:
  bool published_ = false;
};

}  // namespace klv
