#pragma once
// Where a conversion job's lines go: the text that replaces the program, or
// the pages of a print file. The job drives both the same way:
//   Open, a Line for each decoded line (with its CR LF), Finish;
//   or Discard once the program turns out to be one the sink does not take.
// Each step but Discard returns false on a failure, which Failure() tells;
// the sink has then removed what it wrote.

#include <cstdint>
#include <span>
#include <string_view>

#include "convert/job_outcome.h"

namespace klv {

class LineSink {
 public:
  virtual ~LineSink() = default;

  // Makes the output, before the program's first byte is read. What comes before the first
  // line goes in here too: a program not taken is discarded with it.
  virtual bool Open() = 0;
  // Whether a program that is text already goes through (printing), or is
  // left as it is (converting).
  virtual bool TakesPlainText() const = 0;
  virtual bool Line(std::string_view text) = 0;
  // Several lines at once, in order: ends holds where each one ends in text (the last at its
  // end). A sink that writes the lines as they come takes them in one piece; any other sees
  // them one by one, as Line would, and stops at the first it refuses.
  virtual bool Lines(std::string_view text, std::span<const std::uint32_t> ends) {
    std::size_t start = 0;
    for (const std::uint32_t end : ends) {
      if (!Line(text.substr(start, end - start))) return false;
      start = end;
    }
    return true;
  }
  // The output complete: closed and put where it belongs.
  virtual bool Finish() = 0;
  // Nothing of the output remains.
  virtual bool Discard() = 0;
  virtual JobOutcome Failure() const = 0;
};

}  // namespace klv
