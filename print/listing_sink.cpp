#include "print/listing_sink.h"

namespace klv {

ListingSink::ListingSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings,
                         PageStamp stamp)
    : files_(files), out_(files, std::move(outputPath)), settings_(settings), printFile_(out_.Pending()),
      pages_(settings, std::move(stamp), printFile_) {}

ListingSink::~ListingSink() {
  if (published_) files_.Erase(out_.Path());
}

bool ListingSink::Failed(JobOutcome failure) {
  failure_ = std::move(failure);
  return false;
}

bool ListingSink::Open() {
  if (files_.Exists(out_.Path())) return Failed(JobOutcome::Refused(out_.Path(), DosError::kFileExists));
  const DosError e = out_.Create();
  if (e != DosError::kNone) return Failed(JobOutcome::Refused(out_.Path(), e));
  return out_.Append(settings_.setPrinterCodes.View()) || Failed(out_.Failure());
}

bool ListingSink::Line(std::string_view text) {
  pages_.FormatPrintLine(text);
  return out_.FlushIfFull() || Failed(out_.Failure());
}

bool ListingSink::Finish() {
  pages_.EndJob();
  if (!out_.Append(settings_.resetPrinterCodes.View()) || !out_.Publish()) return Failed(out_.Failure());
  published_ = true;
  return true;
}

}  // namespace klv
