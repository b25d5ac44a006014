#include "print/print_sink.h"

#include "print/spooler_client.h"

namespace klv {

PrintSink::PrintSink(JobFiles& files, std::string outputPath, SettingsRecord& settings, PageStamp stamp)
    : files_(files), out_(files, std::move(outputPath)), settings_(settings), pages_(settings, std::move(stamp)) {}

bool PrintSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool PrintSink::Open() {
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  return e == DosError::kNone || Failed(JobOutcome::Refused(out_.Path(), e));
}

bool PrintSink::Begin() {
  return out_.Append(settings_.SetPrinterCodes.View()) || Failed(out_.Failure());
}

bool PrintSink::Line(std::string_view text) {
  pages_.FormatPrintLine(text, out_.Pending());
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool PrintSink::Finish() {
  if (!out_.Append(settings_.ResetPrinterCodes.View()) || !out_.Publish()) return Failed(out_.Failure());
  SubmitPrintFile(out_.Path(), settings_);
  return true;
}

}  // namespace klv
