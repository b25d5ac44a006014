// The window kit and the screen helpers on the headless screen: frames,
// shadows, titles, the restore of every covered cell, cursor and colour
// handling, the message box and key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {
namespace {

using Cells = decltype(ScreenState::cells);

// A display that keeps the screen as it was at each moment the program
// waited (key reads, delays), so a test can see a message box that is gone
// by the time the call returns.
using test::RecordingDisplay;

using test::RowOf;

// Every cell different in character and attribute, so that a wrong restore shows.
void FillPattern() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // Characters run from 33 to 122, so the pattern holds neither blanks nor the frame
      // characters, which lie above 0x7F. A row has 80 columns and the remainder runs through 90
      // values, so no character repeats within a row. Cell (1, 1) gets 33 + 8 = 41 and attribute
      // 13 + 5 = 18.
      PutCell(col, row, Cell{static_cast<std::uint8_t>('!' + (row * 7 + col) % 90),
                             static_cast<std::uint8_t>((row * 13 + col * 5) & 0xFF)});
    }
  }
}

// GoogleTest builds a new fixture for each test, so windows left open by one test do not count in
// the next. The machine member exists before SetUp sets up the window stack.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitWindowStack(TheUi()); }
  test::TestMachine machine;
};

TEST(TextAttributeTest, FormsTheAttributeByte) {
  struct Case {
    int fg, bg;
    std::uint8_t expected;
  };
  // The background goes into the high four bits and the low four bits of the foreground below it;
  // a foreground of 16 or more also sets bit 7. So 20 on 1 gives 0x10 + 0x04 + 0x80 = 0x94.
  // Background 16 is shifted out of the byte altogether, which leaves 0x07.
  const Case cases[] = {
      {0, 7, 0x70}, {14, 6, 0x6E}, {20, 1, 0x94}, {20, 0, 0x84}, {15, 1, 0x1F},
      {14, 4, 0x4E}, {15, 15, 0xFF}, {7, 16, 0x07}, {31, 7, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextAttribute(c.fg, c.bg), c.expected) << "fg " << c.fg << " bg " << c.bg;
  }
}

TEST_F(WindowsTest, OpeningDrawsFrameTextAreaAndShadow) {
  FillPattern();
  // The copy has to be taken before the window opens, as it is the reference for the cells around
  // it.
  const Cells before = Screen().cells;
  // Row 4, column 10, 5 high, 12 wide.
  OpenFramedWindow(TheUi(), 4, 10, 5, 12, 0x1F, 0x1E);
  const ScreenState& s = Screen();
  // The width includes the frame: 1 + 10 + 1 = 12 columns, from 10 to 21. The height does too, so
  // 5 rows from row 4 end at row 8.
  EXPECT_EQ(RowOf(s, 4, 10, 12), "\xD5" + std::string(10, '\xCD') + "\xB8");
  EXPECT_EQ(RowOf(s, 8, 10, 12), "\xD4" + std::string(10, '\xCD') + "\xBE");
  for (int row = 5; row <= 7; ++row) {
    EXPECT_EQ(RowOf(s, row, 10, 12), "\xB3" + std::string(10, ' ') + "\xB3") << row;
    // Of the two attributes passed, the first colours the text area and the second the frame.
    EXPECT_EQ(s.At(10, row).attr, 0x1E);
    EXPECT_EQ(s.At(15, row).attr, 0x1F);
  }
  EXPECT_EQ(s.At(10, 4).attr, 0x1E);
  EXPECT_EQ(s.At(21, 8).attr, 0x1E);
  // The shadow: columns 22-23 of rows 5-9, and row 9 from column 12 on;
  // characters kept, attribute dark grey.
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const bool inWindow = row >= 4 && row <= 8 && col >= 10 && col <= 21;
      // The shadow is the window's rectangle moved one row down and two columns right, as far as
      // the window does not cover it: rows 4-8 become 5-9 and columns 10-21 become 12-23.
      const bool shadow = (row >= 5 && row <= 9 && (col == 22 || col == 23)) ||
                          (row == 9 && col >= 12 && col <= 23);
      // Coordinates start at 1, while the cells lie row by row from index 0. Column 10 of row 4 is
      // at 3 x 80 + 9 = 249.
      const Cell old = before[(row - 1) * kScreenColumns + col - 1];
      if (inWindow) continue;
      EXPECT_EQ(s.At(col, row).ch, old.ch) << col << "," << row;
      EXPECT_EQ(s.At(col, row).attr, shadow ? 0x08 : old.attr) << col << "," << row;
    }
  }
  // The area is kept in screen coordinates and leaves out the frame, but the cursor is counted
  // from the area's own corner. Position (1, 1) is thus column 11, row 5 of the screen.
  EXPECT_EQ(s.area.left, 11);
  EXPECT_EQ(s.area.top, 5);
  EXPECT_EQ(s.area.right, 20);
  EXPECT_EQ(s.area.bottom, 7);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(TextAttr(), 0x1F);
  EXPECT_EQ(OpenWindowCount(TheUi()), 1);
}

TEST_F(WindowsTest, WindowWithoutShadowLeavesItsSurroundingsAlone) {
  FillPattern();
  const Cells before = Screen().cells;
  OpenFramedWindow(TheUi(), 5, 10, 6, 65, 0x0E, 0x0C, kUnshadowedWindow);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // The window's own cells: 6 rows from 5 end at 10, and 65 columns from 10 end at 74. The
      // rest is compared as whole cells, so a shadow would show up as a changed attribute.
      if (row >= 5 && row <= 10 && col >= 10 && col <= 74) continue;
      EXPECT_EQ(Screen().At(col, row), before[(row - 1) * kScreenColumns + col - 1]) << col << "," << row;
    }
  }
  CloseTopWindow(TheUi());
  EXPECT_EQ(Screen().cells, before);
}

TEST_F(WindowsTest, ClosingNestedWindowsRestoresEveryCell) {
  FillPattern();
  const Cells original = Screen().cells;
  OpenFramedWindow(TheUi(), 1, 3, 9, 60, 0x1F, 0x1E);
  WriteFrameTitle(TheUi(), 2, 0x1E, "[- first -]");
  WriteFrameTitle(TheUi(), 5, 0x4E, "[ bottom ]");
  WriteText("some text in the first window\r\nand a second line");
  // Taken after the titles and the text, because closing the second window must bring back what
  // was written in the first, not just its empty frame.
  const Cells withFirst = Screen().cells;

  OpenFramedWindow(TheUi(), 6, 20, 9, 54, 0x0A, 0x0D);  // overlaps the first and its shadow
  WriteFrameTitle(TheUi(), 2, 0x0C, "[ second ]");
  // The text area is 54 - 2 = 52 columns wide, so this text needs a second line.
  WriteText("text that wraps and scrolls inside the second window, more than one line long");
  const Cells withSecond = Screen().cells;

  OpenFramedWindow(TheUi(), 16, 5, 3, 56, 0x0E, 0x04);
  WriteText("third");
  // Windows close in the reverse order of opening, and after each step the screen must equal the
  // snapshot taken at that depth.
  CloseTopWindow(TheUi());
  EXPECT_EQ(Screen().cells, withSecond);
  CloseTopWindow(TheUi());
  EXPECT_EQ(Screen().cells, withFirst);
  CloseTopWindow(TheUi());
  EXPECT_EQ(Screen().cells, original);
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

TEST_F(WindowsTest, WindowReachingPastTheScreenEdgeRestoresWhatIsOnScreen) {
  FillPattern();
  const Cells original = Screen().cells;
  OpenFramedWindow(TheUi(), 20, 60, 6, 20, 0x6E, 0x6E);  // shadow past column 80 and row 25
  WriteFrameTitle(TheUi(), 5, 0x6E, "[More Files]");                  // bottom row is on screen (25)
  // The corner is at column 60 + 20 - 1 = 79 and row 20 + 6 - 1 = 25. Of the shadow, column 80 is
  // still on the screen and has to be restored, while column 81 and row 26 do not exist.
  EXPECT_EQ(Screen().At(79, 25).ch, frame::kBottomRight);
  CloseTopWindow(TheUi());
  EXPECT_EQ(Screen().cells, original);
}

TEST_F(WindowsTest, ClosingRestoresCursorColourAndTextArea) {
  GotoXY(5, 7);
  OpenFramedWindow(TheUi(), 2, 2, 10, 40, 0x1F, 0x1E);
  WriteText("abc");
  GotoXY(4, 3);
  SetTextAttr(0x4F);  // a colour change inside the window is not what comes back
  OpenFramedWindow(TheUi(), 5, 10, 5, 30, 0x0A, 0x0D);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  WriteText("xyz");
  SetTextAttr(0x71);
  CloseTopWindow(TheUi());
  // The position set just before the second window opened, counted again from the first window's
  // text area.
  EXPECT_EQ(WhereX(), 4);
  EXPECT_EQ(WhereY(), 3);
  // The colour that comes back is the one the first window was opened with; neither 0x4F nor 0x71
  // survives.
  EXPECT_EQ(TextAttr(), 0x1F);
  // The first window covers columns 2-41 and rows 2-11; without the frame that leaves 3-40 and
  // 3-10.
  EXPECT_EQ(Screen().area.left, 3);
  EXPECT_EQ(Screen().area.top, 3);
  EXPECT_EQ(Screen().area.right, 40);
  EXPECT_EQ(Screen().area.bottom, 10);
  CloseTopWindow(TheUi());
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 7);
  EXPECT_EQ(TextAttr(), 0x07);
  EXPECT_EQ(Screen().area.left, 1);
  EXPECT_EQ(Screen().area.top, 1);
  EXPECT_EQ(Screen().area.right, kScreenColumns);
  EXPECT_EQ(Screen().area.bottom, kScreenRows);
}

TEST_F(WindowsTest, InitKeepsTheCursorWhereItWas) {
  GotoXY(12, 20);
  // A second call, made after the cursor has moved. If it sent the cursor home, closing the window
  // would not lead back to (12, 20).
  InitWindowStack(TheUi());
  OpenFramedWindow(TheUi(), 2, 2, 5, 20, 0x1F, 0x1E);
  CloseTopWindow(TheUi());
  EXPECT_EQ(WhereX(), 12);
  EXPECT_EQ(WhereY(), 20);
}

TEST_F(WindowsTest, TitlesGoToTheirColumnsWithoutMovingTheCursor) {
  struct Case {
    // 1 to 3 are left, centre and right on the top frame row, 4 to 6 the same on the bottom row.
    int position;
    std::string title;
    // Screen coordinates of the title's first character. The window spans columns 10-39: a left
    // title starts at 10 + 2 = 12, a right one ends at 39 - 2 = 37. A centred title of 4 starts at
    // 10 + 26 / 2 = 23; with 3 characters the odd blank goes to the left, giving 24.
    int column, row;
  };
  // Window at row 3, column 10, 6 high, 30 wide: frame rows 3 and 8.
  const Case cases[] = {
      {1, "ABCD", 12, 3}, {2, "ABCD", 23, 3}, {3, "ABCD", 34, 3}, {4, "ABCD", 12, 8},
      {5, "ABCD", 23, 8}, {6, "ABCD", 34, 8}, {2, "ABC", 24, 3},  {5, "[More Files]", 19, 8},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that the title of the case before cannot satisfy or spoil the
    // checks.
    OpenFramedWindow(TheUi(), 3, 10, 6, 30, 0x6E, 0x6E);
    GotoXY(3, 2);
    WriteFrameTitle(TheUi(), c.position, 0x4E, c.title);
    const int n = static_cast<int>(c.title.size());
    EXPECT_EQ(ScreenRowText(c.row, c.column, n), c.title) << c.position << " " << c.title;
    EXPECT_EQ(ScreenAttrAt(c.column, c.row), 0x4E);
    EXPECT_EQ(ScreenAttrAt(c.column + n - 1, c.row), 0x4E);
    EXPECT_EQ(ScreenAttrAt(c.column - 1, c.row), 0x6E) << "nothing before the title";
    EXPECT_EQ(ScreenAttrAt(c.column + n, c.row), 0x6E) << "nothing after the title";
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 2);
    CloseTopWindow(TheUi());
  }
}

TEST_F(WindowsTest, WriteOnWindowLineWritesStraightIntoTheCells) {
  OpenFramedWindow(TheUi(), 8, 30, 5, 16, 0x6E, 0x6E);
  GotoXY(2, 2);
  // A colour that must not show up: the cells written below are expected in the window's 0x6E.
  SetTextAttr(0x4F);
  // Line first, then column, both counted from the text area, which starts at column 31 of row 9.
  // The name therefore begins at column 32, with one blank left on either side of it.
  WriteOnWindowLine(TheUi(), 1, 2, "GAME    .BAS");
  WriteOnWindowLine(TheUi(), 3, 1, "a text longer than the area");  // runs over the frame, no wrap
  EXPECT_EQ(ScreenRowText(9, 31, 14), " GAME    .BAS ");
  EXPECT_EQ(ScreenAttrAt(32, 9), 0x6E);
  // 27 characters from column 31 reach column 57, well past the frame's right side at column 45.
  EXPECT_EQ(ScreenRowText(11, 31, 27), "a text longer than the area");
  EXPECT_EQ(ScreenRowText(10, 31, 14), std::string(14, ' '));
  EXPECT_EQ(ScreenRowText(9, 30, 1), "\xB3");
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(WindowsTest, SetCellAttributesChangesOnlyAttributesOfTheBlock) {
  FillPattern();
  const Cells before = Screen().cells;
  // Row, column, height and width in screen coordinates, with no window open: rows 9-10 and
  // columns 31 to 31 + 14 - 1 = 44.
  SetCellAttributes(TheUi(), 9, 31, 2, 14, 0x70);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell old = before[(row - 1) * kScreenColumns + col - 1];
      const bool inside = row >= 9 && row <= 10 && col >= 31 && col <= 44;
      EXPECT_EQ(Screen().At(col, row).ch, old.ch);
      EXPECT_EQ(Screen().At(col, row).attr, inside ? 0x70 : old.attr) << col << "," << row;
    }
  }
}

TEST_F(WindowsTest, AnEleventhWindowIsRefusedWithAMessage) {
  // Each window is one row and one column further on, so the last one opened has its corner at
  // (11, 11).
  for (int i = 0; i < kMaxOpenWindows; ++i) OpenFramedWindow(TheUi(), 2 + i, 2 + i, 6, 30, 0x1F, 0x1E);
  ASSERT_EQ(OpenWindowCount(TheUi()), kMaxOpenWindows);
  const Cells before = Screen().cells;
  GotoXY(3, 2);
  OpenFramedWindow(TheUi(), 1, 1, 5, 20, 0x4F, 0x4F);
  EXPECT_EQ(OpenWindowCount(TheUi()), kMaxOpenWindows);
  // The tenth window's text area starts at column 12, row 12.
  EXPECT_EQ(ScreenRowText(13, 14, 17), "Too many windows!");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(TextAttr(), 0x1F);
  // The refused window would have had its corner here, so an unchanged cell shows that nothing was
  // drawn.
  EXPECT_EQ(Screen().At(1, 1), before[0]);
  for (int i = 0; i < kMaxOpenWindows; ++i) CloseTopWindow(TheUi());
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

TEST_F(WindowsTest, AMessageBoxThatCannotOpenClosesNoOtherWindow) {
  for (int i = 0; i < kMaxOpenWindows; ++i) OpenFramedWindow(TheUi(), 2 + i, 2 + i, 6, 30, 0x1F, 0x1E);
  // The box is refused, but its text is still written and its closing step still runs. That step
  // must not take the tenth window away.
  ShowMessage(TheUi(), "a notice");
  EXPECT_EQ(OpenWindowCount(TheUi()), kMaxOpenWindows);
  // The refusal, then the text written where the box would have been, in
  // the tenth window's text area.
  EXPECT_EQ(ScreenRowText(12, 12, 17), "Ta noticewindows!");
  EXPECT_EQ(Screen().bells, 1);
}

TEST_F(WindowsTest, AWindowObjectClosesOnlyWhatItOpened) {
  FillPattern();
  const Cells before = Screen().cells;
  {
    // The object has to be named: a temporary would be destroyed, and its window closed, at the
    // end of this statement.
    const FramedWindow outer(TheUi(), 2, 2, 10, 40, 0x1F, 0x1E);
    ASSERT_EQ(OpenWindowCount(TheUi()), 1);
    {
      const FramedWindow inner(TheUi(), 5, 10, 5, 30, 0x0A, 0x0D, kUnshadowedWindow);
      EXPECT_EQ(OpenWindowCount(TheUi()), 2);
      EXPECT_EQ(Screen().At(39, 6).attr, 0x0D);  // the inner frame's right side
      EXPECT_EQ(Screen().At(40, 6).attr, 0x1F);  // the outer text area, with no shadow on it
    }
    EXPECT_EQ(OpenWindowCount(TheUi()), 1);
    // Closing the inner window has brought back the outer one's text colour.
    EXPECT_EQ(TextAttr(), 0x1F);
  }
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
  EXPECT_EQ(Screen().cells, before);

  // A refused window leaves the windows below it open when it goes.
  for (int i = 0; i < kMaxOpenWindows; ++i) OpenFramedWindow(TheUi(), 2 + i, 2 + i, 6, 30, 0x1F, 0x1E);
  { const FramedWindow refused(TheUi(), 1, 1, 5, 20, 0x4F, 0x4F); }
  EXPECT_EQ(OpenWindowCount(TheUi()), kMaxOpenWindows);
  for (int i = 0; i < kMaxOpenWindows; ++i) CloseTopWindow(TheUi());

  // The program ending by a throw leaves the window on the screen.
  try {
    const FramedWindow left(TheUi(), 3, 10, 6, 30, 0x6E, 0x6E);
    // The throw is caught right here because unwinding has to run the destructor of the window
    // object. The checks below show that this destructor, unlike one run at a normal end of scope,
    // leaves the window open.
    throw 5;
  } catch (int) {
  }
  EXPECT_EQ(OpenWindowCount(TheUi()), 1);
  EXPECT_EQ(Screen().At(10, 3).ch, frame::kTopLeft);
}

TEST_F(WindowsTest, ClosingWithNoWindowOpenOnlyWritesAMessage) {
  GotoXY(1, 4);
  CloseTopWindow(TheUi());
  EXPECT_EQ(ScreenRowText(4, 1, 16), "No windows left!");
  EXPECT_EQ(WhereX(), 1);
  // The message ends its line, so the cursor moves from row 4 to row 5. The count must stay at 0
  // and not drop below it.
  EXPECT_EQ(WhereY(), 5);
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

TEST_F(WindowsTest, AWindowWhoseCellsDoNotFitIsRefused) {
  // One full-screen window (its shadow falls off the screen) and a little more.
  Windows().cellBudget = kScreenColumns * kScreenRows + 10;
  // Takes 80 x 25 = 2000 cells of the budget, as shadow cells off the screen cost nothing. 10
  // cells are left.
  OpenFramedWindow(TheUi(), 1, 1, 25, 80, 0x1F, 0x1E);
  ASSERT_EQ(OpenWindowCount(TheUi()), 1);
  const Cells before = Screen().cells;
  OpenFramedWindow(TheUi(), 5, 5, 3, 20, 0x4F, 0x4F);  // 22 x 4 cells more: too many
  EXPECT_EQ(OpenWindowCount(TheUi()), 1);
  // Written at the cursor of the full-screen window, whose text area starts at (2, 2).
  EXPECT_EQ(ScreenRowText(2, 2, 20), "No memory available!");
  // Index 4 x 80 + 4 is column 5 of row 5, where the refused window would have had its corner.
  EXPECT_EQ(Screen().At(5, 5), before[4 * kScreenColumns + 4]);
  CloseTopWindow(TheUi());
  OpenFramedWindow(TheUi(), 5, 5, 3, 20, 0x4F, 0x4F);  // the freed cells count again
  // With 2010 cells free again, the 88 that were refused before now fit.
  EXPECT_EQ(OpenWindowCount(TheUi()), 1);
}

TEST_F(WindowsTest, WriteAtIsRelativeToTheTextAreaAndEndsBehindTheText) {
  OpenFramedWindow(TheUi(), 6, 20, 9, 54, 0x0A, 0x0D);
  WriteAt(TheUi(), 2, 7, "Suppress Form Feed ? (Y/N) [ ]");
  // Column first, then line: (2, 7) in an area starting at (21, 7) is column 22, row 13. After 30
  // characters the cursor stands at column 2 + 30 = 32.
  EXPECT_EQ(ScreenRowText(13, 22, 30), "Suppress Form Feed ? (Y/N) [ ]");
  EXPECT_EQ(WhereX(), 32);
  EXPECT_EQ(WhereY(), 7);
  CloseTopWindow(TheUi());
  // Whole screen: a text of more than 80 characters is cut to 80.
  WriteAt(TheUi(), 1, 3, std::string(80, 'a') + "bbbb");
  EXPECT_EQ(ScreenRowText(3), std::string(80, 'a'));
  // No "b" here means that the text was cut, not wrapped. The cursor is on this row all the same,
  // because the 80th character filled row 3.
  EXPECT_EQ(ScreenRowText(4, 1, 4), "    ");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 4);
}

TEST_F(WindowsTest, BeepRingsTheBellAndWritesNothing) {
  GotoXY(3, 3);
  const Cells before = Screen().cells;
  Beep(TheUi());
  EXPECT_EQ(Screen().bells, 1);
  // The bell is counted on the screen state but must leave no character in a cell.
  EXPECT_EQ(Screen().cells, before);
  EXPECT_EQ(WhereX(), 3);
}

// Each case on a machine of its own, whose display keeps every screen shown.
TEST(MessageBoxTest, ShowsTheTextForTwoSecondsWithABell) {
  struct Case {
    std::string text;
    // The text area is 54 columns wide and the text starts at its second column, so 52 characters
    // fit with a blank at each end. A shortened text fills the same width: 24 + 3 + 25 = 52.
    std::string shownLine;  // screen row 17, columns 6-59
  };
  const std::string s52(52, 'x');
  std::string s60;
  // Running letters show which part of the text was kept, which a row of equal characters cannot.
  // The last 25 of 60 start at index 35.
  for (int i = 0; i < 60; ++i) s60.push_back(static_cast<char>('A' + i % 26));
  const Case cases[] = {
      {"Cannot WRITE File ", " Cannot WRITE File " + std::string(35, ' ')},
      {s52, " " + s52 + " "},
      // Longer texts keep their first 24 and last 25 characters.
      {std::string(53, 'y'), " " + std::string(24, 'y') + "..." + std::string(25, 'y') + " "},
      {s60, " " + s60.substr(0, 24) + "..." + s60.substr(35) + " "},
  };
  for (const Case& c : cases) {
    test::TestMachine m;
    RecordingDisplay display;
    // The machine's own devices are passed on, except for the display, which is replaced by the
    // recording one.
    InstallMachine(Machine{&display, &m.keys, &m.clock, &m.drives, &m.spooler, &m.printer, &m.environment});
    InitWindowStack(TheUi());
    FillPattern();
    const Cells before = Screen().cells;
    // Typed before the box appears, so the check at the end shows that the box neither reads nor
    // discards waiting keys.
    m.keys.Type("q");
    ShowMessage(TheUi(), c.text);
    ASSERT_FALSE(display.shown.empty());
    // The first recorded screen is from the first wait, while the box is still up. After the call
    // returns, the live screen no longer shows it.
    const ScreenState& box = display.shown.front();
    EXPECT_EQ(RowOf(box, 17, 6, 54), c.shownLine) << c.text;
    EXPECT_EQ(RowOf(box, 16, 5, 3), "\xD5\xCD\xCD");
    EXPECT_EQ(box.At(5, 16).attr, 0x04);
    EXPECT_EQ(box.At(7, 17).attr, 0x0E);
    EXPECT_EQ(box.bells, 1);
    EXPECT_EQ(m.clock.SleptMs(), kMessageDelayMs);
    EXPECT_EQ(Screen().cells, before);
    EXPECT_EQ(m.keys.Remaining(), 1u) << "keys typed meanwhile stay waiting";
  }
}

TEST_F(WindowsTest, CursorShapes) {
  ShowCursor(TheUi());
  EXPECT_EQ(Screen().cursorStart, 1);
  EXPECT_EQ(Screen().cursorEnd, 7);
  EXPECT_TRUE(Screen().CursorVisible());
  HideCursor(TheUi());
  // Bit 5 of the start line is what switches the cursor off on PC display hardware, so hiding
  // needs no change of position.
  EXPECT_EQ(Screen().cursorStart, 0x20);
  EXPECT_FALSE(Screen().CursorVisible());
  // The mode is changed between two calls, so ShowCursor must look at it each time: the cursor's
  // last line is 13 here instead of 7.
  Screen().mode = VideoMode::kMonochrome;
  ShowCursor(TheUi());
  EXPECT_EQ(Screen().cursorStart, 1);
  EXPECT_EQ(Screen().cursorEnd, 13);
}

TEST_F(WindowsTest, ReadKeyCodeFoldsExtendedKeysIntoOneCode) {
  struct Case {
    bool extended;
    std::uint8_t key;
    std::uint8_t code;
  };
  // An extended key gives its scan code plus 128, kept to one byte. kF1 gives 187, which is 59 +
  // 128, and 200 gives 328 - 256 = 72.
  const Case cases[] = {
      {false, 'a', 'a'},      {false, 13, 13},       {false, 27, 27},          {false, 8, 8},
      {true, scan::kF1, 187}, {true, scan::kUp, 200}, {true, scan::kDown, 208}, {true, 200, 72},
  };
  for (const Case& c : cases) {
    if (c.extended) {
      machine.keys.PressExtended(c.key);
    } else {
      machine.keys.Press(c.key);
    }
  }
  // The keys were all queued first, so this also checks that they are read in the order of
  // pressing. int{c.key} makes the message show a number instead of a character.
  for (const Case& c : cases) EXPECT_EQ(ReadKeyCode(TheUi()), c.code) << int{c.key};
  // Eight reads have emptied the queue, so an extended key takes one call and leaves no second
  // half behind.
  EXPECT_TRUE(machine.keys.Empty());
}

}  // namespace
}  // namespace klv
