#include "print/print_sink.h"

namespace klv {

PrintSink::PrintSink(JobOutputFiles& files, std::string outputPath, SettingsRecord& settings, PageStamp stamp,
                     PendingListKeeper keep, PrintSpooler& spooler, DosDrives& drives, PdfPageMaker makePdf)
    : files_(files), spooler_(spooler), drives_(drives), out_(files, std::move(outputPath)), settings_(settings),
      printFile_(out_.Pending()),
      pages_(settings, std::move(stamp), printFile_),
      keep_(std::move(keep)),
      makePdf_(std::move(makePdf)) {}

PrintSink::~PrintSink() {
  if (namedNotKept_) files_.Erase(out_.Path());
}

bool PrintSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool PrintSink::Open() {
  // The name was free when it was made, but a file may have taken it since
  // (or every name was taken): refused now, not a failed naming at the end.
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  if (e != DosError::kNone) return Failed(JobOutcome::Refused(out_.Path(), e));
  // The printer's codes open the file; they stay in memory until the first block is written.
  return out_.Append(settings_.setPrinterCodes.View()) || Failed(out_.Failure());
}

bool PrintSink::Line(std::string_view text) {
  pages_.FormatPrintLine(text);
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool PrintSink::Finish() {
  pages_.EndJob();
  if (!out_.Append(settings_.resetPrinterCodes.View()) || !out_.Publish()) return Failed(out_.Failure());
  // Named now: until the pending list on disk names it too, only this sink
  // would ever remove it.
  namedNotKept_ = true;
  answer_ = SubmitPrintFile(spooler_, drives_, out_.Path(), settings_, [this](const SettingsRecord& settings) {
    if (keep_) keep_(settings);
    namedNotKept_ = false;
  }, makePdf_);
  // A file the pending list could not hold is deleted by the submission.
  namedNotKept_ = false;
  return true;
}

}  // namespace klv
