#pragma once
// The page events as the bytes of a print file for a line printer: a form
// feed at each page, the margin as blanks, CR LF after header lines and a
// lone LF after a piece cut off a long line.

#include <string>

#include "print/page_formatter.h"

namespace klv {

class PrintFileWriter final : public PageWriter {
 public:
  // The bytes are appended to out, which outlives the writer.
  explicit PrintFileWriter(std::string& out) : out_(out) {}

  void PageStart(int pageNumber, bool formFeed) override;
  void HeaderLine(const PrintedLine& line) override;
  void BodyLine(const PrintedLine& line) override;
  // A printer needs nothing at a page's end: the next form feed ends it.
  void PageEnd(int) override {}

 private:
  void Margin(int blanks);

  std::string& out_;
};

}  // namespace klv
