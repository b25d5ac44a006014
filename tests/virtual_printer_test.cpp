/*
 * Feeds raw printer byte streams to PrintOnVirtualPrinter and compares the sheets that come back,
 * which hold runs of text with a position, a cell width and faces. A table pairs input bytes with
 * expected sheets, and one test walks it from top to bottom. A second test checks the length
 * stored with a sheet, which the table leaves out. Expected positions are whole units, so they can
 * be added up exactly from the widths and spacings named below.
 */
#include "print/virtual_printer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text/cp437.h"

namespace klv {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in klv and out of
// the unnamed namespace. With it, a failed comparison shows readable runs instead of a dump of raw
// bytes.
void PrintTo(const PrintedRun& run, std::ostream* os) {
  std::string text;
  for (const char32_t c : run.text) AppendUtf8(text, c);
  *os << "{x " << run.x << ", y " << run.y << ", cell " << run.cellWidth << (run.faces.bold ? ", bold" : "")
      << (run.faces.italic ? ", italic" : "") << (run.faces.underline ? ", underline" : "") << ", \"" << text << "\"}";
}

namespace {

// Carriage units a character takes at each pitch, line units of each spacing.
constexpr int kPica = 36;
constexpr int kElite = 30;
// A line is 80 pica cells, 80 x 36 = 2880 units. 137 condensed cells take 137 x 21 = 2877; a 138th
// would end at 2898, so the table expects it on the next line.
constexpr int kCondensed = 21;
constexpr int kCondensedElite = 18;
// Line units are 1/216 inch, so 36 of them make 1/6 inch. In the ESC A case below, 10/72 inch
// comes to 30 units.
constexpr int kSixth = 36;

// The values are given by position: bold, italic, underline. Reordering the members of Faces would
// change what these mean without a compile error.
constexpr Faces kPlain{};
constexpr Faces kBold{true, false, false};
constexpr Faces kItalic{false, true, false};
constexpr Faces kUnderlined{false, false, true};

using Sheet = std::vector<PrintedRun>;

struct Case {
  const char* name;
  // A std::string, because some inputs contain NUL bytes. Those cases pass an explicit length,
  // which must be corrected whenever their bytes change.
  std::string bytes;
  // Sheets and runs are in printing order. An empty list stands for input that yields no sheet.
  std::vector<Sheet> sheets;
};

std::string Repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// Literals are split where a hex digit follows an escape: "\x1BE" would be read as one oversized
// escape, so ESC E is written "\x1B" "E". ESC G can stay in one piece, since G is no hex digit.
const std::vector<Case>& Cases() {
  // A run's x is the sum of the cell widths before it, and its y the sum of the line feeds, each
  // counted at the spacing in force when it arrives. In "ESC 0, 1, 2" the lines therefore stand at
  // 0, 27, 27 + 21 = 48 and 48 + 36 = 84.
  static const std::vector<Case> cases = {
      // Lines and the carriage.
      {"CR LF", "AB\r\nCD", {{{0, 0, kPica, kPlain, U"AB"}, {0, kSixth, kPica, kPlain, U"CD"}}}},
      {"a lone LF returns the carriage too", "AB\nCD", {{{0, 0, kPica, kPlain, U"AB"}, {0, kSixth, kPica, kPlain, U"CD"}}}},
      {"CR alone prints over the line", "AB\rC_", {{{0, 0, kPica, kPlain, U"AB"}, {0, 0, kPica, kPlain, U"C_"}}}},
      {"blanks inside a line belong to it", "  A  B", {{{2 * kPica, 0, kPica, kPlain, U"A  B"}}}},
      {"tab stops every eight characters", "A\tB", {{{0, 0, kPica, kPlain, U"A       B"}}}},
      {"a full line goes on below", Repeated("X", 81),
       {{{0, 0, kPica, kPlain, std::u32string(80, U'X')}, {0, kSixth, kPica, kPlain, U"X"}}}},
      {"a condensed line holds 137", "\x0F" + Repeated("X", 138),
       {{{0, 0, kCondensed, kPlain, std::u32string(137, U'X')}, {0, kSixth, kCondensed, kPlain, U"X"}}}},
      // Pitches and widths.
      {"SI, DC2, ESC M, ESC P", "\x0F" "A\x12" "B\x1BM" "C\x1BP" "D",
       {{{0, 0, kCondensed, kPlain, U"A"},
         {kCondensed, 0, kPica, kPlain, U"B"},
         {kCondensed + kPica, 0, kElite, kPlain, U"C"},
         {kCondensed + kPica + kElite, 0, kPica, kPlain, U"D"}}}},
      {"ESC SI, and condensed elite", "\x1B\x0F" "A\x1BM" "B",
       {{{0, 0, kCondensed, kPlain, U"A"}, {kCondensed, 0, kCondensedElite, kPlain, U"B"}}}},
      {"SO lasts to the end of the line", "\x0E" "AB\r\nC",
       {{{0, 0, 2 * kPica, kPlain, U"AB"}, {0, kSixth, kPica, kPlain, U"C"}}}},
      {"DC4 ends SO", "\x0E" "A\x14" "B", {{{0, 0, 2 * kPica, kPlain, U"A"}, {2 * kPica, 0, kPica, kPlain, U"B"}}}},
      {"ESC W lasts over lines", "\x1BW\x01" "A\r\nB\x1BW0C",
       {{{0, 0, 2 * kPica, kPlain, U"A"}, {0, kSixth, 2 * kPica, kPlain, U"B"}, {2 * kPica, kSixth, kPica, kPlain, U"C"}}}},
      {"double width of condensed", "\x0F\x0E" "A", {{{0, 0, 2 * kCondensed, kPlain, U"A"}}}},
      // Faces.
      {"ESC E / F", "\x1B" "EA\x1B" "FB", {{{0, 0, kPica, kBold, U"A"}, {kPica, 0, kPica, kPlain, U"B"}}}},
      {"ESC G / H", "\x1BGA\x1BHB", {{{0, 0, kPica, kBold, U"A"}, {kPica, 0, kPica, kPlain, U"B"}}}},
      {"bold stays while either is on", "\x1B" "E\x1BGA\x1B" "FB\x1BHC",
       {{{0, 0, kPica, kBold, U"AB"}, {2 * kPica, 0, kPica, kPlain, U"C"}}}},
      {"ESC 4 / 5", "\x1B" "4A\x1B" "5B", {{{0, 0, kPica, kItalic, U"A"}, {kPica, 0, kPica, kPlain, U"B"}}}},
      {"ESC - underlines blanks too", "\x1B-\x01" "A B\x1B-0C",
       {{{0, 0, kPica, kUnderlined, U"A B"}, {3 * kPica, 0, kPica, kPlain, U"C"}}}},
      {"a blank not underlined splits the underline", std::string("\x1B-1A\x1B-\x00 \x1B-1B", 12),
       {{{0, 0, kPica, kUnderlined, U"A"}, {2 * kPica, 0, kPica, kUnderlined, U"B"}}}},
      {"bold italic underlined", "\x1B" "E\x1B" "4\x1B-1A", {{{0, 0, kPica, Faces{true, true, true}, U"A"}}}},
      {"ESC @ sets everything back", "\x1B" "E\x0F\x1BW1\x1B" "0A\n\x1B@B\nC",
       {{{0, 0, 2 * kCondensed, kBold, U"A"}, {0, 27, kPica, kPlain, U"B"}, {0, 27 + kSixth, kPica, kPlain, U"C"}}}},
      // Line spacing.
      {"ESC 0, 1, 2", "\x1B" "0A\nB\x1B" "1\nC\x1B" "2\nD",
       {{{0, 0, kPica, kPlain, U"A"},
         {0, 27, kPica, kPlain, U"B"},
         {0, 27 + 21, kPica, kPlain, U"C"},
         {0, 27 + 21 + 36, kPica, kPlain, U"D"}}}},
      {"ESC A n in 72nds, ESC 3 n in 216ths", "\x1B" "A\x0A" "A\nB\x1B" "3\x05\nC",
       {{{0, 0, kPica, kPlain, U"A"}, {0, 30, kPica, kPlain, U"B"}, {0, 35, kPica, kPlain, U"C"}}}},
      // Sheets.
      {"FF starts a sheet", "A\fB", {{{0, 0, kPica, kPlain, U"A"}}, {{0, 0, kPica, kPlain, U"B"}}}},
      {"no sheet for a page with nothing on it", "\f\fA\f \r\n\f\f", {{{0, 0, kPica, kPlain, U"A"}}}},
      {"FF returns the carriage and ends SO", "\x0E" "AB\f" "C",
       {{{0, 0, 2 * kPica, kPlain, U"AB"}}, {{0, 0, kPica, kPlain, U"C"}}}},
      {"66 lines fill a sheet", "A" + Repeated("\n", 65) + "B",
       {{{0, 0, kPica, kPlain, U"A"}, {0, 65 * kSixth, kPica, kPlain, U"B"}}}},
      {"the 67th line goes on a new sheet", "A" + Repeated("\n", 66) + "B",
       {{{0, 0, kPica, kPlain, U"A"}}, {{0, 0, kPica, kPlain, U"B"}}}},
      {"ESC C n: a form of n lines", "\x1B" "C\x03" "A\n\nB\nC",
       {{{0, 0, kPica, kPlain, U"A"}, {0, 2 * kSixth, kPica, kPlain, U"B"}}, {{0, 0, kPica, kPlain, U"C"}}}},
      {"ESC C NUL n: a form of n inches", std::string("\x1B" "C\x00\x01" "A", 5) + Repeated("\n", 6) + "B",
       {{{0, 0, kPica, kPlain, U"A"}}, {{0, 0, kPica, kPlain, U"B"}}}},
      {"a form made shorter than the line's place", "A\n\n\x1B" "C\x02" "B\nC",
       {{{0, 0, kPica, kPlain, U"A"}}, {{0, 0, kPica, kPlain, U"B"}, {0, kSixth, kPica, kPlain, U"C"}}}},
      // Characters.
      {"code page 437", "\xB3\xC4\xDB\x80\xE1", {{{0, 0, kPica, kPlain, U"\u2502\u2500\u2588\u00C7\u00DF"}}}},
      {"0xFF is blank", "A\xFF" "B", {{{0, 0, kPica, kPlain, U"A B"}}}},
      {"other control bytes print nothing", std::string("A\x00\x07\x08\x0B\x7F\x18" "B", 8),
       {{{0, 0, kPica, kPlain, U"AB"}}}},
      // Codes skipped with their parameters.
      {"ESC x n, ESC k n, ESC ! n", "A\x1Bx\x01" "B\x1Bk\x02" "C\x1B!\x45" "D", {{{0, 0, kPica, kPlain, U"ABCD"}}}},
      {"ESC * with 8-dot columns", std::string("A\x1B*\x00\x03\x00" "XYZ" "B", 10), {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC * with 24-dot columns", std::string("A\x1B*\x27\x02\x00" "\r\n\fXYZ" "B", 13),
       {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC K, L, Y, Z", std::string("A\x1BK\x02\x00\r\n\x1BL\x01\x00X\x1BY\x01\x00X\x1BZ\x01\x00X" "B", 23),
       {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC ^ takes two bytes a column", std::string("A\x1B^\x00\x01\x00XY" "B", 9), {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC ( with its count", std::string("A\x1B(U\x01\x00\x0A" "B", 8), {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC B and ESC D tab stops up to NUL", std::string("A\x1B" "B\x05\x0A\x00\x1B" "D\x08\x10\x00" "B", 12),
       {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"ESC . raster, plain and run-length", std::string("A\x1B.\x00\x0A\x0A\x01\x10\x00XY\x1B.\x01\x0A\x0A\x02\x10\x00"
                                                         "\x01XY\xFF" "Z" "B", 25),
       {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"two-byte codes", std::string("A\x1B$\x10\x00\x1B\\\x05\x00" "B", 10), {{{0, 0, kPica, kPlain, U"AB"}}}},
      {"a code without parameters", "A\x1BOB\x1B<C", {{{0, 0, kPica, kPlain, U"ABC"}}}},
      {"a file that ends inside a code", "A\x1BK\xFF\xFF" "B", {{{0, 0, kPica, kPlain, U"A"}}}},
      {"nothing at all", "", {}},
  };
  return cases;
}

TEST(VirtualPrinterTest, ControlCodes) {
  for (const Case& c : Cases()) {
    // All cases share one test, so the trace is what puts the name of the failing case into the
    // message.
    SCOPED_TRACE(c.name);
    const PrintedSheets printed = PrintOnVirtualPrinter(c.bytes);
    // Must stop here on a mismatch, since the loop below indexes both lists with the same i. It
    // also ends the whole test, so later cases are not run.
    ASSERT_EQ(printed.sheets.size(), c.sheets.size());
    for (std::size_t i = 0; i < c.sheets.size(); ++i) EXPECT_EQ(printed.sheets[i].runs, c.sheets[i]) << "sheet " << i;
  }
}

TEST(VirtualPrinterTest, SheetsKeepTheirFormLength) {
  // At 1/12 inch a form of two lines still has room for one line only; the
  // last form is made shorter than where its second line stands.
  const PrintedSheets printed =
      PrintOnVirtualPrinter("A\f\x1B" "C\x0A" "B\f\x1B" "3\x12\x1B" "C\x02" "C\n\x1B" "C\x03" "D\n\x1B" "C\x01" "E");
  // Fatal, because the sheets are indexed up to 4 below.
  ASSERT_EQ(printed.sheets.size(), 5u);
  EXPECT_EQ(printed.sheets[0].length, kDefaultPageLength);
  // ESC C counts lines at the spacing in force: 10 lines of 36 units make 360.
  EXPECT_EQ(printed.sheets[1].length, 10 * kSixth);
  EXPECT_EQ(printed.sheets[2].length, kSixth);
  EXPECT_EQ(printed.sheets[3].length, 3 * 18);
  // Shows that the three-line length belongs to the sheet with D, not to the one with C. at()
  // throws if the sheet has no runs, where operator[] would be undefined.
  EXPECT_EQ(printed.sheets[3].runs.at(0).text, U"D");
  // One line at this spacing would be 18 units, yet 36 is expected: the form does not get shorter
  // than one line of 1/6 inch.
  EXPECT_EQ(printed.sheets[4].length, kSixth);
}

}  // namespace
}  // namespace klv
