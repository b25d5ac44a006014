#pragma once
// Printing: the lines laid out into pages in a print file, between the
// printer's set-up and reset codes, and the file handed to the spooler once
// it is complete and closed.

#include <string>

#include "convert/job_files.h"
#include "print/print_file_sink.h"
#include "print/settings_record.h"
#include "print/spooler_client.h"

namespace klv {

class PrintSink final : public PrintFileSink {
 public:
  // settings: the codes and the page layout, and the pending list that
  // records the file when it is submitted; keep keeps that list on disk.
  // makePdf: the pages a destination that is not raw gets instead of the file.
  PrintSink(JobOutputFiles& files, std::string outputPath, SettingsRecord& settings, PageStamp stamp,
            PendingListKeeper keep, PrintSpooler& spooler, DosDrives& drives, PdfPageMaker makePdf);
  // A print file named but not yet kept in the pending list on disk (the
  // program ended in between, by the break key or a fatal error) is
  // removed: nothing else ever would. Before its name it is gone anyway.
  ~PrintSink() override;
  PrintSink(const PrintSink&) = delete;
  PrintSink& operator=(const PrintSink&) = delete;

  bool Finish() override;
  // After a finish: the spooler's answer to the submission, for the command
  // to show (kNone when the spooler took the file).
  DosError SpoolerAnswer() const { return answer_; }

 private:
  PrintSpooler& spooler_;
  DosDrives& drives_;
  SettingsRecord& settings_;
  PendingListKeeper keep_;
  PdfPageMaker makePdf_;
  bool namedNotKept_ = false;
  DosError answer_ = DosError::kNone;
};

}  // namespace klv
