#include "print/page_formatter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>


namespace klv {

namespace {

constexpr char kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";
// The header's first and third lines are this wide whatever the page width.
constexpr std::size_t kHeaderBlanks = 72;
constexpr std::int16_t kNoPageYet = 99;

// A margin below 0 puts no blanks.
std::string MarginBlanks(int leftMargin) { return std::string(static_cast<std::size_t>(std::max(leftMargin, 0)), ' '); }

std::string RightAligned(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string PageHeader(int leftMargin, std::string_view longDate, std::string_view time, int pageNumber) {
  std::string header;
  header += kFormFeed;
  header.append(kHeaderBlanks, ' ');
  header += kLineEnd;
  header += MarginBlanks(leftMargin);
  header += "KLV formated on ";
  header += longDate;
  header += " at ";
  header += time;
  header += "           Page :";
  header += RightAligned(pageNumber, 4);
  header += kLineEnd;
  header.append(kHeaderBlanks, ' ');
  header += kLineEnd;
  return header;
}

// Lines are never cut, so one can wrap into more pieces than the counter
// holds: it stops at its top instead of wrapping round below the page break.
void CountLine(std::int16_t& lineCount) {
  if (lineCount < std::numeric_limits<std::int16_t>::max()) ++lineCount;
}

}  // namespace

PageFormatter::PageFormatter(const SettingsRecord& settings, PageStamp stamp)
    : pageWidth_(settings.PageWidth), linesPerPage_(settings.LinesPerPage), leftMargin_(settings.LeftMargin),
      stamp_(std::move(stamp)), lineCount_(settings.SuppressFormFeed ? 0 : kNoPageYet) {}

void PageFormatter::FormatPrintLine(std::string_view line, std::string& out) {
  const int margin = leftMargin_;
  if (lineCount_ + 1 > linesPerPage_) {
    pageNumber_ = static_cast<std::int16_t>(pageNumber_ + 1);
    out += PageHeader(margin, stamp_.longDate, stamp_.time, pageNumber_);
    lineCount_ = 3;
  }
  // A width of 0 or less could never shorten the line: take 1 instead.
  const std::size_t width = static_cast<std::size_t>(std::max(pageWidth_ - margin, 1));
  const std::string blanks = MarginBlanks(margin);
  while (line.size() > width) {
    out += blanks;
    out += line.substr(0, width);
    out += '\n';
    line.remove_prefix(width);
    CountLine(lineCount_);
  }
  out += blanks;
  out += line;
  CountLine(lineCount_);
}

}  // namespace klv
