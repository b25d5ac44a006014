// The entry fields and the help window on the headless screen: key sets,
// echo, Backspace, full fields, the values returned, and F1 help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/input_fields.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {
namespace {

using Cells = decltype(ScreenState::cells);

using test::RecordingDisplay;

using test::RowOf;

constexpr std::uint8_t kYellow = 0x0E;

// Fields run inside the setup dialog's window (text area from screen
// column 21, row 7); field column 18 is screen column 38.
class InputFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installed machine takes its devices from TestMachine except the display, which is the
    // fixture's own recorder, so a test can look back at pictures taken while a field was still
    // waiting for keys.
    InstallMachine(Machine{&display, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
    OpenFramedWindow(TheUi(), 6, 20, 9, 54, 0x0A, 0x0D);
    WriteAt(TheUi(), 2, 1, "Page Width.....[   ]");
    WriteAt(TheUi(), 2, 2, "Set Printer....[                                  ]");
    // Set after the labels are drawn, so that the old values below and the characters a field
    // echoes share this attribute. A cell that still shows an old value proves that typing did not
    // reach it.
    SetTextAttr(kYellow);
    WriteAt(TheUi(), 18, 1, "132");
    WriteAt(TheUi(), 18, 2, "27,64,");
  }
  // The count runs on through a test, so a test with several fields compares it with a reading
  // taken before each one.
  int Bells() const { return Screen().bells; }

  test::TestMachine machine;
  RecordingDisplay display;
};

TEST(FieldKeySetsTest, AcceptedAndRefusedCodes) {
  struct Case {
    std::uint8_t code;
    bool numeric, text;
  };
  // In this table a code the numeric field takes is also taken by the text field: digits,
  // Backspace, Enter and 187, which is scan::kF1 (59) plus 128. Its neighbour 188 is in neither
  // set.
  const Case cases[] = {
      {'0', true, true},   {'9', true, true},   {8, true, true},     {13, true, true},
      {187, true, true},   {'a', false, true},  {'z', false, true},  {'A', false, true},
      {'Z', false, true},  {' ', false, true},  {'#', false, true},  {'(', false, true},
      {')', false, true},  {',', false, true},  {'-', false, true},  {'.', false, true},
      {':', false, true},  {'\\', false, true}, {'_', false, true},  {'!', false, false},
      {'*', false, false}, {27, false, false},  {'/', false, false}, {';', false, false},
      {'@', false, false}, {'[', false, false}, {'`', false, false}, {'{', false, false},
      {'"', false, false}, {'+', false, false}, {0, false, false},   {200, false, false},
      {208, false, false}, {188, false, false}, {0x82, false, false}, {'\t', false, false},
  };
  for (const Case& c : cases) {
    // int{} makes a failure print the code as a number; a uint8_t would stream as a character,
    // unreadable for 0 or 8.
    EXPECT_EQ(IsNumericFieldKey(c.code), c.numeric) << int{c.code};
    EXPECT_EQ(IsTextFieldKey(c.code), c.text) << int{c.code};
  }
}

TEST_F(InputFieldsTest, TextFieldTakesItsSetAndRingsForTheRest) {
  // Four of these keys ring: '!', '*', Esc and Up. Up is read as two bytes, 0 and a scan code, yet
  // it rings once, so the field must take the pair as one key. Esc neither ends the field nor
  // clears it.
  machine.keys.Type("a:\\").Type("!").Type("*").Press(27).PressExtended(scan::kUp).Type("Z9").Press(13);
  const std::string text = TextField(TheUi(), 18, 2, 34, 'M');
  EXPECT_EQ(text, "a:\\Z9");
  EXPECT_EQ(Bells(), 4);
  // Five characters replace the first five of "27,64,", so its last comma still stands on the
  // screen although the returned text leaves it out. The cursor ends at 18 + 5 = 23.
  EXPECT_EQ(ScreenRowText(8, 38, 8), "a:\\Z9,  ");
  EXPECT_EQ(ScreenAttrAt(38, 8), kYellow);
  EXPECT_EQ(WhereX(), 23);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(InputFieldsTest, NumericFieldValues) {
  struct Case {
    std::string keys;  // '<' stands for Backspace
    int maxDigits;
    int expected;
    int bells;
  };
  // -1 means that no digit was left at Enter, which keeps it apart from a typed zero: "5<" gives
  // -1, "000" gives 0. In "9a-8" the two refused keys ring but take no room, so the 8 still fits a
  // field of two digits and makes 98.
  const Case cases[] = {
      {"1234", 3, 123, 0}, {"07", 2, 7, 0},   {"", 3, -1, 0},     {"5<", 2, -1, 0},
      {"12<3", 3, 13, 0},  {"<<4", 2, 4, 0},  {"9a-8", 2, 98, 2}, {"000", 3, 0, 0},
      {"9999", 4, 9999, 0}, {"1 2", 3, 12, 1},
  };
  for (const Case& c : cases) {
    // Keys left over from a failed row would otherwise be typed into the next field.
    machine.keys.Clear();
    for (char k : c.keys) machine.keys.Press(k == '<' ? 8 : static_cast<std::uint8_t>(k));
    machine.keys.Press(13);
    const int bellsBefore = Bells();
    EXPECT_EQ(NumericField(TheUi(), 18, 1, c.maxDigits, 'M'), c.expected) << c.keys;
    EXPECT_EQ(Bells() - bellsBefore, c.bells) << c.keys;
    EXPECT_TRUE(machine.keys.Empty());
  }
}

TEST_F(InputFieldsTest, AFullFieldDropsKeysWithoutASound) {
  // The 3 and the 4 find the field full and are lost, but Enter still ends it. Both digits are in
  // the key set and merely have no room, which is why they do not ring as a refused key does.
  machine.keys.Type("1234").Press(13);
  EXPECT_EQ(NumericField(TheUi(), 18, 1, 2, 'M'), 12);
  EXPECT_EQ(Bells(), 0);
  EXPECT_EQ(ScreenRowText(7, 38, 3), "122");  // the third cell still shows the old value
  machine.keys.Type("abcdef").Press(13);
  EXPECT_EQ(TextField(TheUi(), 18, 2, 4, 'M'), "abcd");
  EXPECT_EQ(Bells(), 0);
  EXPECT_EQ(ScreenRowText(8, 38, 6), "abcd4,");
}

TEST_F(InputFieldsTest, BackspaceLeavesABlankAndTheCursorOnIt) {
  // The cells go from "132" to "932" and then " 32"; the second Backspace finds nothing to erase
  // and must not move the cursor left of the field. 4 and 5 make "452", and the last Backspace
  // turns that into "4 2".
  machine.keys.Type("9").Press(8).Press(8).Type("45").Press(8).Press(13);
  EXPECT_EQ(NumericField(TheUi(), 18, 1, 3, 'M'), 4);
  EXPECT_EQ(ScreenRowText(7, 38, 3), "4 2");
  EXPECT_EQ(ScreenAttrAt(39, 7), kYellow);
  EXPECT_EQ(WhereX(), 19);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(Bells(), 0) << "Backspace on an empty field is silent";

  machine.keys.Type("ab").Press(8).Press(13);
  EXPECT_EQ(TextField(TheUi(), 18, 2, 34, 'M'), "a");
  EXPECT_EQ(ScreenRowText(8, 38, 3), "a ,");
  EXPECT_EQ(WhereX(), 19);
}

TEST_F(InputFieldsTest, HelpOpensOnF1AndTheFieldGoesOnUnchanged) {
  for (int textField = 0; textField < 2; ++textField) {
    const int row = textField ? 2 : 1;
    // Taken anew in each pass, since the first pass leaves 123 in the numeric field and that is
    // background for the second.
    const Cells before = Screen().cells;
    const int bellsBefore = Bells();
    display.shown.clear();
    // Two digits go in before F1 and one after Esc, so a result of 123 proves that the field kept
    // its text and its place while help was open.
    machine.keys.Type("12").PressExtended(scan::kF1);
    // In help every key but Esc is read and ignored, without a sound.
    machine.keys.Type("x!").Press(13).PressExtended(scan::kF1).PressExtended(scan::kDown).Press(8);
    machine.keys.Press(27).Type("3").Press(13);
    std::string result;
    if (textField) {
      result = TextField(TheUi(), 18, row, 34, 'M');
    } else {
      result = std::to_string(NumericField(TheUi(), 18, row, 3, 'M'));
    }
    EXPECT_EQ(result, "123");
    EXPECT_EQ(Bells(), bellsBefore);
    EXPECT_TRUE(machine.keys.Empty());
    EXPECT_EQ(WhereX(), 21);
    EXPECT_EQ(WhereY(), row);
    // Only the three echoed cells changed, and the one typed after help is
    // in the field's colour too.
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int col = 1; col <= kScreenColumns; ++col) {
        // Window row 1 is screen row 7 and window column 18 is screen column 38, so three digits
        // land in columns 38 to 40. The other cells must be as before, which shows that closing
        // help put back what it covered.
        const bool echoed = r == row + 6 && col >= 38 && col <= 40;
        if (echoed) continue;
        EXPECT_EQ(Screen().At(col, r), before[(r - 1) * kScreenColumns + col - 1]) << col << "," << r;
      }
    }
    EXPECT_EQ(ScreenRowText(row + 6, 38, 3), "123");
    EXPECT_EQ(ScreenAttrAt(40, row + 6), kYellow);

    // What the help window showed while it waited for Esc.
    const ScreenState* help = nullptr;
    // The pointer ends on the last picture that matches. It points into display.shown, which must
    // not grow or be cleared until the checks below are done.
    for (const ScreenState& s : display.shown) {
      if (RowOf(s, 6, 11, 29) == "Help for Main Menu entry.....") help = &s;
    }
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(RowOf(*help, 5, 20, 44), "[ORVANTE HELP  ---   Press ESC to quit Help]");
    EXPECT_EQ(help->At(20, 5).attr, 0x0C);
    // Corners at (10,5) and (74,10) leave columns 11 to 73, which is 63 characters, and rows 6 to
    // 9 for four lines. Lines are compared padded to 63, so remains of the form underneath would
    // be noticed.
    EXPECT_EQ(help->At(10, 5).ch, frame::kTopLeft);
    EXPECT_EQ(help->At(10, 5).attr, 0x0C);
    EXPECT_EQ(help->At(74, 10).ch, frame::kBottomRight);
    EXPECT_EQ(RowOf(*help, 7, 11, 63), std::string(63, ' '));
    const std::string third = "Press the number next to the selection you wish to";
    const std::string fourth = "make.  Press the spacebar to clear the ERROR line.";
    EXPECT_EQ(RowOf(*help, 8, 11, 63), third + std::string(63 - third.size(), ' '));
    EXPECT_EQ(RowOf(*help, 9, 11, 63), fourth + std::string(63 - fourth.size(), ' '));
    EXPECT_EQ(help->At(11, 9).attr, 0x0E);
    // No shadow: the cell right of the frame keeps its attribute.
    EXPECT_EQ(help->At(75, 7).attr, before[6 * kScreenColumns + 74].attr);
  }
}

TEST_F(InputFieldsTest, HelpForAnotherTopicShowsNothing) {
  const Cells before = Screen().cells;
  machine.keys.Type("x");
  // A topic with nothing to show must return without reading a key: the waiting x stays for the
  // caller, and the one open window is the fixture's form.
  ShowHelp(TheUi(), 'Q');
  EXPECT_EQ(Screen().cells, before);
  EXPECT_EQ(machine.keys.Remaining(), 1u);
  EXPECT_EQ(OpenWindowCount(TheUi()), 1);
}

TEST_F(InputFieldsTest, TextFieldShowsTheCursorWhileItRunsNumericFieldLeavesItAlone) {
  HideCursor(TheUi());
  machine.keys.Type("7").Press(13);
  NumericField(TheUi(), 18, 1, 3, 'M');
  EXPECT_FALSE(Screen().CursorVisible());
  for (const ScreenState& s : display.shown) EXPECT_FALSE(s.CursorVisible());

  display.shown.clear();
  machine.keys.Type("7").Press(13);
  TextField(TheUi(), 18, 2, 34, 'M');
  // With no picture recorded, the loop below would pass without having checked anything.
  ASSERT_FALSE(display.shown.empty());
  for (const ScreenState& s : display.shown) EXPECT_TRUE(s.CursorVisible());
  EXPECT_FALSE(Screen().CursorVisible());
}

}  // namespace
}  // namespace klv
