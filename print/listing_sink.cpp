/*
 * Finishes the print file through the base class and erases it on destruction, but only if
 * FinishFile had succeeded.
 */
#include "print/listing_sink.h"

namespace klv {

ListingSink::ListingSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings,
                         PageStamp stamp)
    : PrintFileSink(files, std::move(outputPath), settings, std::move(stamp)) {}

ListingSink::~ListingSink() {
  if (published_) Files().Erase(Path());
}

bool ListingSink::Finish() {
  if (!FinishFile()) return false;
  published_ = true;
  return true;
}

}  // namespace klv
