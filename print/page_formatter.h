#pragma once
// Lays the text lines of a print job out into pages: a form feed and a
// three-line header at each page, the left margin, and long lines wrapped
// at the text width. The bytes go to a string the print job provides; the
// page counters live in PrintGlobals().

#include <string>
#include <string_view>

namespace klv {

// Resets the page counters before a job: with SuppressFormFeed the first
// page has no header, otherwise the very first line starts page 1.
void BeginPrintJob();

// Appends to out the bytes that print one line. The line carries its own
// line end (CR LF), which counts in its width; pieces cut off a long line
// end with a lone LF. The line may be of any length.
void FormatPrintLine(std::string_view line, std::string& out);

}  // namespace klv
