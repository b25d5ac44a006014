// The printer setup dialog on the headless screen: the form, walking
// through it with Enter, the code entries and what they store, the values
// shown again, and the refusal of a margin outside the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "print/setup_dialog.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

using Cells = decltype(ScreenState::cells);

using test::RecordingDisplay;

using test::RowOf;

// Builds a string byte by byte, so a zero byte survives: a literal such as "\0" turned into a
// std::string would end at the NUL and come out empty. Values up to 255 keep their bit pattern in
// the cast, so 255 becomes '\xFF'.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Form rows 1-7 are screen rows 7-13; form column 18 is screen column 38.
constexpr int kScreenColumnOfValues = 38;
constexpr std::uint8_t kYellow = 0x0E;
constexpr std::uint8_t kGreen = 0x0A;

// The texts stand in the order in which the form asks for them. An empty text becomes a bare
// Enter, which keeps the value already in that field.
struct Entries {
  std::string pageWidth, setCodes, resetCodes, lines, top, margin;
  char answer = 'N';
};

class SetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMachine(Machine{&display, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
  }
  // Queues a whole walk through the form before the dialog starts, because the dialog reads its
  // keys from the queue while it runs. A new form field needs its place in this list, or the later
  // entries land one field too early.
  void Type(const Entries& e) {
    for (const std::string* field : {&e.pageWidth, &e.setCodes, &e.resetCodes, &e.lines, &e.top, &e.margin}) {
      machine.keys.Type(*field).Press(13);
    }
    // The answer has no Enter after it: a Y or N closes the form at once, and an extra key would
    // be left in the queue and fail the check in Run.
    machine.keys.Press(static_cast<std::uint8_t>(e.answer));
  }
  // Runs one complete dialog on the current record and stores the record it returns, so a second
  // Run opens with the values left by the first. The recorded screens are cleared first, which
  // makes front() the first screen of this run.
  void Run(const Entries& e) {
    display.shown.clear();
    Type(e);
    const ProgramEnd end = test::RunUntilEnd([this] { settings = PrinterSetupDialog(TheUi(), settings); });
    // RunUntilEnd gives -1 when the code under test came back without ending the program.
    EXPECT_EQ(end.exitCode, -1) << "the dialog returns by itself";
    // An empty queue shows that the dialog took as many keys as were typed and did not stop early.
    EXPECT_TRUE(machine.keys.Empty());
  }
  // How many times the message box showed text (each shows it for 2 s).
  int MessagesShown(std::string_view text) const {
    // Counts changes rather than screens: a screen adds one when it shows the text and the screen
    // before it did not. A box presented on three screens in a row therefore counts once, and two
    // equal boxes count twice only with a screen without the text between them.
    int count = 0;
    const ScreenState* last = nullptr;
    for (const ScreenState& s : display.shown) {
      const bool showing = RowOf(s, 17, 7, static_cast<int>(text.size())) == text;
      if (showing && (last == nullptr || RowOf(*last, 17, 7, static_cast<int>(text.size())) != text)) ++count;
      last = &s;
    }
    return count;
  }
  SettingsRecord& Settings() { return settings; }
  // The record the dialog is given, and then the one it hands back.
  SettingsRecord settings;

  test::TestMachine machine;
  RecordingDisplay display;
};

// Each byte is written as an unsigned decimal number followed by a comma, the last one too. Byte
// 255 must read "255," and not "-1,", whatever the sign of char.
TEST(CodeTextTest, CodesToText) {
  struct Case {
    std::string codes, text;
  };
  const Case cases[] = {
      {"\x0F", "15,"},
      {"\x1B\x40", "27,64,"},
      {Bytes({0}), "0,"},
      {"", ""},
      {Bytes({255, 1, 100}), "255,1,100,"},
  };
  for (const Case& c : cases) EXPECT_EQ(CodesToText(c.codes), c.text);
  // Eighteen bytes are as many as the record holds for one code string. Their text is 18 * 4 = 72
  // characters, more than the form can show, and it still comes back whole.
  std::string all255;
  for (int i = 0; i < 18; ++i) all255 += "255,";
  EXPECT_EQ(CodesToText(std::string(18, '\xFF')), all255);
}

// An item is what stands before a comma. Leading blanks are skipped, anything that is not a whole
// number counts as 0, and a number keeps its low byte: 300 is 256 + 44 and gives 0x2C, while -255
// gives 1. Numbers outside 32 bits become 0 instead of wrapping; -2147483649 shows it, since its
// low byte would have been 0xFF.
TEST(CodeTextTest, TextToCodesItems) {
  test::TestMachine machine;
  struct Case {
    std::string text, codes;
  };
  const Case cases[] = {
      {"27,64,", "\x1B\x40"},
      {",,", Bytes({0, 0})},
      {"A,", Bytes({0})},
      {" 7,", "\x07"},
      {"7 ,", Bytes({0})},
      {"-1,", "\xFF"},
      {"300,", "\x2C"},
      {"256,", Bytes({0})},
      {"15,", "\x0F"},
      {"  ,", Bytes({0})},
      {"-,", Bytes({0})},
      {"1-2,", Bytes({0})},
      {"2147483647,", "\xFF"},
      {"2147483648,", Bytes({0})},
      {"-2147483648,", Bytes({0})},
      {"-2147483649,", Bytes({0})},
      {"-255,", "\x01"},
      {"65,66,67,", "ABC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToCodes(TheUi(), c.text), c.codes) << c.text;
  }
  // A message box waits two seconds on the fake clock, so a clock that has not moved means that no
  // box was shown.
  EXPECT_EQ(machine.clock.SleptMs(), 0) << "no message for any of these";
  // The conversion itself sets no limit of 18 bytes; the cut happens when the result is stored in
  // the record.
  EXPECT_EQ(TextToCodes(TheUi(), std::string(300, ',')), std::string(300, '\0'));
  // Without the last comma the whole text is refused, including the complete item "27," before it.
  // The result is empty and the message takes its 2000 ms.
  EXPECT_EQ(TextToCodes(TheUi(), "27,64"), "");
  EXPECT_EQ(machine.clock.SleptMs(), 2000);
}

TEST_F(SetupDialogTest, TheFormShowsLabelsAndCurrentValues) {
  const Cells before = Screen().cells;
  Run({"", "", "", "", "", "", 'n'});
  ASSERT_FALSE(display.shown.empty());
  // The first screen presented, before any key has changed the form.
  const ScreenState& s = display.shown.front();
  // The frame is 1 + 18 + 17 + 17 + 1 = 54 columns wide, from column 20 to column 73. The title
  // starts at 20 + 1 + 18 = 39, which is the cell checked for the title's colour below.
  EXPECT_EQ(RowOf(s, 6, 20, 54), "\xD5" + std::string(18, '\xCD') + "[ Printer Setup ]" +
                                     std::string(17, '\xCD') + "\xB8");
  EXPECT_EQ(s.At(39, 6).attr, 0x0C);
  EXPECT_EQ(s.At(20, 6).attr, 0x0D);
  // These are the values of a fresh SettingsRecord. Numbers are set to the right of their field,
  // code texts to the left of theirs, which is 34 columns wide.
  const std::string rows[] = {
      "Page Width.....[132]",
      "Set Printer....[15,                               ]",
      "Reset Printer..[18,                               ]",
      "Lines per Page.[60]",
      "Top Margin.....[ 3]",
      "Left Margin....[ 8]",
      "Suppress Form Feed ? (Y/N) [N]",
  };
  for (int i = 0; i < 7; ++i) {
    // Between the borders a row has 52 columns: one blank, the text, and blanks up to the right
    // border.
    EXPECT_EQ(RowOf(s, 7 + i, 21, 52), " " + rows[i] + std::string(51 - rows[i].size(), ' ')) << i;
    EXPECT_EQ(s.At(22, 7 + i).attr, kGreen);
  }
  EXPECT_EQ(s.At(kScreenColumnOfValues, 7).attr, kYellow);
  // Two columns into "15," stands the comma, which has the colour of the value and not that of the
  // label.
  EXPECT_EQ(s.At(kScreenColumnOfValues + 2, 8).attr, kYellow);
  EXPECT_EQ(s.At(50, 13).attr, kYellow);
  EXPECT_EQ(s.At(74, 10).attr, 0x08) << "shadow";
  EXPECT_EQ(Screen().cells, before) << "the window is gone afterwards";
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

TEST_F(SetupDialogTest, EnterThroughEveryFieldChangesOnlyTheAnswer) {
  struct Case {
    bool before;
    // Extended keys share the table with plain ones by adding 256. The entry 256 + 'Y' has the
    // letter's code but is still no answer, so the dialog has to tell the two kinds apart.
    std::vector<int> keys;  // ignored keys first; a value above 255 is an extended key
    bool after;
  };
  const Case cases[] = {
      {false, {'y'}, true},
      {false, {'x', 13, 27, ' ', 256 + 72, 256 + 'Y', 'Y'}, true},
      {true, {'n'}, false},
      {true, {256 + 'N', 256 + 49, '1', 'N'}, false},
  };
  for (const Case& c : cases) {
    Settings() = SettingsRecord{};
    Settings().suppressFormFeed = c.before;
    // The pending list has no field in the form and must come back as it went in. The count and
    // the slot differ from those of a fresh record, so a dialog that built a new record would be
    // noticed.
    Settings().pendingCount = 2;
    Settings().pendingFiles[1] = "C:\\KLV$12345.LST";
    const SettingsRecord old = Settings();
    display.shown.clear();
    // One Enter for each of the six fields, which brings the dialog to the Y/N question.
    for (int i = 0; i < 6; ++i) machine.keys.Press(13);
    for (int k : c.keys) {
      if (k > 255) {
        machine.keys.PressExtended(static_cast<std::uint8_t>(k - 256));
      } else {
        machine.keys.Press(static_cast<std::uint8_t>(k));
      }
    }
    const ProgramEnd end = test::RunUntilEnd([this] { settings = PrinterSetupDialog(TheUi(), settings); });
    EXPECT_EQ(end.exitCode, -1);
    EXPECT_TRUE(machine.keys.Empty());
    const SettingsRecord& now = Settings();
    EXPECT_EQ(now.suppressFormFeed, c.after);
    EXPECT_EQ(now.pageWidth, old.pageWidth);
    EXPECT_EQ(now.linesPerPage, old.linesPerPage);
    EXPECT_EQ(now.topMargin, old.topMargin);
    EXPECT_EQ(now.leftMargin, old.leftMargin);
    EXPECT_EQ(now.setPrinterCodes, old.setPrinterCodes);
    EXPECT_EQ(now.resetPrinterCodes, old.resetPrinterCodes);
    EXPECT_EQ(now.pendingCount, old.pendingCount);
    EXPECT_EQ(now.pendingFiles, old.pendingFiles);
    // Keys that are no answer are passed over in silence, without a bell or a message.
    EXPECT_EQ(Screen().bells, 0);
    EXPECT_EQ(machine.clock.SleptMs(), 0);
    // The answer is not written: the form still shows the old one.
    EXPECT_EQ(RowOf(display.shown.back(), 13, 50, 1), c.before ? "Y" : "N");
  }
  EXPECT_TRUE(std::filesystem::is_empty(machine.DriveC()));
  EXPECT_TRUE(std::filesystem::is_empty(machine.DriveZ())) << "nothing written to disk";
}

TEST_F(SetupDialogTest, CodeEntriesAndWhatTheyStore) {
  struct Case {
    std::string typed;
    std::string stored;  // the bytes, or the old ones when unchanged
    bool message;
  };
  // This is also the fresh record's set code. The reset code is given the same byte in the loop,
  // so one expected value serves both fields.
  const std::string unchanged = "\x0F";
  const Case cases[] = {
      {"27,64,", "\x1B\x40", false},   {"27,64", unchanged, true}, {"", unchanged, false},
      {",,", Bytes({0, 0}), false},    {"A,", Bytes({0}), false},  {" 7,", "\x07", false},
      {"7 ,", Bytes({0}), false},      {"-1,", "\xFF", false},     {"300,", "\x2C", false},
      {std::string(34, ','), std::string(18, '\0'), false},
  };
  for (const Case& c : cases) {
    // Both code fields follow the same rules, so each entry is tried in form row 2 and again in
    // form row 3.
    for (int row : {2, 3}) {
      Settings() = SettingsRecord{};
      Settings().resetPrinterCodes = unchanged;
      // The clock runs on through all cases, so the wait is measured as a difference.
      const std::int64_t slept = machine.clock.SleptMs();
      Entries e{"", "", "", "", "", "", 'N'};
      (row == 2 ? e.setCodes : e.resetCodes) = c.typed;
      Run(e);
      // The field typed into is compared with the case, and the other one must keep its byte. The
      // entry of 34 commas fills the field and stands for 34 zero bytes, of which the record keeps
      // 18.
      const CountedString<18>& codes = row == 2 ? Settings().setPrinterCodes : Settings().resetPrinterCodes;
      const CountedString<18>& other = row == 2 ? Settings().resetPrinterCodes : Settings().setPrinterCodes;
      EXPECT_EQ(codes.Str(), c.stored) << "[" << c.typed << "] row " << row;
      EXPECT_EQ(other.Str(), unchanged) << "[" << c.typed << "] row " << row;
      EXPECT_EQ(MessagesShown("Error in typed line..missing last comma"), c.message ? 1 : 0) << c.typed;
      EXPECT_EQ(machine.clock.SleptMs() - slept, c.message ? 2000 : 0) << c.typed;
    }
  }
}

TEST_F(SetupDialogTest, ChangedValuesAreShownWhenTheDialogOpensAgain) {
  Run({"80", "27,64,", "-1,", "66", "5", "10", 'y'});
  EXPECT_EQ(Settings().pageWidth, 80);
  EXPECT_EQ(Settings().setPrinterCodes.Str(), "\x1B\x40");
  EXPECT_EQ(Settings().resetPrinterCodes.Str(), "\xFF");
  EXPECT_EQ(Settings().linesPerPage, 66);
  EXPECT_EQ(Settings().topMargin, 5);
  EXPECT_EQ(Settings().leftMargin, 10);
  EXPECT_TRUE(Settings().suppressFormFeed);
  // Typed entries overwrite the shown values one by one; the rest stays.
  const ScreenState& typing = display.shown.back();
  // Typing "80" over "132" leaves the old last digit on the screen, and "5" over " 3" leaves "53".
  // The stored values are 80 and 5, so the entry is not read back from the screen.
  EXPECT_EQ(RowOf(typing, 7, 38, 3), "802");
  EXPECT_EQ(RowOf(typing, 9, 38, 5), "-1,  ");
  EXPECT_EQ(RowOf(typing, 11, 38, 2), "53");
  EXPECT_EQ(typing.At(38, 11).attr, kYellow);

  Run({"", "", "", "", "", "", 'Y'});
  // The reopened form shows the stored bytes and not the text once typed: the entry "-1," now
  // reads "255,".
  const ScreenState& again = display.shown.front();
  EXPECT_EQ(RowOf(again, 7, 38, 3), " 80");
  EXPECT_EQ(RowOf(again, 8, 37, 36), "[27,64," + std::string(28, ' ') + "]");
  EXPECT_EQ(RowOf(again, 9, 37, 36), "[255," + std::string(30, ' ') + "]");
  EXPECT_EQ(RowOf(again, 10, 38, 2), "66");
  EXPECT_EQ(RowOf(again, 11, 38, 2), " 5");
  EXPECT_EQ(RowOf(again, 12, 38, 2), "10");
  EXPECT_EQ(RowOf(again, 13, 50, 1), "Y");
}

TEST_F(SetupDialogTest, ALongCodeTextIsCutAtItsBracket) {
  Settings().setPrinterCodes = std::string(11, '\xFF');  // "255," eleven times: 44 columns
  Run({"", "", "", "", "", "", 'N'});
  const ScreenState& s = display.shown.front();
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "255,";
  // The field takes 34 of the 44 characters, which is eight whole items and "25" of the ninth. The
  // closing bracket and the frame keep their columns.
  EXPECT_EQ(RowOf(s, 8, 37, 36), "[" + eleven.substr(0, 34) + "]");
  EXPECT_EQ(RowOf(s, 8, 73, 1), "\xB3");
  EXPECT_EQ(RowOf(s, 9, 22, 16), "Reset Printer..[");
  EXPECT_EQ(RowOf(s, 9, 38, 4), "18, ");
  EXPECT_EQ(RowOf(s, 7, 22, 20), "Page Width.....[132]") << "nothing scrolled";
  // Only the display is cut; Enter on the field leaves all eleven bytes in the record.
  EXPECT_EQ(Settings().setPrinterCodes.Str(), std::string(11, '\xFF'));
}

TEST_F(SetupDialogTest, AMarginOutsideThePageIsAskedForAgain) {
  struct Case {
    std::string pageWidth;
    std::vector<std::string> margins;  // the entries typed, in turn
    int width, margin, messages;
  };
  const Case cases[] = {
      {"", {""}, 132, 8, 0},             // the old values fit
      {"5", {"", "9", "5", "4"}, 5, 4, 3},  // width 5 stored; 8, 9 and 5 refused
      {"10", {"12", ""}, 10, 8, 1},      // a refused entry is not kept
      {"", {"99"}, 132, 99, 0},          // 99 < 132
      {"0", {""}, 0, 8, 0},              // no margin is inside a page of 0: no trap
  };
  for (const Case& c : cases) {
    Settings() = SettingsRecord{};
    display.shown.clear();
    // The first Enter ends the page width, the next four pass the two code fields, the lines and
    // the top margin. The keys that follow belong to the left margin.
    machine.keys.Type(c.pageWidth).Press(13).Press(13).Press(13).Press(13).Press(13);
    for (const std::string& m : c.margins) machine.keys.Type(m).Press(13);
    machine.keys.Press('n');
    const ProgramEnd end = test::RunUntilEnd([this] { settings = PrinterSetupDialog(TheUi(), settings); });
    EXPECT_EQ(end.exitCode, -1) << c.pageWidth;
    EXPECT_TRUE(machine.keys.Empty()) << c.pageWidth;
    // Drops what a failed case may have left, so that it does not type into the next one.
    machine.keys.Clear();
    // The new width is stored although the margin after it is refused; the margin is measured
    // against the new width, not the old one.
    EXPECT_EQ(Settings().pageWidth, c.width) << c.pageWidth;
    EXPECT_EQ(Settings().leftMargin, c.margin) << c.pageWidth;
    EXPECT_EQ(MessagesShown("Left Margin must be less than Page Width"), c.messages) << c.pageWidth;
  }
}

// Too few lines per page for a layout (each program line on a page of its
// own, below the three header lines) are asked for again, as the margin is.
TEST_F(SetupDialogTest, TooFewLinesPerPageAreAskedForAgain) {
  struct Case {
    std::int16_t old;
    std::vector<std::string> entries;  // typed in turn
    int lines, messages;
  };
  // Five is the least value accepted. An empty entry stands for the old value and is tested like a
  // typed one, so an old 0 is refused, and "00" is refused as 0.
  const Case cases[] = {
      {60, {""}, 60, 0},               // the old value stands
      {60, {"0", "66"}, 66, 1},        // 0 refused
      {60, {"4", "1", "5"}, 5, 2},     // one line per page refused; two is a layout
      {0, {"", "00", "12"}, 12, 2},    // a file's 0 is not kept by Enter either
  };
  for (const Case& c : cases) {
    Settings() = SettingsRecord{};
    Settings().linesPerPage = c.old;
    display.shown.clear();
    // Three Enters pass the page width and the two code fields.
    machine.keys.Press(13).Press(13).Press(13);
    for (const std::string& e : c.entries) machine.keys.Type(e).Press(13);
    // After an accepted entry, two Enters pass the margins and the answer closes the form.
    machine.keys.Press(13).Press(13).Press('n');
    const ProgramEnd end = test::RunUntilEnd([this] { settings = PrinterSetupDialog(TheUi(), settings); });
    EXPECT_EQ(end.exitCode, -1) << c.entries.front();
    EXPECT_TRUE(machine.keys.Empty()) << c.entries.front();
    machine.keys.Clear();
    EXPECT_EQ(Settings().linesPerPage, c.lines) << c.entries.front();
    EXPECT_EQ(MessagesShown("Lines per Page must be 5 or more"), c.messages) << c.entries.front();
  }
}

}  // namespace
}  // namespace klv
