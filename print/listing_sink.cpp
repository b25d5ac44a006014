#include "print/listing_sink.h"

namespace klv {

ListingSink::ListingSink(JobOutputFiles& files, std::string outputPath, const SettingsRecord& settings,
                         PageStamp stamp)
    : files_(files), file_(files, std::move(outputPath), settings, std::move(stamp)) {}

ListingSink::~ListingSink() {
  if (published_) files_.Erase(file_.Path());
}

bool ListingSink::Finish() {
  if (!file_.Finish()) return false;
  published_ = true;
  return true;
}

}  // namespace klv
