// The program as a whole, in-process on the test machine: start-up, the
// settings file's place, the main screen, the menu's keys and the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings_file.h"
#include "app/startup.h"
#include "platform/screen/screen.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

// Runs the whole program against a simulated machine and checks what it leaves behind: how it
// ended, the screen cells and the files on the host disk. A test first puts files in place and
// queues its key script, because Run returns only once the program has ended or the script is used
// up. Tests that look at the main screen let the script run dry, since leaving with Esc removes
// the window. Tests of the exit path press Esc or Break and check exitCode instead.
class MainProgramTest : public ::testing::Test {
 protected:
  // The fixed start, Wednesday 24 September 1997 at 13:01:02, is what the date, weekday and "
  // 1:01:" checks rely on.
  void SetUp() override { machine.clock.Set({1997, 9, 24, 3}, 13, 1, 2); }

  // Runs the program until it ends; a used-up script ends it too, with the
  // screen as it stood then.
  ProgramEnd Run() { return test::RunUntilEnd([] { RunProgram(TheApp()); }); }
  // The main window's text line (1..7) at a text-area column.
  static std::string Line(int line, int column, int count) {
    return ScreenRowText(line + 1, column + 3, count);
  }
  // With a settings file already there, start-up skips the "Default one created" notice and its
  // bell, so tests that count bells or time their keys start from a quiet screen.
  void WriteDefaultSettings(const fs::path& where) {
    const SettingsBytes bytes = EncodeSettings(SettingsRecord{});
    test::WriteHostFile(where, std::string(bytes.begin(), bytes.end()));
  }

  test::TestMachine machine;
};

TEST_F(MainProgramTest, FirstStartCreatesTheSettingsBesideTheProgramAndShowsTheMainScreen) {
  // The pause has to outlast the notice shown on a first start, or the script would end before the
  // main screen is drawn.
  machine.keys.Pause(3000);
  machine.keys.SetIdleLimit(100);
  const ProgramEnd end = Run();
  ASSERT_TRUE(end.scriptEnded) << end.report;
  EXPECT_EQ(fs::file_size(machine.DriveZ() / "KLV.LOG"), kSettingsRecordSize);
  EXPECT_EQ(Screen().bells, 1);  // the "Default one created" notice
  EXPECT_EQ(machine.clock.SleptMs() >= 2000, true);

  EXPECT_EQ(ScreenRowText(1, 24, 19), "[- KLV  ver 2.31 -]");
  EXPECT_EQ(ScreenAttrAt(24, 1), 0x1E);
  EXPECT_EQ(ScreenRowText(9, 23, 21), "[ Press ESC to quit ]");
  EXPECT_EQ(ScreenAttrAt(23, 9), 0x4E);
  struct Piece {
    int line, column;
    std::string text;
  };
  // The seconds depend on how long start-up took, so the time is read back from the screen. Its
  // entry in the table therefore proves only the " Pm" after it; hour and minute are checked
  // separately below.
  const std::string time = Line(3, 8, 8);
  const Piece pieces[] = {
      {2, 2, "Date:"},          {2, 8, "September 24, 1997"}, {2, 34, "Convert Basic to QBasic"},
      {3, 2, "Time:"},          {3, 8, time + " Pm"}, {3, 34, "Inspect Print Queue"},
      {4, 2, "Spooler is"},     {4, 13, "Installed"},          {4, 34, "Print BASIC File"},
      {5, 2, "Queue Size is"},  {5, 16, "  0"},                {5, 34, "Setup Printer Codes"},
      {6, 2, "Printer is"},     {6, 13, "ONLINE or READY  "},  {7, 2, "Current Dir is C:\\"},
  };
  for (const Piece& p : pieces) {
    EXPECT_EQ(Line(p.line, p.column, static_cast<int>(p.text.size())), p.text) << "line " << p.line;
  }
  EXPECT_EQ(time.substr(0, 6), " 1:01:");
  EXPECT_EQ(Line(1, 8, 9), "Wednesday");
  // Menu items start at text column 34, screen column 37: the first letter has the hot key's
  // colour and the next one the plain item colour.
  for (int line = 2; line <= 5; ++line) {
    EXPECT_EQ(ScreenAttrAt(3 + 34, line + 1), 0x1E) << "hot key on line " << line;
    EXPECT_EQ(ScreenAttrAt(3 + 35, line + 1), 0x1F) << "item text on line " << line;
  }
  EXPECT_EQ(ScreenAttrAt(3 + 8, 2), 0x13);
  EXPECT_FALSE(Screen().CursorVisible());
}

// A key typed while the program starts is waiting before the menu's first
// poll: the panel is drawn all the same before the command runs, and stays
// behind the picker that key opens.
TEST_F(MainProgramTest, AKeyTypedDuringStartUpFindsThePanelDrawn) {
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  test::WriteHostFile(machine.HostC("GAME.BAS"), "10 PRINT\r\n");
  // No pause comes before the key, unlike in the other picker tests, so it is already waiting when
  // the menu first polls.
  machine.keys.Type("C");
  machine.keys.SetIdleLimit(100);
  ASSERT_TRUE(Run().scriptEnded);
  EXPECT_NE(ScreenRowText(9, 30, 14).find("GAME"), std::string::npos) << "the picker is open";
  EXPECT_EQ(Line(2, 8, 18), "September 24, 1997");
  EXPECT_EQ(Line(4, 13, 9), "Installed");
  EXPECT_EQ(Line(5, 16, 3), "  0");
  EXPECT_EQ(Line(6, 13, 15), "ONLINE or READY");
  EXPECT_EQ(Line(7, 2, 18), "Current Dir is C:\\");
}

TEST_F(MainProgramTest, EscSavesTheSettingsAndEndsWithCodeZeroAndTheCursorBack) {
  // A longer settings file in the start directory wins and is cut at save.
  const SettingsBytes bytes = EncodeSettings(SettingsRecord{});
  // The four extra bytes make the file longer than one record, so the size check after the run
  // shows that saving rewrote it at exactly kSettingsRecordSize.
  test::WriteHostFile(machine.HostC("KLV.LOG"), std::string(bytes.begin(), bytes.end()) + "tail");
  // A position other than the home corner, so that finding it again after the run shows it was
  // restored and not merely reset.
  Screen().cursorX = 5;
  Screen().cursorY = 7;
  machine.keys.Pause(1500).Press(27);
  const ProgramEnd end = Run();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_FALSE(end.scriptEnded);
  EXPECT_EQ(fs::file_size(machine.HostC("KLV.LOG")), kSettingsRecordSize);
  EXPECT_FALSE(fs::exists(machine.DriveZ() / "KLV.LOG"));
  EXPECT_EQ(Screen().bells, 0);
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 7);
  EXPECT_TRUE(Screen().CursorVisible());
  EXPECT_EQ(ScreenRowText(1), std::string(80, ' '));  // the main window is gone
}

TEST_F(MainProgramTest, ADirectoryNamedLikeTheSettingsFileDoesNotCount) {
  // The name exists in the start directory but is no regular file, so the search must pass over it
  // and the settings are created on drive Z.
  fs::create_directories(machine.HostC("KLV.LOG"));
  machine.keys.Press(27);
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_TRUE(fs::is_regular_file(machine.DriveZ() / "KLV.LOG"));
  EXPECT_TRUE(fs::is_directory(machine.HostC("KLV.LOG")));
}

TEST_F(MainProgramTest, OldDosFindsTheProgramAlongPath) {
  // DOS before version 3 does not tell a program its own path, so the directory has to be found by
  // searching PATH for KLV.EXE.
  machine.environment.dosMajor = 2;
  machine.environment.variables["PATH"] = "C:\\BIN;C:\\TOOLS";
  test::WriteHostFile(machine.HostC("TOOLS/KLV.EXE"), "MZ");
  // BIN exists but holds no KLV.EXE, so the search must go on to the second PATH entry.
  fs::create_directories(machine.HostC("BIN"));
  machine.keys.Press(27);
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_FALSE(fs::exists(machine.DriveZ() / "KLV.LOG"));
  EXPECT_TRUE(fs::exists(machine.HostC("TOOLS/KLV.LOG")));
}

TEST_F(MainProgramTest, TheStartDirectoryIsShownAndReturnedTo) {
  fs::create_directories(machine.HostC("WORK/DEEP"));
  ASSERT_EQ(machine.drives.ChangeDir("C:\\WORK"), DosError::kNone);
  machine.keys.Pause(1200);
  machine.keys.SetIdleLimit(100);
  ASSERT_TRUE(Run().scriptEnded);
  // The count of 23 takes in one blank after the 22 characters of text, which shows that the path
  // ends at WORK.
  EXPECT_EQ(Line(7, 2, 23), "Current Dir is C:\\WORK ");
  // The second run uses the same machine, so it starts from the directory and the settings file
  // the first one left.
  machine.keys.Press(27);
  EXPECT_EQ(Run().exitCode, 0);
  std::string dir;
  ASSERT_EQ(machine.drives.CurrentDir('C', dir), DosError::kNone);
  EXPECT_EQ(dir, "C:\\WORK");
}

TEST_F(MainProgramTest, BreakEndsWithCode255AndLeavesTheSettingsFileAlone) {
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  const std::string before = test::ReadHostFile(machine.DriveZ() / "KLV.LOG");
  machine.keys.Pause(1200).Break();
  const ProgramEnd end = Run();
  EXPECT_EQ(end.exitCode, 255);
  EXPECT_EQ(test::ReadHostFile(machine.DriveZ() / "KLV.LOG"), before);
}

TEST_F(MainProgramTest, AReadOnlySettingsFileEndsWithRuntimeError5BeforeTheMainScreen) {
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  // The given permissions replace the old ones, so every write bit is gone while the file can
  // still be read.
  fs::permissions(machine.DriveZ() / "KLV.LOG", fs::perms::owner_read | fs::perms::group_read);
  machine.keys.Press(27);
  const ProgramEnd end = Run();
  EXPECT_EQ(end.exitCode, 5);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // the address after it is not compared.
  EXPECT_EQ(end.report.rfind("Runtime error 5 at ", 0), 0u) << end.report;
  // Blank cells where the title would stand show that the error came before the main window was
  // drawn.
  EXPECT_EQ(ScreenRowText(1, 24, 19), std::string(19, ' '));
}

TEST_F(MainProgramTest, LowerCaseKeysWorkAndOtherKeysBeep) {
  machine.spooler.installed = false;
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  // The length is passed because the text holds zero bytes, at which a plain C string would stop.
  test::WriteHostFile(machine.HostC("GAME.BAS"), std::string("\xFF\x00\x00", 3));
  // p opens the picker (for a PDF listing, with no spooler) and Esc closes it again.
  machine.keys.Pause(1100).Type("x1\r").PressExtended(59).PressExtended(72).Type("p").Pause(200).Press(27).Pause(1100);
  machine.keys.Type("c");  // the picker opens and the script ends inside it
  machine.keys.SetIdleLimit(100);
  const ProgramEnd end = Run();
  ASSERT_TRUE(end.scriptEnded);
  // Each extended key beeps once, like a plain one; p, c and the Esc that closes the picker add
  // nothing.
  EXPECT_EQ(Screen().bells, 5);  // x, 1, Enter, F1, Up
  EXPECT_EQ(ScreenRowText(8, 30, 3), std::string("\xD5\xCD\xCD"));  // the picker's frame
}

TEST_F(MainProgramTest, EscInThePickerLeavesTheMenuAsItWas) {
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  test::WriteHostFile(machine.HostC("GAME.BAS"), std::string("\xFF\x00\x00", 3));
  machine.keys.Pause(1100);
  machine.keys.SetIdleLimit(100);
  ASSERT_TRUE(Run().scriptEnded);
  // Taken before the second run, which draws the screen anew.
  const std::string before = test::ScreenText();

  // SetUp serves only the fixture's own machine, so clock, settings and program file are set again
  // by hand. They must match the first run, as the whole screen, time included, is compared.
  test::TestMachine fresh;  // same start again, then C and Esc
  fresh.clock.Set({1997, 9, 24, 3}, 13, 1, 2);
  WriteDefaultSettings(fresh.DriveZ() / "KLV.LOG");
  test::WriteHostFile(fresh.HostC("GAME.BAS"), std::string("\xFF\x00\x00", 3));
  fresh.keys.Pause(1100).Type("C").Press(27);
  fresh.keys.SetIdleLimit(100);
  ASSERT_TRUE(test::RunUntilEnd([] { RunProgram(TheApp()); }).scriptEnded);
  EXPECT_EQ(test::ScreenText(), before);
  EXPECT_TRUE(fs::exists(fresh.HostC("GAME.BAS")));
  // A conversion would have left the original under this name, so its absence shows that Esc
  // started none.
  EXPECT_FALSE(fs::exists(fresh.HostC("GAME.KLV")));
}

TEST_F(MainProgramTest, ConvertsAPickedProgram) {
  WriteDefaultSettings(machine.DriveZ() / "KLV.LOG");
  // 10 PRINT "HI"
  const std::string program("\xFF\x0A\x10\x0A\x00\x91\x20\x22HI\x22\x00\x00\x00", 15);
  test::WriteHostFile(machine.HostC("GAME.BAS"), program);
  // Enter takes the entry the picker opens on, here GAME.BAS; the second pause gives the menu time
  // to return before Esc ends the program.
  machine.keys.Pause(1100).Type("C\r").Pause(1100).Press(27);
  EXPECT_EQ(Run().exitCode, 0);
  // The tokenized original is kept byte for byte under the new extension, while the text takes
  // over the .BAS name.
  EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.KLV")), program);
  EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.BAS")), "10 PRINT \"HI\"\r\n");
  EXPECT_EQ(Screen().bells, 0);
}

}  // namespace
}  // namespace klv
