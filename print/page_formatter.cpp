#include "print/page_formatter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>


namespace klv {

namespace {

// The header's first and third lines are this wide whatever the page width.
constexpr std::size_t kHeaderBlanks = 72;
constexpr std::int16_t kNoPageYet = 99;

std::string RightAligned(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

std::string StampLine(std::string_view longDate, std::string_view time, int pageNumber) {
  std::string text = "KLV formated on ";
  text += longDate;
  text += " at ";
  text += time;
  text += "           Page :";
  text += RightAligned(pageNumber, 4);
  return text;
}

// Lines are never cut, so one can wrap into more pieces than the counter
// holds: it stops at its top instead of wrapping round below the page break.
void CountLine(std::int16_t& lineCount) {
  if (lineCount < std::numeric_limits<std::int16_t>::max()) ++lineCount;
}

}  // namespace

PageFormatter::PageFormatter(const SettingsRecord& settings, PageStamp stamp, PageWriter& writer)
    : pageWidth_(settings.pageWidth), linesPerPage_(settings.linesPerPage), leftMargin_(settings.leftMargin),
      stamp_(std::move(stamp)), writer_(writer), lineCount_(settings.suppressFormFeed ? 0 : kNoPageYet) {}

void PageFormatter::StartPage() {
  if (pageOpen_) writer_.PageEnd(pageNumber_);
  pageNumber_ = static_cast<std::int16_t>(pageNumber_ + 1);
  pageOpen_ = true;
  writer_.PageStart(pageNumber_, true);
  // A margin below 0 puts no blanks.
  const int margin = std::max<int>(leftMargin_, 0);
  const std::string blanks(kHeaderBlanks, ' ');
  writer_.HeaderLine({blanks, 0, false});
  writer_.HeaderLine({StampLine(stamp_.longDate, stamp_.time, pageNumber_), margin, false});
  writer_.HeaderLine({blanks, 0, false});
  lineCount_ = 3;
}

void PageFormatter::FormatPrintLine(std::string_view line) {
  if (lineCount_ + 1 > linesPerPage_) {
    StartPage();
  } else if (!pageOpen_) {
    // suppressFormFeed: the lines before the first header.
    pageOpen_ = true;
    writer_.PageStart(pageNumber_, false);
  }
  // A width of 0 or less could never shorten the line: take 1 instead.
  const std::size_t width = static_cast<std::size_t>(std::max(pageWidth_ - leftMargin_, 1));
  const int margin = std::max<int>(leftMargin_, 0);
  while (line.size() > width) {
    writer_.BodyLine({line.substr(0, width), margin, true});
    line.remove_prefix(width);
    CountLine(lineCount_);
  }
  writer_.BodyLine({line, margin, false});
  CountLine(lineCount_);
}

void PageFormatter::EndJob() {
  if (pageOpen_) writer_.PageEnd(pageNumber_);
  pageOpen_ = false;
}

}  // namespace klv
