// Ordinary text output on the screen grid: wrapping, scrolling, CR, LF,
// the bell, and the cursor rules inside an output area.
#include <gtest/gtest.h>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  test::TestMachine machine;
};

TEST_F(ScreenTest, WritingIntoTheLastColumnMovesToTheNextLine) {
  SetOutputArea({11, 5, 15, 7});  // 5 columns by 3 lines
  SetTextAttr(0x1F);
  WriteText("ABCDE");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(ScreenRowText(5, 11, 5), "ABCDE");
  EXPECT_EQ(ScreenAttrAt(15, 5), 0x1F);
  EXPECT_EQ(ScreenRowText(5, 16, 1), " ");  // nothing outside the area
}

TEST_F(ScreenTest, MovingBelowTheLastLineScrollsTheAreaInTheCurrentColour) {
  SetOutputArea({11, 5, 15, 7});
  WriteText("11111222223333");
  SetTextAttr(0x4E);
  WriteText("3\r\n");  // fills line 3, wraps: scroll; then CR LF scrolls again
  EXPECT_EQ(ScreenRowText(5, 11, 5), "33333");
  EXPECT_EQ(ScreenRowText(6, 11, 5), "     ");
  EXPECT_EQ(ScreenRowText(7, 11, 5), "     ");
  EXPECT_EQ(ScreenAttrAt(11, 7), 0x4E);
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(ScreenRowText(4, 11, 5), "     ");  // rows outside the area untouched
}

TEST_F(ScreenTest, BellRingsWithoutMovingOrWriting) {
  SetOutputArea({1, 1, 80, 25});
  GotoXY(4, 2);
  WriteText("\a");
  EXPECT_EQ(Screen().bells, 1);
  EXPECT_EQ(WhereX(), 4);
  EXPECT_EQ(ScreenRowText(2, 1, 10), std::string(10, ' '));
}

TEST_F(ScreenTest, CursorMovesOutsideTheAreaAreIgnored) {
  SetOutputArea({10, 10, 19, 12});
  GotoXY(3, 2);
  GotoXY(11, 1);
  GotoXY(1, 4);
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ScreenTest, ScrollRectangleDownFillsTheFreedLine) {
  PutText(1, 1, "top", 0x07);
  PutText(1, 2, "mid", 0x07);
  ScrollDown({1, 1, 3, 3}, 1, 0x6E);
  EXPECT_EQ(ScreenRowText(1, 1, 3), "   ");
  EXPECT_EQ(ScreenAttrAt(1, 1), 0x6E);
  EXPECT_EQ(ScreenRowText(2, 1, 3), "top");
  EXPECT_EQ(ScreenRowText(3, 1, 3), "mid");
}

TEST_F(ScreenTest, BreakEndsTheProgramAtTheNextScreenWrite) {
  RequestBreak();
  const ProgramEnd end = test::RunUntilEnd([] { WriteText("x"); });
  EXPECT_EQ(end.exitCode, kBreakExitCode);
  EXPECT_EQ(ScreenRowText(1, 1, 1), " ");
}

}  // namespace
}  // namespace klv
