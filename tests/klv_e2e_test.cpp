// The real klv binary in a real terminal: tmux runs it in an 80 x 25 pane
// with a fresh start directory as drive C: and a fresh configuration
// directory holding KLV.LOG, the test types keys and reads the pane and the
// files. No print scheduler is reachable (CUPS_SERVER names no socket).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "print/settings_record.h"
#include "tests/klv_pane.h"
#include "tests/listing_checks.h"
#include "tests/programs_under_test.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace {

using klv::test::kKlvConvert;
using klv::test::kKlv;
using klv::test::kProtected;

namespace fs = std::filesystem;
namespace layout = klv::settings_layout;
using klv::test::PaneLook;
using klv::test::PaneOptions;
using klv::test::PickerEntry;
using klv::test::TmuxPane;

// Corpus programs by role.
const std::string kPuzzle = "microsoft__MS-DOS__PIECHART.BAS";
const std::string kAbm = "microsoft__MS-DOS__BALL.BAS";
const std::string kAttack = "robhagemans__hoard-of-gwbasic__AUTORACE.BAS";
const std::string kFourier = "microsoft__MS-DOS__CALENDAR.BAS";

const std::string kTitle = "[- KLV  ver 2.31 -]";
const std::string kMenuReady = "Current Dir is C:\\";
const std::string kSetupTitle = "[ Printer Setup ]";
const PaneLook kHighlightBar{0, false, 7};

std::string CorpusFile(const std::string& name) { return klv::test::ReadHostFile(fs::path(klv::test::CorpusDir()) / name); }

std::string Bytes(const klv::SettingsBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

int Int16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                   static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

int ByteAt(const std::string& bytes, std::size_t offset) { return static_cast<std::uint8_t>(bytes.at(offset)); }

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class KlvEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!klv::test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is not built";
    ASSERT_TRUE(fs::exists(kKlvConvert)) << kKlvConvert << " is not built";
    fs::create_directories(StartDir());
    fs::create_directories(ConfigDir());
  }
  // A test may have made KLV.LOG read-only.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(LogPath(), fs::perms::owner_all, ignored);
  }

  fs::path StartDir() const { return root_ / "start"; }
  fs::path ConfigDir() const { return root_ / "config"; }
  fs::path LogPath() const { return ConfigDir() / "klv" / "KLV.LOG"; }

  // A writable copy of a corpus program in the start directory.
  fs::path CopyIn(const std::string& corpusName, const std::string& dosName) const {
    const fs::path to = StartDir() / dosName;
    klv::test::WriteHostFile(to, CorpusFile(corpusName));
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    return to;
  }
  // A settings file with the defaults, so that the start shows no message.
  void WriteDefaultSettings() const {
    fs::create_directories(LogPath().parent_path());
    klv::test::WriteHostFile(LogPath(), Bytes(klv::EncodeSettings(klv::SettingsRecord{})));
  }
  std::string Log() const { return klv::test::ReadHostFile(LogPath()); }

  PaneOptions Options() const {
    PaneOptions options;
    options.workDir = StartDir();
    options.environment = {"LANG=C.UTF-8",
                           "LC_ALL=C.UTF-8",
                           "HOME=" + root_.string(),
                           "XDG_CONFIG_HOME=" + ConfigDir().string(),
                           "CUPS_SERVER=" + (root_ / "no-scheduler" / "cups.sock").string()};
    options.unset = {"PRINTER", "LPDEST", "TMUX", "TMUX_PANE"};
    options.linesBefore = {"user@host:~/start$ klv", "(the line before the program)"};
    return options;
  }
  // The main window with its panel filled (the printer's line comes last).
  static bool WaitForMenu(const TmuxPane& pane) {
    return pane.WaitFor(kTitle) && pane.WaitFor(kMenuReady) && pane.WaitFor("Printer is BUSY or OFFLINE");
  }

  // In the open picker: the arrow keys down to the file, then Enter.
  static void PickWithArrows(const TmuxPane& pane, const std::string& dosName) {
    std::vector<std::string> entries;
    const auto listed = [&] {
      entries = PickerEntries(pane.Lines());
      return std::find(entries.begin(), entries.end(), PickerEntry(dosName)) != entries.end();
    };
    ASSERT_TRUE(pane.WaitUntil(listed)) << dosName << " is not listed:\n" << pane.Capture();
    const auto at = std::find(entries.begin(), entries.end(), PickerEntry(dosName));
    for (auto i = entries.begin(); i != at; ++i) pane.Keys({"Down"});
    ASSERT_TRUE(pane.WaitUntil([&] { return klv::test::LookAt(pane.CaptureWithColours(), PickerEntry(dosName)) == kHighlightBar; }))
        << "the bar is not on " << dosName;
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForGone("═C:\\═"));
  }
  // The picker's entries from top to bottom (its frame starts at column 30).
  static std::vector<std::string> PickerEntries(const std::vector<std::string>& lines) {
    std::vector<std::string> entries;
    const auto top = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.find("═C:\\═") != std::string::npos; });
    for (auto row = top == lines.end() ? top : top + 1; row != lines.end(); ++row) {
      if (klv::test::PaneSlice(*row, 30, 1) != "│") break;
      std::string entry = klv::test::TrimRight(klv::test::PaneSlice(*row, 32, 13));
      entries.push_back(entry);
    }
    return entries;
  }

  // After the program ended: the terminal echoes and reads whole lines again.
  static void ExpectUsableTerminal(const TmuxPane& pane) {
    const std::vector<std::string> flags = pane.TerminalFlags();
    for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost", "onlcr"}) {
      EXPECT_NE(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag;
    }
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1");
    pane.Type("hello there");
    pane.Keys({"Enter"});
    EXPECT_TRUE(pane.WaitFor("typed=hello there")) << pane.Capture();
    EXPECT_NE(pane.Capture().find("\nhello there\n"), std::string::npos) << pane.Capture();
  }

  const klv::test::TempDir temp_{"klv-e2e"};
  const fs::path root_ = temp_.Path();
};

TEST_F(KlvEndToEnd, ConvertsAProgramPickedWithTheArrowKeysAndEscLeavesTheTerminalAsItWas) {
  struct Program {
    std::string corpus;
    std::string dosName;
  };
  const Program programs[] = {
      {kAbm, "ABM.BAS"}, {kAttack, "ATTACK.BAS"}, {kFourier, "FOURIER.BAS"}, {kPuzzle, "PUZZLE.BAS"}};
  for (const Program& p : programs) CopyIn(p.corpus, p.dosName);
  WriteDefaultSettings();

  PaneOptions options = Options();
  options.holdUntilGo = true;
  TmuxPane pane({kKlv}, options);
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor(options.linesBefore.back()));
  const std::vector<std::string> before = pane.Lines();
  ASSERT_TRUE(pane.Go());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  EXPECT_EQ(pane.Format("#{alternate_on}"), "1");

  // The main window: fixed lines, hot keys and panel values at their screen columns.
  const std::vector<std::string> screen = pane.Lines();
  ASSERT_EQ(screen.size(), 25u);
  struct Cell {
    std::size_t row;  // 0-based pane line
    int column;       // 1-based screen column
    const char* text;
  };
  const Cell cells[] = {
      {0, 24, "[- KLV  ver 2.31 -]"},      {2, 5, "Date: "},
      {2, 37, "Convert Basic to QBasic"},  {3, 5, "Time: "},
      {3, 37, "Inspect Print Queue"},      {4, 5, "Spooler is Not Installed"},
      {4, 37, "Print BASIC File"},         {5, 5, "Queue Size is   0"},
      {5, 37, "Setup Printer Codes"},      {6, 5, "Printer is BUSY or OFFLINE  "},
      {7, 5, "Current Dir is C:\\"},        {8, 23, "[ Press ESC to quit ]"},
  };
  for (const Cell& c : cells) EXPECT_EQ(klv::test::PaneColumn(screen[c.row], c.text), c.column) << c.text;
  const std::string colours = pane.CaptureWithColours();
  struct Look {
    const char* text;
    PaneLook look;
  };
  const Look looks[] = {
      {"[- KLV", {3, true, 4}},            // yellow on blue
      {"Convert Basic", {3, true, 4}},     // the hot key
      {"onvert Basic", {7, true, 4}},      // white on blue
      {"Setup Printer", {3, true, 4}},
      {"etup Printer", {7, true, 4}},
      {"[ Press ESC", {3, true, 1}},       // yellow on red
      {"Not Installed", {1, true, 4}},     // light red on blue
      {"BUSY or OFFLINE", {1, true, 4}},
      {"C:\\ ", {6, false, 4}},             // cyan on blue
  };
  for (const Look& l : looks) EXPECT_EQ(klv::test::LookAt(colours, l.text), l.look) << l.text;

  // The third entry of the list, reached past it and back.
  pane.Keys({"c"});
  std::vector<std::string> entries;
  ASSERT_TRUE(pane.WaitUntil([&] {
    entries = PickerEntries(pane.Lines());
    return entries.size() == std::size(programs) &&
           std::none_of(entries.begin(), entries.end(), [](const std::string& e) { return e.empty(); });
  })) << pane.Capture();
  const std::string chosen = entries[2];
  pane.Keys({"Down", "Down", "Down", "Up"});
  ASSERT_TRUE(pane.WaitUntil([&] { return klv::test::LookAt(pane.CaptureWithColours(), chosen) == kHighlightBar; }))
      << pane.CaptureWithColours();
  EXPECT_NE(klv::test::LookAt(pane.CaptureWithColours(), entries[3]), kHighlightBar);
  pane.Keys({"Enter"});

  const auto program = std::find_if(std::begin(programs), std::end(programs),
                                    [&](const Program& p) { return PickerEntry(p.dosName) == chosen; });
  ASSERT_NE(program, std::end(programs)) << chosen;
  const std::string stem = program->dosName.substr(0, program->dosName.find('.'));
  const fs::path kept = StartDir() / (stem + ".KLV");
  ASSERT_TRUE(pane.WaitUntil([&] { return fs::exists(kept) && !fs::exists(StartDir() / (stem + ".txt")); }));
  ASSERT_TRUE(pane.WaitForGone("═C:\\═"));
  ASSERT_TRUE(pane.WaitForGone("[ BASIC to QBASIC ]"));
  EXPECT_EQ(klv::test::ReadHostFile(kept), CorpusFile(program->corpus));
  EXPECT_EQ(klv::test::ReadHostFile(StartDir() / program->dosName),
            klv::test::ConvertedText(fs::path(klv::test::CorpusDir()) / program->corpus, {"--numbers=historical"}));
  std::set<std::string> expected = {stem + ".KLV"};
  for (const Program& p : programs) {
    expected.insert(p.dosName);
    if (&p != program) {
      EXPECT_EQ(klv::test::ReadHostFile(StartDir() / p.dosName), CorpusFile(p.corpus)) << p.dosName;
    }
  }
  EXPECT_EQ(FilesIn(StartDir()), expected);

  // Esc: exit code 0, and the shell's lines are back as they were.
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("exit=0"));
  const std::vector<std::string> after = pane.Lines();
  ASSERT_EQ(after.size(), 25u);
  for (std::size_t row = 0; row < options.linesBefore.size(); ++row) EXPECT_EQ(after[row], before[row]) << row;
  const auto exitLine = std::find(after.begin(), after.end(), "exit=0");
  ASSERT_NE(exitLine, after.end());
  // The shell goes on where the cursor stood at the start: below the Enter
  // that started the program.
  EXPECT_EQ(exitLine - after.begin(), static_cast<long>(options.linesBefore.size()) + 1) << pane.Capture();
  for (auto row = after.begin() + static_cast<long>(options.linesBefore.size()); row != exitLine; ++row) {
    EXPECT_EQ(klv::test::TrimRight(*row), "") << "line " << row - after.begin();
  }
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("KLV  ver"), std::string::npos);
  ExpectUsableTerminal(pane);
}

// Protected, plain-text and damaged programs, and one whose name another
// host file beside it answers to (TWIN.BAS and twin.bas): each is reported
// and the directory stays as it was.
// With no print system, P lays the picked program out with the settings of
// the run and leaves its pages as NAME.PDF beside it; the print file it was
// drawn from is gone. A PDF name already taken is refused, the file kept.
TEST_F(KlvEndToEnd, WithoutAPrintSystemPLeavesTheListingAsAPdfBesideTheProgram) {
  const fs::path program = CopyIn(kAttack, "ATTACK.BAS");
  CopyIn(kAbm, "TAKEN.BAS");
  const std::string notes = "notes of my own, not a listing\r\n";
  klv::test::WriteHostFile(StartDir() / "TAKEN.PDF", notes);
  klv::SettingsRecord settings;
  settings.linesPerPage = 25;
  settings.leftMargin = 4;
  fs::create_directories(LogPath().parent_path());
  klv::test::WriteHostFile(LogPath(), Bytes(klv::EncodeSettings(settings)));
  const std::vector<std::string> lines = klv::test::ProgramLines(program.string());
  ASSERT_GT(lines.size(), 50u);

  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  ASSERT_TRUE(pane.Shows("Spooler is Not Installed"));
  pane.Keys({"p"});
  ASSERT_NO_FATAL_FAILURE(PickWithArrows(pane, "ATTACK.BAS"));
  ASSERT_TRUE(pane.WaitFor(" Listing saved as C:\\ATTACK.PDF")) << pane.Capture();
  // The print file has gone by the time the message shows.
  EXPECT_EQ(FilesIn(StartDir()), (std::set<std::string>{"ATTACK.BAS", "ATTACK.PDF", "TAKEN.BAS", "TAKEN.PDF"}));
  ASSERT_TRUE(pane.WaitForGone(" Listing saved as"));
  EXPECT_TRUE(pane.Shows("Spooler is Not Installed"));

  pane.Keys({"p"});
  ASSERT_NO_FATAL_FAILURE(PickWithArrows(pane, "TAKEN.BAS"));
  ASSERT_TRUE(pane.WaitFor("Cannot WRITE File \"C:\\TAKEN.PDF\"")) << pane.Capture();
  ASSERT_TRUE(pane.WaitForGone("Cannot WRITE File"));
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();

  EXPECT_EQ(FilesIn(StartDir()), (std::set<std::string>{"ATTACK.BAS", "ATTACK.PDF", "TAKEN.BAS", "TAKEN.PDF"}));
  EXPECT_EQ(klv::test::ReadHostFile(StartDir() / "TAKEN.PDF"), notes);
  EXPECT_EQ(klv::test::ReadHostFile(program), CorpusFile(kAttack));
  klv::test::ExpectListing((StartDir() / "ATTACK.PDF").string(), lines, klv::test::PagesOfLayout(lines, settings));
}

TEST_F(KlvEndToEnd, FilesThatCannotBeConvertedAreReportedAndLeftAlone) {
  const fs::path plainSource = CopyIn(kPuzzle, "SOURCE.KLV");
  const std::string plainText = klv::test::ConvertedText(plainSource, {"--numbers=historical"});
  fs::remove(plainSource);
  ASSERT_FALSE(plainText.empty());
  const std::string whole = CorpusFile(kAttack);
  const std::string cut = whole.substr(0, whole.size() / 2 + 2);  // a record starts at the half

  struct Case {
    std::string dosName;
    std::string bytes;
    std::string message;
    std::string twin = {};  // a host name beside it that differs only in case
  };
  const Case cases[] = {
      {"PROT.BAS", CorpusFile(kProtected), " C:\\PROT.BAS is \"PROTECTED\".!!!"},
      {"PLAIN.BAS", plainText, " C:\\PLAIN.BAS is already converted"},
      {"CUT.BAS", cut, " C:\\CUT.BAS is damaged"},
      {"TWIN.BAS", whole, "Cannot WRITE File \"C:\\TWIN.BAS\"", "twin.bas"},
  };
  ASSERT_EQ(ByteAt(cases[0].bytes, 0), 0xFE);
  std::set<std::string> names;
  for (const Case& c : cases) {
    klv::test::WriteHostFile(StartDir() / c.dosName, c.bytes);
    names.insert(c.dosName);
    if (!c.twin.empty()) {
      klv::test::WriteHostFile(StartDir() / c.twin, "the other one");
      names.insert(c.twin);
    }
  }
  // The cut falls inside a line record: the command-line decoder calls it damaged too.
  const klv::test::CommandResult reference =
      klv::test::RunCommand({kKlvConvert, "--stdout", (StartDir() / "CUT.BAS").string()});
  ASSERT_EQ(reference.status, 1);
  ASSERT_NE(reference.err.find("damaged"), std::string::npos) << reference.err;
  WriteDefaultSettings();

  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosName);
    pane.Keys({"c"});
    ASSERT_NO_FATAL_FAILURE(PickWithArrows(pane, c.dosName));
    ASSERT_TRUE(pane.WaitFor(c.message)) << pane.Capture();
    const std::vector<std::string> lines = pane.Lines();
    const auto box = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& l) { return l.find(c.message) != std::string::npos; });
    ASSERT_NE(box, lines.end());
    EXPECT_EQ(klv::test::PaneColumn(*box, "│ " + c.message), 5) << *box;
    ASSERT_TRUE(pane.WaitForGone(c.message));
    ASSERT_TRUE(pane.WaitFor(kMenuReady));
  }
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  for (const Case& c : cases) {
    EXPECT_EQ(klv::test::ReadHostFile(StartDir() / c.dosName), c.bytes) << c.dosName;
    if (!c.twin.empty()) {
      EXPECT_EQ(klv::test::ReadHostFile(StartDir() / c.twin), "the other one");
    }
  }
  EXPECT_EQ(FilesIn(StartDir()), names);
}

// Key C killed outright between its two renames (a preloaded shim sends
// SIGKILL right after the program becomes GAME.KLV, on a file system without
// unnamed files) leaves GAME.KLV alone. The next KLV lists GAME.BAS all the
// same, converts GAME.KLV again into it and says so; GAME.KLV stays, and the
// killed run's hidden file goes. A NOTE.KLV that holds no program is not
// offered, nor the OTHER.KLV of an OTHER.TXT.
TEST_F(KlvEndToEnd, KeyCConvertsAgainAProgramLeftOnlyAsItsBackup) {
  WriteDefaultSettings();
  const fs::path game = CopyIn(kAbm, "GAME.BAS");
  const std::string program = klv::test::ReadHostFile(game);
  klv::test::WriteHostFile(StartDir() / "NOTE.KLV", "a note\r\n");
  // The backup of OTHER.TXT, which is there.
  klv::test::WriteHostFile(StartDir() / "OTHER.KLV", program);
  klv::test::WriteHostFile(StartDir() / "OTHER.TXT", "10 REM the text\r\n");
  const char* asan = std::getenv("ASAN_OPTIONS");
  PaneOptions shimmed = Options();
  shimmed.environment.push_back(std::string("LD_PRELOAD=") + KLV_NO_TMPFILE_SHIM);
  shimmed.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                                "verify_asan_link_order=0");
  PaneOptions killing = shimmed;
  killing.environment.push_back("KLV_SHIM_KILL_AFTER_RENAME=GAME.KLV");
  {
    TmuxPane pane({kKlv}, killing);
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    pane.Keys({"c"});
    // The only entry, under the bar; the picker stays on the screen of a killed program.
    ASSERT_TRUE(pane.WaitFor(PickerEntry("GAME.BAS"))) << pane.Capture();
    pane.Keys({"Enter"});
    ASSERT_EQ(pane.WaitForExit(), 128 + SIGKILL) << pane.Capture();
  }
  std::set<std::string> left = FilesIn(StartDir());
  ASSERT_EQ(left.count("GAME.BAS"), 0u);
  ASSERT_EQ(left.count("GAME.KLV"), 1u);
  EXPECT_EQ(left.size(), 5u);  // and NOTE.KLV, OTHER.*, and the killed run's hidden file

  TmuxPane pane({kKlv}, shimmed);
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  pane.Keys({"c"});
  ASSERT_TRUE(pane.WaitFor(PickerEntry("GAME.BAS"))) << pane.Capture();
  EXPECT_EQ(PickerEntries(pane.Lines()), std::vector<std::string>{PickerEntry("GAME.BAS")});
  ASSERT_NO_FATAL_FAILURE(PickWithArrows(pane, "GAME.BAS"));
  const std::string message = " GAME.BAS missing: made again from GAME.KLV";
  ASSERT_TRUE(pane.WaitFor(message)) << pane.Capture();
  ASSERT_TRUE(pane.WaitForGone(message));
  ASSERT_TRUE(pane.WaitFor(kMenuReady));
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  EXPECT_EQ(FilesIn(StartDir()), (std::set<std::string>{"GAME.BAS", "GAME.KLV", "NOTE.KLV", "OTHER.KLV", "OTHER.TXT"}));
  EXPECT_EQ(klv::test::ReadHostFile(StartDir() / "GAME.BAS"), klv::test::ConvertedText(StartDir() / "GAME.KLV", {"--numbers=historical"}));
  EXPECT_TRUE(klv::test::ReadHostFile(StartDir() / "GAME.KLV") == program);
  EXPECT_EQ(klv::test::ReadHostFile(StartDir() / "NOTE.KLV"), "a note\r\n");
}

// Down through directories until the DOS path is 75 characters long: the
// picker lists each one under its own title, and the program at the bottom
// is converted where it lies.
TEST_F(KlvEndToEnd, AProgramDeeperThanSixtySevenCharactersIsReachedAndConverted) {
  const std::vector<std::string> dirs = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD",
                                         "EEEEEEEE", "FFFFFFFF", "GGGGGGGG", "HHHHHHHH"};
  fs::path host = StartDir();
  std::string dos = "C:\\";
  for (const std::string& d : dirs) {
    host /= d;
    dos += d + "\\";
  }
  ASSERT_EQ(dos.size(), 75u);
  fs::create_directories(host);
  const fs::path program = host / "GAME.BAS";
  klv::test::WriteHostFile(program, CorpusFile(kAbm));
  const std::string text = klv::test::ConvertedText(program, {"--numbers=historical"});
  WriteDefaultSettings();

  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  pane.Keys({"c"});
  std::string shown = "C:\\";
  for (std::size_t level = 0; level < dirs.size(); ++level) {
    // The first listing holds the directory alone; the others "..\" first.
    ASSERT_TRUE(pane.WaitFor(dirs[level] + "\\ ")) << dirs[level] << " is not listed:\n" << pane.Capture();
    if (level > 0) pane.Keys({"Down"});
    pane.Keys({"Enter"});
    shown += dirs[level] + "\\";
    // The new listing's title: the end of its directory text.
    const std::string titleEnd = shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 45));
    ASSERT_TRUE(pane.WaitFor(titleEnd)) << titleEnd << ":\n" << pane.Capture();
  }
  ASSERT_TRUE(pane.WaitFor("GAME    .BAS")) << pane.Capture();
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitUntil([&] { return fs::exists(host / "GAME.KLV"); })) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor(kMenuReady)) << pane.Capture();
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  EXPECT_EQ(klv::test::ReadHostFile(host / "GAME.KLV"), CorpusFile(kAbm));
  EXPECT_EQ(klv::test::ReadHostFile(program), text);
  EXPECT_EQ(FilesIn(host), (std::set<std::string>{"GAME.BAS", "GAME.KLV"}));
}

TEST_F(KlvEndToEnd, SetupChangesAreSavedByEscAndShownAtTheNextStart) {
  WriteDefaultSettings();
  const std::string defaults = Log();
  {
    TmuxPane pane({kKlv}, Options());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    pane.Keys({"s"});
    ASSERT_TRUE(pane.WaitFor(kSetupTitle)) << pane.Capture();
    pane.Type("80");
    pane.Keys({"Enter"});
    pane.Type("27,64,");
    pane.Keys({"Enter", "Enter", "Enter", "Enter", "Enter"});
    pane.Type("n");
    ASSERT_TRUE(pane.WaitForGone(kSetupTitle)) << pane.Capture();
    EXPECT_EQ(Log(), defaults);  // nothing written before the end
    pane.Keys({"Escape"});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  }
  const std::string saved = Log();
  ASSERT_EQ(saved.size(), klv::kSettingsRecordSize);
  EXPECT_EQ(Int16At(saved, layout::kPageWidth), 80);
  EXPECT_EQ(ByteAt(saved, layout::kSetPrinterCodes), 2);
  EXPECT_EQ(ByteAt(saved, layout::kSetPrinterCodes + 1), 27);
  EXPECT_EQ(ByteAt(saved, layout::kSetPrinterCodes + 2), 64);
  // Every other byte as it was.
  std::string expected = defaults;
  expected[layout::kPageWidth] = 80;
  expected[layout::kPageWidth + 1] = 0;
  expected[layout::kSetPrinterCodes] = 2;
  expected[layout::kSetPrinterCodes + 1] = 27;
  expected[layout::kSetPrinterCodes + 2] = 64;
  EXPECT_EQ(saved, expected);

  // The next start shows the new values; this time the form feed answer changes.
  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  pane.Keys({"s"});
  // The form feed answer is the last value drawn.
  ASSERT_TRUE(pane.WaitFor("Suppress Form Feed ? (Y/N) [N]")) << pane.Capture();
  const std::vector<std::string> dialog = pane.Lines();
  // A code row's bracket holds 34 columns.
  auto codes = [](const std::string& text) { return text + std::string(34 - text.size(), ' ') + "]"; };
  struct Row {
    std::size_t line;
    std::string text;  // from the dialog's text column 2, screen column 22
  };
  const Row rows[] = {
      {6, "Page Width.....[ 80]"},
      {7, "Set Printer....[" + codes("27,64,")},
      {8, "Reset Printer..[" + codes("18,")},
      {9, "Lines per Page.[60]"},
      {10, "Top Margin.....[ 3]"},
      {11, "Left Margin....[ 8]"},
      {12, "Suppress Form Feed ? (Y/N) [N]"},
  };
  for (const Row& r : rows) EXPECT_EQ(klv::test::PaneColumn(dialog[r.line], r.text), 22) << dialog[r.line];
  const std::string colours = pane.CaptureWithColours();
  EXPECT_EQ(klv::test::LookAt(colours, " 80]"), (PaneLook{3, true, 0}));      // the value in yellow
  EXPECT_EQ(klv::test::LookAt(colours, "27,64,"), (PaneLook{3, true, 0}));
  EXPECT_EQ(klv::test::LookAt(colours, "Page Width"), (PaneLook{2, true, 0}));  // light green labels
  pane.Keys({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
  pane.Type("y");
  ASSERT_TRUE(pane.WaitForGone(kSetupTitle)) << pane.Capture();
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  expected[layout::kSuppressFormFeed] = 1;
  EXPECT_EQ(Log(), expected);
}

// KLV.LOG in the start directory is found before the one in the
// configuration directory. As a link to a program it reads as damaged: the
// defaults replace the link, and the program stays byte for byte. A link to
// a settings record is the user's: Esc saves into the record, link kept.
TEST_F(KlvEndToEnd, ASettingsFileLinkedToAProgramLeavesTheProgramWhole) {
  const fs::path game = CopyIn(kAttack, "GAME.BAS");
  const std::string program = CorpusFile(kAttack);
  ASSERT_GT(program.size(), klv::kSettingsRecordSize);
  const fs::path log = StartDir() / "KLV.LOG";
  fs::create_symlink("GAME.BAS", log);
  const std::string defaults = Bytes(klv::EncodeSettings(klv::SettingsRecord{}));
  {
    TmuxPane pane({kKlv}, Options());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("Log File damaged...Default one created")) << pane.Capture();
    pane.Keys({"Enter"});
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    pane.Keys({"Escape"});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  }
  // Compared whole, and only its size shown: a failure would print both files.
  const auto gameIsWhole = [&] {
    const std::string now = klv::test::ReadHostFile(game);
    EXPECT_TRUE(now == program) << "GAME.BAS holds " << now.size() << " bytes, not " << program.size();
  };
  gameIsWhole();
  EXPECT_FALSE(fs::is_symlink(log));
  EXPECT_EQ(klv::test::ReadHostFile(log), defaults);
  EXPECT_FALSE(fs::exists(LogPath()));

  // Numbers the setup dialog would refuse are damage too: a page width of 1
  // with a margin of 32767 would make P write a print file of gigabytes.
  std::string huge = defaults;
  huge[layout::kPageWidth] = 1;
  huge[layout::kPageWidth + 1] = 0;
  huge[layout::kLeftMargin] = '\xFF';
  huge[layout::kLeftMargin + 1] = '\x7F';
  klv::test::WriteHostFile(log, huge);
  {
    TmuxPane pane({kKlv}, Options());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("Log File damaged...Default one created")) << pane.Capture();
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    pane.Keys({"Escape"});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  }
  EXPECT_EQ(klv::test::ReadHostFile(log), defaults);

  const fs::path real = StartDir() / "CONF" / "REAL.LOG";
  fs::create_directories(real.parent_path());
  klv::test::WriteHostFile(real, defaults);
  fs::remove(log);
  fs::create_symlink("CONF/REAL.LOG", log);
  {
    TmuxPane pane({kKlv}, Options());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    EXPECT_EQ(pane.Capture().find("Log File"), std::string::npos);
    pane.Keys({"s"});
    ASSERT_TRUE(pane.WaitFor(kSetupTitle)) << pane.Capture();
    pane.Type("80");
    pane.Keys({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
    pane.Type("n");
    ASSERT_TRUE(pane.WaitForGone(kSetupTitle)) << pane.Capture();
    pane.Keys({"Escape"});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  }
  EXPECT_TRUE(fs::is_symlink(log));
  EXPECT_EQ(Int16At(klv::test::ReadHostFile(real), layout::kPageWidth), 80);
  gameIsWhole();
}

// A program deleted after the picker listed it: a message, and the run goes
// on with its setup changes, which Esc then saves.
TEST_F(KlvEndToEnd, AProgramDeletedAfterThePickerListedItIsReportedAndTheRunGoesOn) {
  WriteDefaultSettings();
  const fs::path game = CopyIn(kAbm, "GAME.BAS");
  const fs::path other = CopyIn(kPuzzle, "OTHER.BAS");
  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  pane.Keys({"s"});
  ASSERT_TRUE(pane.WaitFor(kSetupTitle)) << pane.Capture();
  pane.Type("90");
  pane.Keys({"Enter", "Enter", "Enter", "Enter", "Enter", "Enter"});
  pane.Type("n");
  ASSERT_TRUE(pane.WaitForGone(kSetupTitle)) << pane.Capture();

  pane.Keys({"c"});
  ASSERT_TRUE(pane.WaitFor(PickerEntry("GAME.BAS"))) << pane.Capture();
  fs::remove(game);
  ASSERT_NO_FATAL_FAILURE(PickWithArrows(pane, "GAME.BAS"));
  const std::string message = "Cannot READ File \"C:\\GAME.BAS\"";
  ASSERT_TRUE(pane.WaitFor(message)) << pane.Capture();
  ASSERT_TRUE(pane.WaitForGone(message)) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor(kMenuReady)) << pane.Capture();
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  EXPECT_EQ(Int16At(Log(), layout::kPageWidth), 90);
  EXPECT_EQ(klv::test::ReadHostFile(other), CorpusFile(kPuzzle));
  EXPECT_EQ(FilesIn(StartDir()), (std::set<std::string>{"OTHER.BAS"}));
}

TEST_F(KlvEndToEnd, CtrlCEndsWith255AndKeepsTheSettingsFileAsItWas) {
  // The first start writes the defaults and says so.
  {
    TmuxPane pane({kKlv}, Options());
    ASSERT_TRUE(pane.Started());
    ASSERT_TRUE(pane.WaitFor("Log File not found...Default one created")) << pane.Capture();
    ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
    pane.Keys({"Escape"});
    ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
  }
  const std::string created = Log();
  ASSERT_EQ(created.size(), klv::kSettingsRecordSize);
  // The defaults at the file's offsets, written out rather than taken from the code.
  struct Field {
    std::size_t offset;
    std::vector<int> bytes;
  };
  const Field fields[] = {
      {0, {0x84, 0x00, 0x3C, 0x00, 0x03, 0x00, 0x08, 0x00}},  // 132, 60, 3, 8
      {8, {0x01, 0x0F}},
      {27, {0x01, 0x12}},
      {46, {0x00, 0x00, 0x00}},
  };
  for (const Field& f : fields) {
    for (std::size_t i = 0; i < f.bytes.size(); ++i) EXPECT_EQ(ByteAt(created, f.offset + i), f.bytes[i]) << f.offset + i;
  }
  for (std::size_t slot = 0; slot < klv::kPendingSlots; ++slot) {
    EXPECT_EQ(ByteAt(created, 49 + 65 * slot), 1) << slot;
    EXPECT_EQ(ByteAt(created, 50 + 65 * slot), ' ') << slot;
  }

  // A changed setting, then Ctrl-C instead of Esc.
  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("Log File not found"), std::string::npos);
  pane.Keys({"s"});
  ASSERT_TRUE(pane.WaitFor(kSetupTitle)) << pane.Capture();
  pane.Type("99");
  pane.Keys({"Enter"});
  pane.Type("1,2,");
  pane.Keys({"Enter", "Enter", "Enter", "Enter", "Enter"});
  pane.Type("y");
  ASSERT_TRUE(pane.WaitForGone(kSetupTitle)) << pane.Capture();
  pane.Keys({"C-c"});
  ASSERT_EQ(pane.WaitForExit(), 255) << pane.Capture();
  EXPECT_EQ(Log(), created);
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos) << pane.Capture();
  ExpectUsableTerminal(pane);
}

// Ctrl-C while key C writes a long text: KLV ends with 255 and the directory
// holds the program alone, byte for byte: no text, no backup.
TEST_F(KlvEndToEnd, CtrlCDuringAConversionLeavesOnlyTheProgram) {
  WriteDefaultSettings();
  const std::string program = klv::test::LargeTokenizedProgram(96u << 20);
  klv::test::WriteHostFile(StartDir() / "BIG.BAS", program);
  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  pane.Keys({"c"});
  PickWithArrows(pane, "BIG.BAS");
  ASSERT_TRUE(pane.WaitFor("Converting Line = ")) << pane.Capture();
  pane.Keys({"C-c"});
  ASSERT_EQ(pane.WaitForExit(), 255) << pane.Capture();
  EXPECT_EQ(FilesIn(StartDir()), std::set<std::string>{"BIG.BAS"});
  EXPECT_TRUE(klv::test::ReadHostFile(StartDir() / "BIG.BAS") == program);
  ExpectUsableTerminal(pane);
}

TEST_F(KlvEndToEnd, ReadOnlySettingsFileEndsWithRuntimeError5OnTheNormalScreen) {
  WriteDefaultSettings();
  const std::string before = Log();
  fs::permissions(LogPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  TmuxPane pane({kKlv}, Options());
  ASSERT_TRUE(pane.Started());
  ASSERT_EQ(pane.WaitForExit(), 5) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("exit=5"));
  const std::vector<std::string> lines = pane.Lines();
  const auto report = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("Runtime error 5 at ", 0) == 0;
  });
  ASSERT_NE(report, lines.end()) << pane.Capture();
  EXPECT_EQ(report->back(), '.') << *report;
  // Below the shell's lines, right above the shell's next one.
  EXPECT_EQ(lines[1], Options().linesBefore[1]);
  EXPECT_GE(report - lines.begin(), 2);
  // The second line names the file and why.
  ASSERT_GE(lines.end() - report, 3);
  EXPECT_EQ(*(report + 1), "Z:\\KLV.Log: Access denied");
  EXPECT_EQ(*(report + 2), "exit=5");
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos) << pane.Capture();
  EXPECT_EQ(Log(), before);
  EXPECT_EQ(fs::status(LogPath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ExpectUsableTerminal(pane);
}

TEST_F(KlvEndToEnd, SmallTerminalShowsANoticeAndTheMenuWhenEnlarged) {
  WriteDefaultSettings();
  PaneOptions options = Options();
  options.width = 70;
  options.height = 20;
  TmuxPane pane({kKlv}, options);
  ASSERT_TRUE(pane.Started());
  ASSERT_TRUE(pane.WaitFor("KLV needs a terminal of at least 80 x 25.")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("This one is 70 x 20: please make it larger."), std::string::npos) << pane.Capture();
  EXPECT_EQ(pane.Capture().find(kTitle), std::string::npos);
  EXPECT_EQ(pane.Capture().find("═"), std::string::npos);

  pane.Resize(80, 25);
  ASSERT_TRUE(WaitForMenu(pane)) << pane.Capture();
  const std::vector<std::string> lines = pane.Lines();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(klv::test::PaneColumn(lines[0], kTitle), 24);
  EXPECT_EQ(klv::test::PaneColumn(lines[7], kMenuReady), 5);
  EXPECT_EQ(pane.Capture().find("KLV needs"), std::string::npos);
  pane.Keys({"Escape"});
  ASSERT_EQ(pane.WaitForExit(), 0) << pane.Capture();
}

// --help and --version alone answer on standard output, as every GNU program does.
TEST(KlvCommandLine, HelpAndVersionAnswerAndExit0) {
  ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is not built";
  const klv::test::CommandResult help = klv::test::RunCommand({kKlv, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: klv\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("klv-convert --help"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const klv::test::CommandResult version = klv::test::RunCommand({kKlv, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("klv 2.", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

TEST(KlvCommandLine, AnyOtherArgumentGivesOneUsageLineAndExitCode2) {
  ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is not built";
  const klv::test::TempDir temp("klv-usage");
  const fs::path root = temp.Path();
  const std::vector<std::vector<std::string>> argumentLists = {
      {"some-argument"}, {"-h"}, {"--help", "GAME.BAS"}, {"GAME.BAS", "OTHER.BAS"}, {""}};
  for (const std::vector<std::string>& arguments : argumentLists) {
    SCOPED_TRACE(arguments.front());
    std::vector<std::string> command = {kKlv};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const klv::test::CommandResult r =
        klv::test::RunCommand(command, {"XDG_CONFIG_HOME=" + (root / "config").string(), "HOME=" + root.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_NE(r.err.find("klv-convert"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "config")) << "started anyway";
  }
}

}  // namespace
