// The file picker on the headless screen and a temporary drive C:: what a
// listing holds and in which order, the window and its title, the bar and
// scrolling, moving between directories, Esc, and listings that fail.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/file_picker.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {
namespace {

using Cells = decltype(ScreenState::cells);

using test::RecordingDisplay;

using test::RowOf;

// The 14 cells of a list line (screen columns 31-44 for the window at column 30).
std::string ListLine(const ScreenState& s, int line) { return RowOf(s, 8 + line, 31, 14); }

std::string Line(std::string_view display) {
  std::string out = " " + std::string(display);
  out.resize(14, ' ');
  return out;
}

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

constexpr std::uint8_t kWindowAttr = 0x6E;
constexpr std::uint8_t kBarAttr = 0x70;

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMachine(Machine{&display, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
  }
  void File(const std::string& relative) { test::WriteHostFile(machine.HostC(relative), "x"); }
  void Dir(const std::string& relative) { std::filesystem::create_directories(machine.HostC(relative)); }
  std::optional<std::string> Pick(std::string_view mask = "*.BAS") {
    display.shown.clear();
    return PickFile(TheUi(), Drives(), mask, 6, 14, 30, 8);
  }
  // The screen as the picker showed it while it waited for the nth key (from 0).
  const ScreenState& AtKey(std::size_t n) const { return display.shown.at(n); }

  test::TestMachine machine;
  RecordingDisplay display;
};

TEST(PickerPiecesTest, EntryDisplayText) {
  struct Case {
    std::string entry, shown;
  };
  const Case cases[] = {
      {"GAME.BAS", "GAME    .BAS"}, {"ABCDEFGH.BAS", "ABCDEFGH.BAS"}, {"A.B", "A       .B"},
      {"README", "README  "},         {"SUB\\", "SUB\\"},             {"..\\", "..\\"},
      {"X.BAS\\", "X.BAS\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryDisplayText(c.entry), c.shown) << c.entry;
}

TEST(PickerPiecesTest, OnlyPlainDirectoriesAreListed) {
  struct Case {
    std::string name;
    std::uint8_t attributes;
    bool listed;
  };
  const Case cases[] = {
      {"SUB", 0x10, true},   {"..", 0x10, true},    {".", 0x10, false},   {"ARCH", 0x30, false},
      {"RO", 0x11, false},   {"HID", 0x12, false},  {"SYS", 0x14, false}, {"GAME.BAS", 0x20, false},
      {"PLAIN", 0x00, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListsAsDirectory(FindEntry{c.name, c.attributes, 0}), c.listed) << c.name;
  }
}

TEST(PickerPiecesTest, LongDirectoryTitlesShowTheirEnd) {
  const std::string d48 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\";
  ASSERT_EQ(d48.size(), 48u);
  EXPECT_EQ(FitEnd("C:\\", 48u), "C:\\");
  EXPECT_EQ(FitEnd(d48, 48u), d48);
  EXPECT_EQ(FitEnd(d48 + "FFFFFFFF\\", 48u), "..." + (d48 + "FFFFFFFF\\").substr(12));
  EXPECT_EQ(FitEnd(d48 + "FFFFFFFF\\", 48u).size(), 48u);
}

TEST_F(FilePickerTest, ListsMatchingFilesThenPlainSubdirectories) {
  File("zeta.bas");
  File("alpha.bas");
  File("notes.txt");
  File("readme");
  File("long_name_file.bas");  // not an 8.3 name: DOS never sees it
  File(".hide.bas");           // hidden
  Dir("sub");
  Dir("x.bas");                // a directory matching the mask is still a directory
  Dir(".hdir");
  const Cells before = Screen().cells;
  machine.keys.Press(27);
  EXPECT_EQ(Pick(), std::nullopt);
  const ScreenState& s = AtKey(0);
  const std::vector<std::string> expected = {"ALPHA.BAS", "ZETA.BAS", "SUB\\", "X.BAS\\"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(ListLine(s, static_cast<int>(i) + 1), Line(EntryDisplayText(expected[i]))) << i;
  }
  // Four lines shown: the frame closes right under them, 16 columns wide.
  EXPECT_EQ(RowOf(s, 13, 30, 16), "\xD4" + std::string(14, '\xCD') + "\xBE");
  EXPECT_EQ(RowOf(s, 8, 30, 16), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD" "C:\\" "\xCD\xCD\xCD\xCD\xCD\xB8");
  EXPECT_EQ(s.At(37, 8).attr, kWindowAttr);
  // The bar on line 1, by attributes only.
  for (int col = 31; col <= 44; ++col) {
    EXPECT_EQ(s.At(col, 9).attr, kBarAttr);
    EXPECT_EQ(s.At(col, 10).attr, kWindowAttr);
  }
  EXPECT_EQ(s.At(46, 10).attr, 0x08) << "shadow";
  EXPECT_EQ(Screen().cells, before);
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

// Programs in a tree nobody may write are still there to be picked.
TEST_F(FilePickerTest, ADirectoryWithoutWriteBitsIsListedAndEntered) {
  File("ro/game.bas");
  Dir("sub");
  ::chmod(machine.HostC("ro").c_str(), 0555);
  machine.keys.Press(13).Press(13);
  const std::optional<std::string> picked = Pick();
  ::chmod(machine.HostC("ro").c_str(), 0755);
  EXPECT_EQ(picked, "C:\\RO\\GAME.BAS");
  EXPECT_EQ(ListLine(AtKey(0), 1), Line("RO\\"));
  EXPECT_EQ(ListLine(AtKey(0), 2), Line("SUB\\"));
  EXPECT_EQ(ListLine(AtKey(1), 1), Line("GAME    .BAS"));
}

TEST_F(FilePickerTest, MoreThanThirteenEntriesScrollUnderTheBar) {
  for (int i = 1; i <= 20; ++i) File(Numbered("f%02d.bas", i));
  // 25 Downs run past the end; 12 Ups bring the bar to line 1 (entry 8);
  // one more Up scrolls down to entry 7.
  for (int i = 0; i < 25; ++i) machine.keys.PressExtended(scan::kDown);
  for (int i = 0; i < 13; ++i) machine.keys.PressExtended(scan::kUp);
  machine.keys.Press(13);
  EXPECT_EQ(Pick(), "C:\\F07.BAS");

  const ScreenState& first = AtKey(0);
  for (int line = 1; line <= 13; ++line) {
    EXPECT_EQ(ListLine(first, line), Line(Numbered("F%02d     .BAS", line)));
  }
  EXPECT_EQ(RowOf(first, 22, 32, 12), "[More Files]");
  EXPECT_EQ(RowOf(first, 22, 30, 2), "\xD4\xCD");
  EXPECT_EQ(first.At(32, 22).attr, kWindowAttr);

  // Each extended key is two reads: after 12 Downs the bar is on the last
  // line; the 13th scrolls once; after 25 Downs entries 8 to 20 are shown.
  const ScreenState& afterTwelve = AtKey(2 * 12);
  EXPECT_EQ(ListLine(afterTwelve, 1), Line("F01     .BAS"));
  EXPECT_EQ(afterTwelve.At(44, 21).attr, kBarAttr);
  const ScreenState& afterThirteen = AtKey(2 * 13);
  EXPECT_EQ(ListLine(afterThirteen, 1), Line("F02     .BAS"));
  EXPECT_EQ(ListLine(afterThirteen, 13), Line("F14     .BAS"));
  const ScreenState& atEnd = AtKey(2 * 25);
  EXPECT_EQ(ListLine(atEnd, 1), Line("F08     .BAS"));
  EXPECT_EQ(ListLine(atEnd, 13), Line("F20     .BAS"));
  EXPECT_EQ(atEnd.At(31, 21).attr, kBarAttr);
  const ScreenState& atEnter = AtKey(2 * 38);
  EXPECT_EQ(ListLine(atEnter, 1), Line("F07     .BAS"));
  EXPECT_EQ(ListLine(atEnter, 2), Line("F08     .BAS"));
  EXPECT_EQ(ListLine(atEnter, 13), Line("F19     .BAS"));
  EXPECT_EQ(atEnter.At(31, 9).attr, kBarAttr);
  EXPECT_EQ(atEnter.At(31, 10).attr, kWindowAttr);
  // Scrolling moves only the bar's 14 columns: the frame stays.
  EXPECT_EQ(RowOf(atEnter, 9, 30, 1), "\xB3");
  EXPECT_EQ(RowOf(atEnter, 9, 45, 1), "\xB3");
}

// PgDn, PgUp, Home and End move the bar a window's height or to either end,
// the window showing the page it lands on; "[More Files]" stands on the
// bottom frame line only while entries lie below the window.
TEST_F(FilePickerTest, PageAndEndKeysAndTheMoreFilesTitle) {
  for (int i = 1; i <= 20; ++i) File(Numbered("f%02d.bas", i));
  struct Row {
    const char* name;
    std::vector<std::uint8_t> keys;  // scan codes of extended keys; 0 below 32: typed as they are
    int picked;                      // the entry chosen by the Enter after them
    int top;                         // the first entry shown then
    bool more;
  };
  const std::vector<Row> rows = {
      {"nothing", {}, 1, 1, true},
      {"End", {scan::kEnd}, 20, 8, false},
      {"End, Home", {scan::kEnd, scan::kHome}, 1, 1, true},
      {"PgDn", {scan::kPgDn}, 14, 8, false},
      {"PgDn twice", {scan::kPgDn, scan::kPgDn}, 20, 8, false},
      {"PgDn, PgUp", {scan::kPgDn, scan::kPgUp}, 1, 1, true},
      {"PgUp at the top", {scan::kPgUp}, 1, 1, true},
      {"Down to line 5, PgDn", {scan::kDown, scan::kDown, scan::kDown, scan::kDown, scan::kPgDn}, 18, 8, false},
      {"End, PgUp", {scan::kEnd, scan::kPgUp}, 7, 1, true},
      {"End, Up past the page, then PgUp", {scan::kEnd, scan::kUp, scan::kUp, scan::kUp, scan::kUp, scan::kUp,
                                             scan::kUp, scan::kUp, scan::kUp, scan::kUp, scan::kUp, scan::kUp,
                                             scan::kUp, scan::kUp, scan::kPgUp}, 1, 1, true},
      {"Down to the last line: more below still", std::vector<std::uint8_t>(12, scan::kDown), 13, 1, true},
      {"Down once more: the last entry shows", std::vector<std::uint8_t>(19, scan::kDown), 20, 8, false},
      {"the letters of the same codes are no keys", {'G' + 128, 'I' + 128, 'O' + 128, 'Q' + 128}, 1, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const std::uint8_t k : r.keys) {
      if (k >= 128) {
        machine.keys.Press(static_cast<std::uint8_t>(k - 128));
      } else {
        machine.keys.PressExtended(k);
      }
    }
    machine.keys.Press(13);
    EXPECT_EQ(Pick(), "C:\\" + Numbered("F%02d.BAS", r.picked));
    const ScreenState& shown = display.shown.back();
    for (int line = 1; line <= 13; ++line) {
      const int entry = r.top + line - 1;
      EXPECT_EQ(ListLine(shown, line), Line(Numbered("F%02d     .BAS", entry))) << line;
      EXPECT_EQ(shown.At(31, 8 + line).attr, entry == r.picked ? kBarAttr : kWindowAttr) << line;
    }
    EXPECT_EQ(RowOf(shown, 22, 32, 12), r.more ? std::string("[More Files]") : std::string(12, '\xCD'));
    EXPECT_EQ(RowOf(shown, 22, 30, 2), "\xD4\xCD");
    EXPECT_EQ(RowOf(shown, 22, 44, 2), "\xCD\xBE");
  }
}

TEST_F(FilePickerTest, UpOnTheFirstAndDownOnTheLastChangeNothing) {
  File("one.bas");
  File("two.bas");
  machine.keys.PressExtended(scan::kUp).PressExtended(scan::kUp).Press(13);
  EXPECT_EQ(Pick(), "C:\\ONE.BAS");
  for (int i = 0; i < 5; ++i) machine.keys.PressExtended(scan::kDown);
  machine.keys.Press(13);
  EXPECT_EQ(Pick(), "C:\\TWO.BAS");
  EXPECT_EQ(ListLine(AtKey(10), 2), Line("TWO     .BAS"));
  EXPECT_EQ(AtKey(10).At(31, 10).attr, kBarAttr);
}

TEST_F(FilePickerTest, OtherKeysAreIgnoredSilentlyAndPIsDown) {
  File("one.bas");
  File("two.bas");
  machine.keys.Type("x ").PressExtended(scan::kLeft).PressExtended(scan::kF1).Press(8).Type("P").Press(13);
  EXPECT_EQ(Pick(), "C:\\TWO.BAS");
  EXPECT_EQ(Screen().bells, 0);
}

TEST_F(FilePickerTest, EnterOnASubdirectoryAndOnTheParentEntry) {
  File("game.bas");
  File("progs/test.bas");
  Dir("progs/deep");
  // C:\ lists GAME.BAS, PROGS\; C:\PROGS\ lists TEST.BAS, ..\, DEEP\.
  machine.keys.PressExtended(scan::kDown).Press(13);
  machine.keys.PressExtended(scan::kDown).Press(13);
  machine.keys.Press(13);
  const Cells before = Screen().cells;
  EXPECT_EQ(Pick(), "C:\\GAME.BAS");
  // The second listing: its own window titled with the directory.
  const ScreenState& sub = AtKey(3);
  EXPECT_EQ(RowOf(sub, 8, 30, 16), "\xD5\xCD\xCD\xCD" "C:\\PROGS\\" "\xCD\xCD\xB8");
  EXPECT_EQ(ListLine(sub, 1), Line("TEST    .BAS"));
  EXPECT_EQ(ListLine(sub, 2), Line("..\\"));
  EXPECT_EQ(ListLine(sub, 3), Line("DEEP\\"));
  EXPECT_EQ(RowOf(sub, 12, 30, 1), "\xD4");
  // Only one window at a time: under the second listing the screen is as before.
  EXPECT_EQ(RowOf(sub, 13, 30, 16), RowOf(Screen(), 13, 30, 16));
  const ScreenState& back = AtKey(6);
  EXPECT_EQ(RowOf(back, 8, 37, 3), "C:\\");
  EXPECT_EQ(ListLine(back, 1), Line("GAME    .BAS"));
  EXPECT_EQ(Screen().cells, before);
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

TEST_F(FilePickerTest, EscReturnsTheDirectoryShownAndTheCurrentDirectoryStays) {
  File("progs/test.bas");
  File("top.bas");
  ASSERT_EQ(machine.drives.ChangeDir("C:\\PROGS"), DosError::kNone);
  machine.keys.PressExtended(scan::kDown).Press(13);  // ..\ to the root
  machine.keys.PressExtended(scan::kDown).Press(27);  // Esc on PROGS\ there
  EXPECT_EQ(Pick(), std::nullopt);
  std::string cwd;
  ASSERT_EQ(machine.drives.CurrentDir('C', cwd), DosError::kNone);
  EXPECT_EQ(cwd, "C:\\PROGS");

  machine.keys.Press(13);
  EXPECT_EQ(Pick(), "C:\\PROGS\\TEST.BAS") << "a relative mask starts in the current directory";
  machine.keys.Press(27);
  EXPECT_EQ(Pick("C:\\PROGS\\*.BAS"), std::nullopt);
  EXPECT_EQ(RowOf(AtKey(0), 8, 30, 16), "\xD5\xCD\xCD\xCD" "C:\\PROGS\\" "\xCD\xCD\xB8") << "the listing was shown";
}

TEST_F(FilePickerTest, LongDirectoryTextsKeepTheWindowOnTheScreen) {
  struct Case {
    std::string dir;   // host path under C:
    std::string title;  // as shown from column titleColumn of row 8
    int titleColumn;
    int rightColumn;    // of the frame
    // A subdirectory to go down into, where its GAME.BAS is chosen; without
    // one, Esc on the first listing.
    std::string enter;
    std::string enteredTitle;  // that listing's title, from column 31
  };
  const std::string d39 = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/";
  const std::string t39 = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\";
  const std::string t75 = t39 + "EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\";
  const Case cases[] = {
      {d39 + "EEEEEEE", t39 + "EEEEEEE\\", 32, 79, "", ""},                          // 47: whole
      {d39 + "EEEEEEEE", t39 + "EEEEEEEE\\", 31, 80, "", ""},                        // 48: whole
      {d39 + "EEEEEEEE/FFFFFFFF", "..." + (t39 + "EEEEEEEE\\FFFFFFFF\\").substr(12), 31, 80, "", ""},  // 57
      // 66, then down into a directory of 75: the files there are reached.
      {d39 + "EEEEEEEE/FFFFFFFF/GGGGGGGG", "..." + t75.substr(21, 45 - 9), 31, 80, "HHHHHHHH",
       "..." + t75.substr(30)},
  };
  for (const Case& c : cases) {
    File(c.dir + "/prog.bas");
    std::string full = "C:\\" + c.dir + "/";
    for (char& ch : full) ch = ch == '/' ? '\\' : ch;
    if (c.enter.empty()) {
      machine.keys.Press(27);
      EXPECT_EQ(Pick(full + "*.BAS"), std::nullopt);
    } else {
      // PROG.BAS, ..\, then the subdirectory.
      File(c.dir + "/" + c.enter + "/game.bas");
      machine.keys.PressExtended(scan::kDown).PressExtended(scan::kDown).Press(13).Press(13);
      EXPECT_EQ(Pick(full + "*.BAS"), full + c.enter + "\\GAME.BAS");
      // Two reads for each arrow key: the second listing waits for the sixth.
      ASSERT_EQ(display.shown.size(), 6u);
      EXPECT_EQ(RowOf(AtKey(5), 8, 31, static_cast<int>(c.enteredTitle.size())), c.enteredTitle);
      EXPECT_EQ(ListLine(AtKey(5), 1), Line("GAME    .BAS"));
    }
    const ScreenState& s = AtKey(0);
    EXPECT_EQ(RowOf(s, 8, c.titleColumn, static_cast<int>(c.title.size())), c.title) << c.dir;
    EXPECT_EQ(s.At(c.rightColumn, 8).ch, frame::kTopRight) << c.dir;
    EXPECT_EQ(s.At(c.rightColumn, 9).ch, frame::kVertical) << c.dir;
    EXPECT_EQ(ListLine(s, 1), Line("PROG    .BAS"));
  }
}

TEST_F(FilePickerTest, ListingsOfMoreThan255FilesHoldThemAll) {
  for (int i = 1; i <= 300; ++i) File(Numbered("f%03d.bas", i));
  for (int i = 0; i < 299; ++i) machine.keys.PressExtended(scan::kDown);
  machine.keys.Press(13);
  EXPECT_EQ(Pick(), "C:\\F300.BAS");
  EXPECT_EQ(ListLine(AtKey(2 * 299), 13), Line("F300    .BAS"));
  EXPECT_EQ(ListLine(AtKey(2 * 299), 1), Line("F288    .BAS"));
  // Entry 256 is reachable too, not a wrap-around to entry 1.
  for (int i = 0; i < 255; ++i) machine.keys.PressExtended(scan::kDown);
  machine.keys.Press(13);
  EXPECT_EQ(Pick(), "C:\\F256.BAS");
}

TEST_F(FilePickerTest, DirectoriesThatCannotBeListedEndThePicker) {
  test::WriteHostFile(machine.DriveZ() / "old.bas", "x");
  machine.keys.Press(13);
  ASSERT_EQ(Pick("Z:\\*.BAS"), "Z:\\OLD.BAS");
  // A root holding one file that does not match and no directory: the
  // searches succeed with nothing to list.
  File("notes.txt");
  auto expectFailure = [&](const std::string& mask) {
    const Cells before = Screen().cells;
    machine.keys.Clear();
    machine.keys.Press(13);
    const ProgramEnd end = test::RunUntilEnd([&] { EXPECT_EQ(Pick(mask), std::nullopt) << mask; });
    EXPECT_EQ(end.exitCode, -1) << mask;
    EXPECT_EQ(machine.keys.Remaining(), 1u) << "no key read: " << mask;
    EXPECT_EQ(Screen().cells, before) << mask;
  };
  for (const char* mask : {"C:\\*.BAS", "C:\\NOPE\\*.BAS", "Q:\\*.BAS", "C:\\NOTES.TXT\\*.BAS"}) {
    expectFailure(mask);
  }
  machine.keys.Clear();
  machine.keys.Press(13);
  EXPECT_EQ(Pick("C:\\*.TXT"), "C:\\NOTES.TXT") << "files and no directory in a root are listed";
  // A root with nothing at all in it.
  std::filesystem::remove(machine.HostC("notes.txt"));
  expectFailure("C:\\*.BAS");
  expectFailure("C:\\*.TXT");
}

TEST_F(FilePickerTest, FailingSearchesEndThePicker) {
  File("one.bas");
  Dir("sub");
  struct Case {
    DosOp op;
    int nth;
    DosError code;
    bool fails;
  };
  const Case cases[] = {
      {DosOp::kFindFirst, 1, DosError::kPathNotFound, true},  // the file search
      {DosOp::kFindFirst, 1, DosError::kNoMoreFiles, false},  // no file: the directories remain
      {DosOp::kFindFirst, 2, DosError::kNoMoreFiles, true},   // the directory search finds nothing
      {DosOp::kFindNext, 1, DosError::kAccessDenied, true},
  };
  for (const Case& c : cases) {
    machine.faults.Clear();
    machine.faults.Inject(c.op, c.nth, c.code);
    machine.keys.Clear();
    machine.keys.Press(27);
    EXPECT_EQ(Pick(), std::nullopt) << static_cast<int>(c.op) << " " << c.nth;
    // A listing that fails shows nothing and reads no key; one that works
    // reads the Esc.
    EXPECT_EQ(machine.keys.Empty(), !c.fails);
  }
}

TEST_F(FilePickerTest, ScrollListAreaMovesOnlyTheFirstFourteenColumns) {
  for (int row = 1; row <= kScreenRows; ++row) {
    PutText(1, row, std::string(80, static_cast<char>('a' + row % 26)), static_cast<std::uint8_t>(row));
  }
  const Cells before = Screen().cells;
  ScrollListArea(TheUi(), 30, 8, 3, 0x6E, true);
  auto old = [&](int col, int row) { return before[(row - 1) * kScreenColumns + col - 1]; };
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const bool inside = row >= 9 && row <= 11 && col >= 31 && col <= 44;
      Cell want = old(col, row);
      if (inside) want = row < 11 ? old(col, row + 1) : Cell{' ', 0x6E};
      EXPECT_EQ(Screen().At(col, row), want) << col << "," << row;
    }
  }
  ScrollListArea(TheUi(), 30, 8, 3, 0x1F, false);
  EXPECT_EQ(Screen().At(31, 9), (Cell{' ', 0x1F}));
  EXPECT_EQ(Screen().At(31, 10), old(31, 10));
  EXPECT_EQ(Screen().At(44, 10), old(44, 10));
}

}  // namespace
}  // namespace klv
