/*
 * Appends each page event to the caller's string at once, as printer bytes.
 */
#include "print/print_file_writer.h"

namespace klv {

namespace {

constexpr char kFormFeed = 12;
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

void PrintFileWriter::Margin(int blanks) {
  // Without the test a negative margin would turn into an enormous unsigned count.
  if (blanks > 0) out_.append(static_cast<std::size_t>(blanks), ' ');
}

void PrintFileWriter::PageStart(int, bool formFeed) {
  if (formFeed) out_ += kFormFeed;
}

void PrintFileWriter::HeaderLine(const PrintedLine& line) {
  Margin(line.margin);
  out_ += line.text;
  out_ += kLineEnd;
}

void PrintFileWriter::BodyLine(const PrintedLine& line) {
  Margin(line.margin);
  out_ += line.text;
  // Uncut text goes out exactly as given, with no line end added.
  if (line.cut) out_ += '\n';
}

}  // namespace klv
