#include "print/print_file_sink.h"

namespace klv {

PrintFileSink::PrintFileSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings,
                             PageStamp stamp)
    : files_(files), out_(files, std::move(outputPath)), settings_(settings), printFile_(out_.Pending()),
      pages_(settings, std::move(stamp), printFile_) {}

bool PrintFileSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool PrintFileSink::Open() {
  // The name was free when it was made, but a file may have taken it since
  // (or every name was taken): refused now, not a failed naming at the end.
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  if (e != DosError::kNone) return Failed(JobOutcome::Refused(out_.Path(), e));
  // The printer's codes open the file; they stay in memory until the first block is written.
  return out_.Append(settings_.setPrinterCodes.View()) || Failed(out_.Failure());
}

bool PrintFileSink::Line(std::string_view text) {
  pages_.FormatPrintLine(text);
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool PrintFileSink::FinishFile() {
  pages_.EndJob();
  if (!out_.Append(settings_.resetPrinterCodes.View()) || !out_.Publish()) return Failed(out_.Failure());
  return true;
}

}  // namespace klv
