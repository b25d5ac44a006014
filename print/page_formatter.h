#pragma once
// Lays the text lines of a print job out into pages: a form feed and a
// three-line header at each page, the left margin, and long lines wrapped
// at the text width. One formatter serves one job; the bytes go to a string
// the print job provides.

#include <cstdint>
#include <string>
#include <string_view>

#include "print/settings_record.h"

namespace klv {

// The date and time every page header of one job carries: the status
// panel's texts when the key that started the job was read.
struct PageStamp {
  std::string longDate;  // "September 24, 1997 - Wednesday"
  std::string time;      // " 9:05:07"
};

class PageFormatter {
 public:
  // BeginPrintJob: with SuppressFormFeed the first page has no header,
  // otherwise the very first line starts page 1.
  PageFormatter(const SettingsRecord& settings, PageStamp stamp);

  // Appends to out the bytes that print one line. The line carries its own
  // line end (CR LF), which counts in its width; pieces cut off a long line
  // end with a lone LF. The line may be of any length.
  void FormatPrintLine(std::string_view line, std::string& out);

  std::int16_t LineCount() const { return lineCount_; }
  std::int16_t PageNumber() const { return pageNumber_; }

 private:
  std::int16_t pageWidth_;
  std::int16_t linesPerPage_;
  std::int16_t leftMargin_;
  PageStamp stamp_;
  std::int16_t lineCount_;
  std::int16_t pageNumber_ = 0;
};

}  // namespace klv
