/*
 * Checks page layout from two sides: the bytes that reach a print file, and the page events a
 * PageWriter is given. In the first half a PrintFile joins a PageFormatter to a PrintFileWriter,
 * lines go in through FormatPrintLine, and the collected string and the two counters are compared
 * with expected values. In the second half RecordingWriter takes the print file writer's place, so
 * margins and cuts are seen before they become bytes. Settings are filled in before a formatter is
 * built, because its starting line count comes from them.
 */
#include "print/page_formatter.h"
#include "print/print_file_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace klv {
namespace {

const std::string kDate = "September 24, 1997 - Wednesday";
// The leading blank is part of the time text and the header keeps it, so a one-digit hour stands
// two blanks after "at".
const std::string kTime = " 9:05:07";

// n must be 0 or more; the cast would turn a negative count into a huge size.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The header block as a printed page shows it; page is the number's field.
std::string Header(int margin, const std::string& page) {
  // Three printed lines, which is what a header adds to the line count. The left margin goes
  // before the middle line alone.
  return "\f" + Blanks(72) + "\r\n" + Blanks(margin) + "KLV formated on " + kDate + " at " + kTime +
         "           Page :" + page + "\r\n" + Blanks(72) + "\r\n";
}

// The letters run through the alphabet over and over, so a piece cut at the wrong place differs
// from the expected one: the piece starting at byte 132 begins with C, since 132 % 26 is 2.
std::string Text(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

struct LayoutCase {
  const char* name;
  int pageWidth;
  int leftMargin;
  int linesPerPage;
  bool suppressFormFeed;
  std::vector<std::string> lines;
  std::string expected;
  // Both counters as they stand after the last line; header lines and wrapped pieces are counted
  // too.
  int lineCount;
  int pageNumber;
};

// The formatter and the print file writer it feeds, writing into out.
struct PrintFile {
  PrintFile(const SettingsRecord& settings, std::string& out) : writer(out), pages(settings, {kDate, kTime}, writer) {}
  void FormatPrintLine(std::string_view line) { pages.FormatPrintLine(line); }
  std::int16_t LineCount() const { return pages.LineCount(); }
  std::int16_t PageNumber() const { return pages.PageNumber(); }
  // Must stay declared before pages: members are built in declaration order, and the formatter's
  // constructor is handed this writer.
  PrintFileWriter writer;
  PageFormatter pages;
};

class PageFormatterTest : public ::testing::Test {
 protected:
  // BeginPrintJob with these settings.
  const SettingsRecord& Configure(int width, int margin, int linesPerPage, bool suppress) {
    // Sets these four fields and no others, so a topMargin that a test has put in beforehand stays
    // in force.
    settings.pageWidth = static_cast<std::int16_t>(width);
    settings.leftMargin = static_cast<std::int16_t>(margin);
    settings.linesPerPage = static_cast<std::int16_t>(linesPerPage);
    settings.suppressFormFeed = suppress;
    return settings;
  }
  SettingsRecord settings;
};

// W is the text width, pageWidth less leftMargin, and the CR LF counts towards it. With 20 and 4,
// W is 16: 14 letters and CR LF fill one piece, while 15 letters leave the LF for a second. A cut
// piece is ended by a lone LF, and the margin is put before each piece.
TEST_F(PageFormatterTest, LaysOutLinesAsBytes) {
  const std::string t14 = Text(14), t15 = Text(15), t35 = Text(35);
  // A page break comes only before a whole line, once the count has reached linesPerPage. With W
  // of 6 and 5 lines per page, the header and A make 4, the wrapped line's three pieces bring that
  // to 7, and B then opens page 2, where 3 + 1 gives 4.
  const std::vector<LayoutCase> cases = {
      {"empty line, margin 8", 132, 8, 60, true, {"\r\n"}, Blanks(8) + "\r\n", 1, 0},
      {"exactly W with its CR LF", 20, 4, 60, true, {t14 + "\r\n"}, Blanks(4) + t14 + "\r\n", 1, 0},
      {"W + 1: the LF is left over", 20, 4, 60, true, {t15 + "\r\n"},
       Blanks(4) + t15 + "\r" + "\n" + Blanks(4) + "\n", 2, 0},
      {"2W + 5: three pieces", 20, 4, 60, true, {t35 + "\r\n"},
       Blanks(4) + t35.substr(0, 16) + "\n" + Blanks(4) + t35.substr(16, 16) + "\n" + Blanks(4) +
           t35.substr(32) + "\r\n",
       3, 0},
      {"margin 0", 10, 0, 60, true, {"ABCDEFGHIJKL\r\n"}, "ABCDEFGHIJ\nKL\r\n", 2, 0},
      {"form feeds on: the first line starts page 1", 132, 8, 60, false, {"10 PRINT\r\n", "20 END\r\n"},
       Header(8, "   1") + Blanks(8) + "10 PRINT\r\n" + Blanks(8) + "20 END\r\n", 5, 1},
      {"form feeds suppressed: the first page has no header", 132, 2, 5, true,
       {"A\r\n", "B\r\n", "C\r\n", "D\r\n", "E\r\n", "F\r\n"},
       "  A\r\n  B\r\n  C\r\n  D\r\n  E\r\n" + Header(2, "   1") + "  F\r\n", 4, 1},
      {"3 lines per page: a header before every line", 132, 1, 3, false, {"A\r\n", "B\r\n", "C\r\n"},
       Header(1, "   1") + " A\r\n" + Header(1, "   2") + " B\r\n" + Header(1, "   3") + " C\r\n", 4, 3},
      {"3 lines per page, wrapped line stays whole", 6, 1, 3, false, {"ABCDEFGH\r\n", "X\r\n"},
       Header(1, "   1") + " ABCDE\n FGH\r\n" + Header(1, "   2") + " X\r\n", 4, 2},
      {"pieces run past the page end, the next line breaks", 8, 2, 5, false,
       {"A\r\n", "ABCDEFGHIJKLMN\r\n", "B\r\n"},
       Header(2, "   1") + "  A\r\n" + "  ABCDEF\n  GHIJKL\n  MN\r\n" + Header(2, "   2") + "  B\r\n", 4, 2},
      {"W of 0 is taken as 1", 8, 8, 60, true, {"AB\r\n"},
       Blanks(8) + "A\n" + Blanks(8) + "B\n" + Blanks(8) + "\r\n" + Blanks(8) + "\n", 4, 0},
      {"negative W is taken as 1", 3, 5, 60, true, {"A\r\n"},
       Blanks(5) + "A\n" + Blanks(5) + "\r\n" + Blanks(5) + "\n", 3, 0},
      {"a line far longer than 255 bytes", 132, 0, 60, true, {Text(300) + "\r\n"},
       Text(300).substr(0, 132) + "\n" + Text(300).substr(132, 132) + "\n" + Text(300).substr(264) + "\r\n", 3,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    // A new formatter for each case, so that the counters start afresh along with the output.
    PrintFile pages(Configure(c.pageWidth, c.leftMargin, c.linesPerPage, c.suppressFormFeed), out);
    for (const auto& line : c.lines) pages.FormatPrintLine(line);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(pages.LineCount(), c.lineCount);
    EXPECT_EQ(pages.PageNumber(), c.pageNumber);
  }
}

// Four is the least width of the field, not its limit: 12345 is printed with all five digits.
TEST_F(PageFormatterTest, PageNumberIsRightAlignedInFour) {
  struct Row {
    int previousPage;
    std::string field;
  };
  const std::vector<Row> rows = {{0, "   1"}, {11, "  12"}, {1233, "1234"}, {12344, "12345"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.previousPage);
    // Three lines per page: every line starts a page.
    std::string out;
    PrintFile pages(Configure(132, 8, 3, false), out);
    // Brings the formatter to the wanted page. The header's 3 lines already reach the limit of 3,
    // so each call prints one page.
    for (int page = 0; page < r.previousPage; ++page) pages.FormatPrintLine("Y\r\n");
    // Drops the bytes of the earlier pages but not the formatter's counters, which leaves just the
    // next page to compare.
    out.clear();
    pages.FormatPrintLine("X\r\n");
    EXPECT_EQ(out, Header(8, r.field) + Blanks(8) + "X\r\n");
    EXPECT_EQ(pages.PageNumber(), r.previousPage + 1);
    EXPECT_EQ(pages.LineCount(), 4);
  }
}

TEST_F(PageFormatterTest, BeginPrintJobFollowsSuppressFormFeed) {
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress);
    std::string out;
    const PrintFile pages(Configure(132, 8, 60, suppress), out);
    // 99 is already past the 60 lines of a page, so the first line prints a header. From 0, lines
    // go out without a header until the page is full, and the page number stays 0 till then.
    EXPECT_EQ(pages.LineCount(), suppress ? 0 : 99);
    EXPECT_EQ(pages.PageNumber(), 0);
  }
}

TEST_F(PageFormatterTest, CountersCarryOverBetweenCalls) {
  // 60 lines per page: 57 text lines after the header, then page 2.
  std::string out;
  PrintFile pages(Configure(132, 0, 60, false), out);
  for (int i = 0; i < 57; ++i) pages.FormatPrintLine("L\r\n");
  EXPECT_EQ(pages.LineCount(), 60);
  EXPECT_EQ(pages.PageNumber(), 1);
  const std::size_t before = out.size();
  pages.FormatPrintLine("M\r\n");
  EXPECT_EQ(out.substr(before), Header(0, "   2") + "M\r\n");
  EXPECT_EQ(out.find('\f', 1), before);
}

// A text line is never cut, so one line can wrap into more pieces than the
// counter could count: the line after it still starts a page.
TEST_F(PageFormatterTest, AVeryLongLineIsFollowedByANewPage) {
  // Each text makes more pieces than 32767, the most an int16_t holds: 110002 bytes at width 3
  // make 36668, 140002 at 4 make 35001, and 400002 at 10 make 40001.
  const struct {
    int pageWidth;
    int leftMargin;
    int textLength;
  } cases[] = {
      // Text widths of 3, 4 and 10: the short line after it fits in one piece.
      {3, 0, 110000},
      {80, 76, 140000},
      {10, 0, 400000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textLength);
    std::string out;
    PrintFile pages(Configure(c.pageWidth, c.leftMargin, 60, false), out);
    pages.FormatPrintLine(Text(c.textLength) + "\r\n");
    // A counter that wrapped round would be negative here, and the next line would then go on the
    // same page.
    EXPECT_GT(pages.LineCount(), 60);
    const std::size_t before = out.size();
    pages.FormatPrintLine("M\r\n");
    EXPECT_EQ(out.substr(before), Header(c.leftMargin, "   2") + Blanks(c.leftMargin) + "M\r\n");
    EXPECT_EQ(pages.PageNumber(), 2);
  }
}

TEST_F(PageFormatterTest, TopMarginTakesNoPart) {
  std::string outs[2];
  for (int i = 0; i < 2; ++i) {
    settings.topMargin = static_cast<std::int16_t>(i == 0 ? 0 : 9);
    // 4 lines per page leave room for one text line under the header, so three page starts are
    // compared for each top margin.
    PrintFile pages(Configure(40, 3, 4, false), outs[i]);
    for (const char* l : {"A\r\n", "B\r\n", "C\r\n"}) pages.FormatPrintLine(l);
  }
  EXPECT_EQ(outs[0], outs[1]);
  EXPECT_EQ(outs[0], Header(3, "   1") + "   A\r\n" + Header(3, "   2") + "   B\r\n" + Header(3, "   3") +
                         "   C\r\n");
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

// Writes each page event down as one readable line.
class RecordingWriter final : public PageWriter {
 public:
  void PageStart(int pageNumber, bool formFeed) override {
    events.push_back("start " + std::to_string(pageNumber) + (formFeed ? " ff" : ""));
  }
  void HeaderLine(const PrintedLine& line) override { events.push_back(Described("head", line)); }
  void BodyLine(const PrintedLine& line) override { events.push_back(Described("body", line)); }
  void PageEnd(int pageNumber) override { events.push_back("end " + std::to_string(pageNumber)); }
  std::vector<std::string> events;

 private:
  // "body m2 cut [20 PRI]" is a piece with margin 2 that wrapping cut off. The brackets make
  // blanks and a closing CR LF show up in a failure message.
  static std::string Described(const char* kind, const PrintedLine& line) {
    return std::string(kind) + " m" + std::to_string(line.margin) + (line.cut ? " cut " : " ") + "[" +
           std::string(line.text) + "]";
  }
};

using Events = std::vector<std::string>;

// A page start with its three header lines.
Events PageHead(int page, int margin) {
  const std::string blanks = "[" + Blanks(72) + "]";
  std::string number = std::to_string(page);
  // page may have at most four digits: the subtraction is unsigned and would wrap round for a
  // fifth.
  number.insert(0, 4 - number.size(), ' ');
  return {"start " + std::to_string(page) + " ff", "head m0 " + blanks,
          "head m" + std::to_string(margin) + " [KLV formated on " + kDate + " at " + kTime + "           Page :" +
              number + "]",
          "head m0 " + blanks};
}

Events Joined(std::initializer_list<Events> parts) {
  Events all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(PageEventsTest, AProgramLaidOutAsEvents) {
  struct Case {
    const char* name;
    int pageWidth;
    int leftMargin;
    int linesPerPage;
    bool suppressFormFeed;
    std::vector<std::string> lines;
    Events expected;
  };
  // The LF after a cut piece is missing from these events, because the print file writer adds it
  // and not the formatter. In the case with margin -2 a piece holds 6 - (-2) = 8 bytes, while the
  // margin is reported as 0.
  const std::vector<Case> cases = {
      {"wrapped lines over two pages", 8, 2, 5, false, {"10 A\r\n", "20 PRINT X\r\n", "30 END\r\n"},
       Joined({PageHead(1, 2),
               {"body m2 [10 A\r\n]", "body m2 cut [20 PRI]", "body m2 [NT X\r\n]", "end 1"},
               PageHead(2, 2),
               {"body m2 cut [30 END]", "body m2 [\r\n]", "end 2"}})},
      {"form feeds suppressed: a first page without header", 132, 0, 4, true,
       {"A\r\n", "B\r\n", "C\r\n", "D\r\n", "E\r\n", "F\r\n"},
       Joined({{"start 0", "body m0 [A\r\n]", "body m0 [B\r\n]", "body m0 [C\r\n]", "body m0 [D\r\n]", "end 0"},
               PageHead(1, 0),
               {"body m0 [E\r\n]", "end 1"},
               PageHead(2, 0),
               {"body m0 [F\r\n]", "end 2"}})},
      {"a margin below 0 widens the text and puts no blanks", 6, -2, 60, false, {"ABCDEFGHIJ\r\n"},
       Joined({PageHead(1, 0), {"body m0 cut [ABCDEFGH]", "body m0 [IJ\r\n]", "end 1"}})},
      {"no lines, no pages", 132, 8, 60, false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsRecord settings;
    settings.pageWidth = static_cast<std::int16_t>(c.pageWidth);
    settings.leftMargin = static_cast<std::int16_t>(c.leftMargin);
    settings.linesPerPage = static_cast<std::int16_t>(c.linesPerPage);
    settings.suppressFormFeed = c.suppressFormFeed;
    RecordingWriter writer;
    PageFormatter pages(settings, {kDate, kTime}, writer);
    for (const auto& line : c.lines) pages.FormatPrintLine(line);
    // Closes the page still open, which gives the last "end" event. Without any line no page was
    // opened, and no event comes.
    pages.EndJob();
    EXPECT_EQ(writer.events, c.expected);
  }
}

}  // namespace
}  // namespace klv
