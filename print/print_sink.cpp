#include "print/print_sink.h"

namespace klv {

PrintSink::PrintSink(JobOutputFiles& files, std::string outputPath, SettingsRecord& settings, PageStamp stamp,
                     PendingListKeeper keep, PrintSpooler& spooler, DosDrives& drives, PdfPageMaker makePdf)
    : PrintFileSink(files, std::move(outputPath), settings, std::move(stamp)),
      spooler_(spooler), drives_(drives), settings_(settings),
      keep_(std::move(keep)),
      makePdf_(std::move(makePdf)) {}

PrintSink::~PrintSink() {
  if (namedNotKept_) Files().Erase(Path());
}

bool PrintSink::Finish() {
  if (!FinishFile()) return false;
  // Named now: until the pending list on disk names it too, only this sink
  // would ever remove it.
  namedNotKept_ = true;
  answer_ = SubmitPrintFile(spooler_, drives_, Path(), settings_, [this](const SettingsRecord& settings) {
    if (keep_) keep_(settings);
    namedNotKept_ = false;
  }, makePdf_);
  // A file the pending list could not hold is deleted by the submission.
  namedNotKept_ = false;
  return true;
}

}  // namespace klv
