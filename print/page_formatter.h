#pragma once
// Lays the text lines of a print job out into pages: a form feed and a
// three-line header at each page, the left margin, and long lines wrapped
// at the text width. One formatter serves one job; what it lays out goes as
// page events to a writer, which turns them into bytes or drawings.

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

// One printed line as the formatter laid it out: the blanks of the margin
// are a count, not part of the text.
struct PrintedLine {
  std::string_view text;
  int margin = 0;  // blanks before the text, never below 0
  // A piece cut off a longer line: it has no line end of its own, and the
  // print file ends it with a lone LF. The last piece of a line carries the
  // line's own end (CR LF, as the text arrived).
  bool cut = false;
};

// The page events of one job, in order: PageStart, its HeaderLines, the
// BodyLines, PageEnd; then the next page. With suppressFormFeed the first
// page starts without a form feed and has no header.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  // pageNumber: the number its header shows; 0 for the page before the
  // first header. formFeed: the page is started by a form feed.
  virtual void PageStart(int pageNumber, bool formFeed) = 0;
  // Header lines end with CR LF; their text holds no line end.
  virtual void HeaderLine(const PrintedLine& line) = 0;
  virtual void BodyLine(const PrintedLine& line) = 0;
  virtual void PageEnd(int pageNumber) = 0;
};

class PageFormatter {
 public:
  // BeginPrintJob: with suppressFormFeed the first page has no header,
  // otherwise the very first line starts page 1. The writer outlives the
  // formatter.
  PageFormatter(const SettingsRecord& settings, PageStamp stamp, PageWriter& writer);

  // Lays out one line. The line carries its own line end (CR LF), which
  // counts in its width; the line may be of any length.
  void FormatPrintLine(std::string_view line);
  // Ends the page the last line went on, if any line came.
  void EndJob();

  std::int16_t LineCount() const { return lineCount_; }
  std::int16_t PageNumber() const { return pageNumber_; }

 private:
  void StartPage();

  std::int16_t pageWidth_;
  std::int16_t linesPerPage_;
  std::int16_t leftMargin_;
  PageStamp stamp_;
  PageWriter& writer_;
  std::int16_t lineCount_;
  std::int16_t pageNumber_ = 0;
  bool pageOpen_ = false;
};

}  // namespace klv
