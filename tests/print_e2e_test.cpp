// Printing as its users meet it: the klv program in an 80 x 25 tmux pane,
// printing to a private CUPS scheduler whose capture backend keeps every
// job's bytes. P prints corpus programs, I lists the queue, the status panel
// follows the printer, and the print files go once the queue is empty.
//
// To compare a print file with what reached the printer, the printer is
// stopped before P: the job waits in the queue, so the file stays on disk
// (the panel deletes print files only while the queue is empty) and can be
// read whole before the printer is started again.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "print/settings_record.h"
#include "tests/cups/private_scheduler.h"
#include "tests/klv_pane.h"
#include "tests/print_lab.h"
#include "tests/programs_under_test.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace klv {
namespace {

using klv::test::kKlvConvert;
using klv::test::kKlv;

namespace fs = std::filesystem;
using test::kPickerTitle;
using test::PickerEntry;
using test::PaneOptions;
using test::PrivateScheduler;
using test::ReadHostFile;
using test::TmuxPane;
using test::WriteHostFile;

using Millis = std::chrono::milliseconds;
// Generous, for a loaded machine running many tests at once.
constexpr Millis kScreenWait{15000};
// Longer than one pass of the queue viewer: what has not come back by then
// has ended.
constexpr Millis kQuiet{1500};

bool WaitUntil(const std::function<bool()>& condition, Millis limit = kScreenWait) {
  return test::WaitUntil(condition, limit);
}

constexpr const char* kQueueTitle = "[ Contents of DOS Print Queue ]";
constexpr const char* kSetupTitle = "[ Printer Setup ]";

// klv in an 80 x 25 pane, started in startDir with the given environment
// (NAME=value).
std::unique_ptr<TmuxPane> KlvPane(const fs::path& startDir, const std::vector<std::string>& environment) {
  PaneOptions options;
  options.workDir = startDir;
  options.environment = environment;
  options.unset = {"PRINTER", "TMUX", "TMUX_PANE"};
  options.wait = kScreenWait;
  return std::make_unique<TmuxPane>(std::vector<std::string>{kKlv}, options);
}

// True when none of the texts shows at any look during the whole period.
bool StaysAway(const TmuxPane& pane, const std::vector<std::string>& texts, Millis period = kQuiet) {
  const auto end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    const std::string screen = pane.Capture();
    for (const std::string& text : texts) {
      if (screen.find(text) != std::string::npos) return false;
    }
    std::this_thread::sleep_for(Millis(20));
  }
  return true;
}

// The viewer closes its window and opens it again at every pass, with the
// menu showing between two passes: it has ended only once it stays away.
bool ViewerEnds(const TmuxPane& pane) {
  return WaitUntil([&] { return !pane.Shows(kQueueTitle) && StaysAway(pane, {kQueueTitle}); });
}

// The panel's time of day as shown ("Time:  5:06:37 Am").
std::string ShownTime(const TmuxPane& pane) {
  const std::vector<std::string> rows = pane.Lines();
  return rows.size() > 3 ? rows[3].substr(0, rows[3].find("Inspect")) : std::string();
}

// Waits until the panel's clock has moved on from what it shows now.
bool WaitForNextSecond(const TmuxPane& pane) {
  const std::string now = ShownTime(pane);
  return pane.WaitUntil([&] { return ShownTime(pane) != now; });
}

using Program = test::CorpusProgram;

// The print file klv must write for a program whose decoded lines (each
// with its CR LF) are given, with the default settings: the set-up code,
// pages of 60 lines with their three header lines, a margin of 8, lines cut
// into 124-byte pieces ending in a lone LF, then the reset code. The page
// header's date and time are the job's own, given as the second header line
// of page 1 up to its page number.
std::string ExpectedPrintFile(const std::vector<std::string>& lines, const std::string& headerUpToNumber) {
  constexpr std::size_t kMargin = 8;
  constexpr std::size_t kPageWidth = 132;
  constexpr int kLinesPerPage = 60;
  const std::string margin(kMargin, ' ');
  std::string file = "\x0F";
  int lineCount = 99;
  int page = 0;
  for (const std::string& line : lines) {
    if (lineCount + 1 > kLinesPerPage) {
      char number[16];
      std::snprintf(number, sizeof number, "%4d", ++page);
      file += "\x0C" + std::string(72, ' ') + "\r\n";
      file += headerUpToNumber + number + "\r\n";
      file += std::string(72, ' ') + "\r\n";
      lineCount = 3;
    }
    std::string rest = line;
    while (rest.size() + kMargin > kPageWidth) {
      file += margin + rest.substr(0, kPageWidth - kMargin) + "\n";
      rest.erase(0, kPageWidth - kMargin);
      ++lineCount;
    }
    file += margin + rest;
    ++lineCount;
  }
  return file + "\x12";
}

// Where two byte strings part, with a little of each from there; empty
// when they are equal.
std::string FirstDifference(const std::string& got, const std::string& want) {
  if (got == want) return {};
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  auto excerpt = [at](const std::string& s) {
    std::string shown;
    for (char c : s.substr(at, 40)) {
      const auto b = static_cast<unsigned char>(c);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += b >= 32 && b < 127 ? std::string(1, c) : std::string(hex);
    }
    return shown;
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + "): got \"" + excerpt(got) + "\", expected \"" + excerpt(want) + "\"";
}

// The lines of klv-convert's text, each with its CR LF.
std::vector<std::string> DecodedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

class PrintEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is missing: build the klv target";
    ASSERT_TRUE(fs::exists(kKlvConvert)) << kKlvConvert << " is missing: build the klv-convert target";
    scheduler_ = std::make_unique<PrivateScheduler>();
    if (scheduler_->NotInstalled()) GTEST_SKIP() << "cupsd is not installed: " << scheduler_->Problem();
    ASSERT_TRUE(scheduler_->Running()) << scheduler_->Problem();
    fs::create_directories(StartDir());
    fs::create_directories(SettingsFile().parent_path());
    // A settings file of the defaults, so that klv starts without its notice.
    WriteSettings(SettingsRecord{});
  }

  void TearDown() override {
    pane_.reset();
    scheduler_.reset();
  }

  fs::path StartDir() const { return root_ / "start"; }
  fs::path SettingsFile() const { return root_ / "config" / "klv" / "KLV.LOG"; }

  void WriteSettings(const SettingsRecord& record) const {
    const SettingsBytes bytes = EncodeSettings(record);
    WriteHostFile(SettingsFile(), std::string(bytes.begin(), bytes.end()));
  }
  std::optional<SettingsRecord> ReadSettings() const {
    const std::string bytes = ReadHostFile(SettingsFile());
    if (bytes.size() != kSettingsRecordSize) return std::nullopt;
    SettingsBytes record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return DecodeSettings(record);
  }

  // Copies a corpus program into the start directory, writable.
  void CopyProgram(const Program& program) const { test::CopyProgramInto(program, StartDir()); }

  void StartKlv() {
    pane_ = KlvPane(
        StartDir(), std::vector<std::string>{"CUPS_SERVER=" + scheduler_->Socket(), "LPDEST=klvtest",
                                             "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                             "HOME=" + root_.string(), "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(pane_->Started()) << "tmux did not start";
    ASSERT_TRUE(pane_->WaitFor("Spooler is Installed")) << pane_->Capture();
  }

  void Cups(const std::string& command) const {
    const test::CommandResult r = scheduler_->Run(command);
    ASSERT_EQ(r.status, 0) << command << ": " << r.out;
  }

  void ExpectPrinterShown(const std::string& state) const {
    EXPECT_TRUE(pane_->WaitFor("Printer is " + state)) << state << "\n" << pane_->Capture();
  }
  void ExpectQueueSizeShown(int size) const {
    char text[32];
    std::snprintf(text, sizeof text, "Queue Size is %3d", size);
    EXPECT_TRUE(pane_->WaitFor(text)) << text << "\n" << pane_->Capture();
  }

  // The print files in the start directory.
  std::set<std::string> PrintFiles() const { return test::PrintFilesIn(StartDir()); }

  // P, the program picked with the arrow keys and Enter; the name of the
  // print file it made (empty when none appeared).
  std::string PrintProgram(const std::string& dosName) const {
    return test::PrintPickedProgram(*pane_, StartDir(), dosName, kScreenWait);
  }

  // The id of the one job waiting in the queue.
  int QueuedJob() const {
    const test::CommandResult r = scheduler_->Run("lpstat -o klvtest");
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("klvtest-([0-9]+)"))) {
      ADD_FAILURE() << "no job in the queue: " << r.out;
      return -1;
    }
    return std::stoi(m[1]);
  }

  // The bytes the printer received as job number `count` (1 = first).
  std::optional<std::string> PrintedJob(std::size_t count) const {
    return test::CapturedJob(*scheduler_, count, Millis(30000));
  }

  // The program's decoded text from klv-convert, as lines with CR LF.
  std::vector<std::string> Decoded(const Program& program) const {
    const test::CommandResult r = test::RunCommand({kKlvConvert, "--stdout", "--numbers=historical", (StartDir() / program.dosName).string()});
    EXPECT_EQ(r.status, 0) << program.dosName << ": " << r.err;
    return DecodedLines(r.out);
  }

  // Holds a job printed from the program: the printer is stopped for P, the
  // job put on hold, the printer started again. The print file's name.
  std::string PrintHeldJob(const Program& program, int& job) const {
    CopyProgram(program);
    Cups("cupsdisable klvtest");
    ExpectPrinterShown("BUSY or OFFLINE  ");
    const std::string printFile = PrintProgram(program.dosName);
    ExpectQueueSizeShown(1);
    job = QueuedJob();
    Cups("lp -i klvtest-" + std::to_string(job) + " -H hold");
    Cups("cupsenable klvtest");
    ExpectPrinterShown("ONLINE or READY  ");
    return printFile;
  }

  void EndKlv() const {
    pane_->Keys({"Escape"});
    const std::optional<int> code = pane_->WaitForExit();
    ASSERT_TRUE(code.has_value()) << "klv did not end\n" << pane_->Capture();
    EXPECT_EQ(*code, 0);
  }

  // First, so that it goes last: after klv and the scheduler that use it.
  const test::TempDir temp_{"klv-print-e2e"};
  const fs::path root_ = temp_.Path();
  std::unique_ptr<PrivateScheduler> scheduler_;
  std::unique_ptr<TmuxPane> pane_;
};

// Tokenized programs of one page and of several pages with wrapped lines,
// printed one after the other in the same run: each job's bytes reach the
// printer exactly as klv wrote them, and they are the laid-out program.
TEST_F(PrintEndToEnd, TokenizedProgramsReachThePrinterByteForByte) {
  const Program programs[] = {
      {"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"},
      {"microsoft__MS-DOS__DONKEY.BAS", "DONKEY.BAS"},
      {"microsoft__MS-DOS__COMM.BAS", "COMM.BAS"},
  };
  for (const Program& program : programs) CopyProgram(program);
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  ExpectPrinterShown("ONLINE or READY  ");

  std::size_t printed = 0;
  for (const Program& program : programs) {
    SCOPED_TRACE(program.dosName);
    const std::vector<std::string> lines = Decoded(program);
    ASSERT_GT(lines.size(), 10u);
    ASSERT_NO_FATAL_FAILURE(Cups("cupsdisable klvtest"));
    ExpectPrinterShown("BUSY or OFFLINE  ");
    const std::string printFile = PrintProgram(program.dosName);
    ASSERT_FALSE(printFile.empty());
    // The panel counts the job once it has been submitted, the file closed.
    ExpectQueueSizeShown(1);
    const std::string written = ReadHostFile(StartDir() / printFile);

    // The header's date and time are the job's own; the rest is the layout.
    static const std::regex kHeader(
        "\x0F\x0C {72}\r\n( {8}KLV formated on [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4}.* at .*           Page :)   1\r\n");
    std::smatch header;
    ASSERT_TRUE(std::regex_search(written, header, kHeader, std::regex_constants::match_continuous))
        << written.substr(0, 200);
    EXPECT_EQ(FirstDifference(written, ExpectedPrintFile(lines, header[1])), "");

    ASSERT_NO_FATAL_FAILURE(Cups("cupsenable klvtest"));
    const std::optional<std::string> received = PrintedJob(++printed);
    ASSERT_TRUE(received.has_value()) << "the job did not print";
    EXPECT_EQ(FirstDifference(*received, written), "");
    ExpectQueueSizeShown(0);
    EXPECT_TRUE(WaitUntil([&] { return PrintFiles().empty(); })) << printFile << " was not deleted";
  }
  EXPECT_EQ(scheduler_->CapturedJobs().size(), std::size(programs));
  EndKlv();
}

// I lists the held job under its DOS name, one window pass after the
// other, until the job is released; then the window closes by itself.
TEST_F(PrintEndToEnd, AHeldJobIsListedByItsDosNameUntilReleased) {
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  int job = -1;
  const std::string printFile = PrintHeldJob({"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"}, job);
  ASSERT_FALSE(printFile.empty());

  pane_->Keys({"i"});
  ASSERT_TRUE(pane_->WaitFor(kQueueTitle)) << pane_->Capture();
  // The window's top frame at row 12 from column 3, its one line at row 13.
  std::string line = "  \u2502  1 = C:\\" + printFile;
  line += std::string(70 - 9 - printFile.size(), ' ') + "\u2502";
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(WaitUntil([&] {
      const std::vector<std::string> rows = pane_->Lines();
      return rows.size() > 12 && rows[12].rfind(line, 0) == 0 && rows[11].find(kQueueTitle) != std::string::npos &&
             rows[11].rfind("  \u2552", 0) == 0;
    })) << pane_->Capture();
    ASSERT_TRUE(WaitForNextSecond(*pane_));
  }
  EXPECT_TRUE(scheduler_->CapturedJobs().empty()) << "a held job was printed";
  EXPECT_TRUE(fs::exists(StartDir() / printFile));

  ASSERT_NO_FATAL_FAILURE(Cups("lp -i klvtest-" + std::to_string(job) + " -H resume"));
  EXPECT_TRUE(PrintedJob(1).has_value()) << "the released job did not print";
  EXPECT_TRUE(pane_->WaitForGone(kQueueTitle)) << pane_->Capture();
  EXPECT_TRUE(StaysAway(*pane_, {kQueueTitle})) << pane_->Capture();
  ExpectQueueSizeShown(0);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(StartDir() / printFile); })) << printFile << " was not deleted";
  EndKlv();
}

// A key ends the viewer while the job is still held, and reaches nothing
// else: each of these would show (or end the program) on the main menu,
// the extended ones through their second code (Down: P, Delete: S).
TEST_F(PrintEndToEnd, TheKeyThatEndsTheViewerDoesNotReachTheMenu) {
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  int job = -1;
  const std::string printFile = PrintHeldJob({"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"}, job);
  ASSERT_FALSE(printFile.empty());

  for (const char* key : {"c", "Down", "DC", "Escape", "s"}) {
    SCOPED_TRACE(key);
    pane_->Keys({"i"});
    ASSERT_TRUE(pane_->WaitFor(" 1 = C:\\" + printFile)) << pane_->Capture();
    pane_->Keys({key});
    ASSERT_TRUE(ViewerEnds(*pane_)) << pane_->Capture();
    EXPECT_TRUE(StaysAway(*pane_, {kQueueTitle, kPickerTitle, kSetupTitle})) << pane_->Capture();
    EXPECT_TRUE(pane_->Shows("Press ESC to quit")) << pane_->Capture();
  }
  EXPECT_TRUE(scheduler_->CapturedJobs().empty()) << "a held job was printed";
  EndKlv();
}

// The print file goes as soon as the queue is empty, in the same run; the
// settings file then lists nothing to delete.
TEST_F(PrintEndToEnd, ThePrintFileIsGoneOnceTheQueueHasEmptied) {
  CopyProgram({"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"});
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  ExpectPrinterShown("ONLINE or READY  ");
  pane_->Keys({"p"});
  ASSERT_TRUE(pane_->WaitFor(PickerEntry("GAME.BAS"))) << pane_->Capture();
  pane_->Keys({"Enter"});
  ASSERT_TRUE(PrintedJob(1).has_value()) << "the job did not print";
  EXPECT_TRUE(WaitUntil([&] { return PrintFiles().empty(); })) << "the print file was not deleted";
  ExpectQueueSizeShown(0);
  EXPECT_TRUE(StaysAway(*pane_, {"Cannot find"})) << pane_->Capture();
  ASSERT_NO_FATAL_FAILURE(EndKlv());

  const std::optional<SettingsRecord> saved = ReadSettings();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->pendingCount, 0);
  EXPECT_EQ(saved->pendingFiles, SettingsRecord::FreePendingSlots());
  EXPECT_EQ(PrintFiles(), std::set<std::string>{});
}

// A print file still queued when klv ends stays listed in the settings file
// (from its submission on, so a run ended by Ctrl-C, which saves nothing at
// its end, leaves it listed too); the next run deletes it once the queue has
// emptied, instead of leaving it on disk for good.
class PrintFileInTheNextRun : public PrintEndToEnd {
 protected:
  void Check(bool endedByCtrlC) {
    CopyProgram({"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"});
    ASSERT_NO_FATAL_FAILURE(StartKlv());
    ASSERT_NO_FATAL_FAILURE(Cups("cupsdisable klvtest"));
    ExpectPrinterShown("BUSY or OFFLINE  ");
    const std::string printFile = PrintProgram("GAME.BAS");
    ASSERT_FALSE(printFile.empty());
    ExpectQueueSizeShown(1);
    if (endedByCtrlC) {
      pane_->Keys({"C-c"});
      const std::optional<int> code = pane_->WaitForExit();
      ASSERT_TRUE(code.has_value()) << "klv did not end\n" << pane_->Capture();
      EXPECT_EQ(*code, 255);
    } else {
      ASSERT_NO_FATAL_FAILURE(EndKlv());
    }

    std::optional<SettingsRecord> saved = ReadSettings();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->pendingCount, 1);
    EXPECT_EQ(saved->pendingFiles[0].Str(), "C:\\" + printFile);
    EXPECT_TRUE(std::all_of(saved->pendingFiles.begin() + 1, saved->pendingFiles.end(),
                            [](const auto& slot) { return slot.Str() == " "; }));
    EXPECT_TRUE(fs::exists(StartDir() / printFile));

    ASSERT_NO_FATAL_FAILURE(Cups("cupsenable klvtest"));
    ASSERT_TRUE(PrintedJob(1).has_value()) << "the job did not print";
    EXPECT_TRUE(fs::exists(StartDir() / printFile)) << "deleted with no klv running";
    ASSERT_NO_FATAL_FAILURE(StartKlv());
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(StartDir() / printFile); })) << printFile << " was not deleted";
    EXPECT_TRUE(StaysAway(*pane_, {"Cannot find"})) << pane_->Capture();
    // Deleted, and the list on disk says so at once, whatever ends this run.
    saved = ReadSettings();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->pendingFiles, SettingsRecord::FreePendingSlots());
    ASSERT_NO_FATAL_FAILURE(EndKlv());
    saved = ReadSettings();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->pendingCount, 0);
    EXPECT_EQ(saved->pendingFiles, SettingsRecord::FreePendingSlots());
  }
};

TEST_F(PrintFileInTheNextRun, AfterARunEndedByEsc) { Check(false); }
TEST_F(PrintFileInTheNextRun, AfterARunEndedByCtrlC) { Check(true); }

// The panel follows the printer's state: ready only while it is started
// and accepts jobs. A stopped printer still takes jobs from P.
TEST_F(PrintEndToEnd, ThePanelFollowsThePrinter) {
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  const struct {
    const char* command;
    const char* shown;
  } cases[] = {
      {"true", "ONLINE or READY  "},
      {"cupsdisable klvtest", "BUSY or OFFLINE  "},
      {"cupsenable klvtest", "ONLINE or READY  "},
      {"cupsreject klvtest", "BUSY or OFFLINE  "},
      {"cupsdisable klvtest; cupsaccept klvtest", "BUSY or OFFLINE  "},
      {"cupsenable klvtest", "ONLINE or READY  "},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Cups(c.command));
    ExpectPrinterShown(c.shown);
    EXPECT_TRUE(pane_->Shows("Spooler is Installed")) << c.command;
  }
  EndKlv();
}

// A scheduler gone during the run: the spooler is not installed, and P
// leaves the listing as GAME.PDF beside the program instead, no print file.
TEST_F(PrintEndToEnd, WithoutTheSchedulerPLeavesAPdf) {
  CopyProgram({"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"});
  ASSERT_NO_FATAL_FAILURE(StartKlv());
  ExpectPrinterShown("ONLINE or READY  ");
  scheduler_.reset();
  ASSERT_TRUE(pane_->WaitFor("Spooler is Not Installed")) << pane_->Capture();
  ExpectPrinterShown("BUSY or OFFLINE  ");
  pane_->Keys({"p"});
  ASSERT_TRUE(pane_->WaitFor(PickerEntry("GAME.BAS"))) << pane_->Capture();
  pane_->Keys({"Enter"});
  ASSERT_TRUE(pane_->WaitFor(" Listing saved as C:\\GAME.PDF")) << pane_->Capture();
  EXPECT_EQ(PrintFiles(), std::set<std::string>{});
  EXPECT_EQ(ReadHostFile(StartDir() / "GAME.PDF").substr(0, 5), "%PDF-");
  EndKlv();
}

}  // namespace
}  // namespace klv
