#pragma once
// A dot-matrix printer on paper of its own: reads a print file's bytes as an
// Epson-style printer would and says where each character lands on each sheet.
// Knows nothing of PDF; print/pdf_pages draws what it lays out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// Horizontal positions in 1/360 inch: every pitch is a whole number of them
// (10 cpi = 36, 12 cpi = 30, 17.14 cpi = 21, 20 cpi = 18).
inline constexpr int kCarriageUnitsPerInch = 360;
// Vertical positions in 1/216 inch, the finest line spacing of the codes.
inline constexpr int kLineUnitsPerInch = 216;
// The carriage: 8 inches, 80 columns at 10 cpi.
inline constexpr int kCarriageWidth = 8 * kCarriageUnitsPerInch;
// The room one line of characters takes below its top: 1/6 inch.
inline constexpr int kLineHeight = kLineUnitsPerInch / 6;
// Paper as it comes: 11 inches of fanfold, 66 lines at 1/6 inch.
inline constexpr int kDefaultPageLength = 11 * kLineUnitsPerInch;

struct Faces {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  friend bool operator==(const Faces&, const Faces&) = default;
};

// Characters side by side on one line in one face and pitch. Blanks between
// characters of the same look belong to the run, so a line reads as a line.
struct PrintedRun {
  int x = 0;          // left edge from the carriage's left end, carriage units
  int y = 0;          // line top from the top of the sheet, line units
  int cellWidth = 0;  // advance of each character, carriage units
  Faces faces;
  std::u32string text;
  friend bool operator==(const PrintedRun&, const PrintedRun&) = default;
};

struct PrintedSheet {
  int length = kDefaultPageLength;  // the form length it was printed with, line units
  std::vector<PrintedRun> runs;
};

struct PrintedSheets {
  std::vector<PrintedSheet> sheets;  // only sheets with something printed on them
};

// The sheets a printer fed with these bytes would put out.
PrintedSheets PrintOnVirtualPrinter(std::string_view bytes);

}  // namespace klv
