#include "print/print_sink.h"

namespace klv {

PrintSink::PrintSink(JobFiles& files, std::string outputPath, SettingsRecord& settings, PageStamp stamp,
                     PendingListKeeper keep)
    : files_(files), out_(files, std::move(outputPath)), settings_(settings), pages_(settings, std::move(stamp)),
      keep_(std::move(keep)) {}

PrintSink::~PrintSink() {
  if (owned_) out_.Discard();
}

bool PrintSink::Failed(JobOutcome failure) {
  // The output file removes itself on a failure.
  owned_ = false;
  failure_ = std::move(failure);
  return false;
}

bool PrintSink::Open() {
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  owned_ = e == DosError::kNone;
  return owned_ || Failed(JobOutcome::Refused(out_.Path(), e));
}

bool PrintSink::Begin() {
  return out_.Append(settings_.SetPrinterCodes.View()) || Failed(out_.Failure());
}

bool PrintSink::Line(std::string_view text) {
  pages_.FormatPrintLine(text, out_.Pending());
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool PrintSink::Finish() {
  if (!out_.Append(settings_.ResetPrinterCodes.View()) || !out_.Close()) return Failed(out_.Failure());
  // Once the pending list on disk names the file, a later run deletes it.
  SubmitPrintFile(out_.Path(), settings_, [this](const SettingsRecord& settings) {
    if (keep_) keep_(settings);
    owned_ = false;
  });
  // A file the pending list could not hold is deleted by the submission.
  owned_ = false;
  return true;
}

bool PrintSink::Discard() {
  owned_ = false;
  return out_.Discard() || Failed(out_.Failure());
}

}  // namespace klv
