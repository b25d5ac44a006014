#include "app/job_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/main_menu.h"
#include "app/settings_file.h"
#include "app/status_panel.h"
#include "convert/conversion_job.h"
#include "convert/line_decoder.h"
#include "platform/screen/screen.h"
#include "print/page_formatter.h"
#include "print/spooler_client.h"
#include "tests/font_caches.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

using test::MessageRecorder;

struct Fault {
  DosOp op;
  int nth;
  DosError code;
};

// The panel's texts at its last refresh; the clock says otherwise.
const std::string kDate = "December 31, 1999 - Friday";
const std::string kTime = "11:59:58";
// At the test clock's 14:05:09: 99 x (2 x (14 + 5) + 9).
const std::string kPrintName = "KLV$4653.LST";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string Header(int margin, const std::string& page) {
  return "\f" + Blanks(72) + "\r\n" + Blanks(margin) + "KLV formated on " + kDate + " at " + kTime +
         "           Page :" + page + "\r\n" + Blanks(72) + "\r\n";
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// 10 PRINT X / 20 A=&H0100:B=1 / 65535 REM hi
const std::string kSmallProgram = std::string("\xFF\x01\x02\x0A\x00\x91 X\x00", 9) +
                                  std::string("\x01\x02\x14\x00" "A\xE7\x0C\x00\x01:B\xE7\x12\x00", 14) +
                                  std::string("\x01\x02\xFF\xFF\x8F hi\x00\x00\x00", 11);

class PrintJobTest : public ::testing::Test {
 protected:
  PrintJobTest() {
    InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
    app.longDateText = kDate;
    app.timeText = kTime;
    app.settingsPath = "Z:\\KLV.LOG";
  }
  void Put(const std::string& relative, const std::string& bytes) { test::WriteHostFile(machine.HostC(relative), bytes); }
  std::map<std::string, std::string> Files() const { return machine.FilesOnC(); }
  // What the P command does once the file is chosen.
  ProgramEnd PrintJob(const std::string& path) {
    return test::RunUntilEnd([&] {
      // As the P command has it kept.
      PrintProgram(TheApp(), path, app.settings, PageStamp{app.longDateText, app.timeText},
                   [this](const SettingsRecord& live) { KeepPendingList(Drives(), app, live); });
    });
  }
  // The status panel's pass of the next second: status read, redraw, then
  // the deletion of print files.
  // A run's start as far as the pending list goes: the settings loaded, the
  // queue read empty so far.
  void StartRun() {
    app.settings = LoadSettings(TheUi(), Drives(), app.settingsPath);
    app.savedSettings = app.settings;
  }
  static std::string SavedBytes(const SettingsRecord& record) {
    const SettingsBytes bytes = EncodeSettings(record);
    return std::string(bytes.begin(), bytes.end());
  }
  void PanelPass() {
    machine.clock.Advance(1000);
    RefreshStatusPanel(TheApp(), app);
  }
  test::TestMachine machine;
  MessageRecorder recorder;
  AppState app;
};

TEST_F(PrintJobTest, WholePrintFiles) {
  const std::string longLine(300, 'L');
  struct Row {
    const char* name;
    std::string program;
    std::string printFile;
  };
  const std::string m = Blanks(8);
  const std::vector<Row> rows = {
      {"tokenized", kSmallProgram,
       "\x0F" + Header(8, "   1") + m + "10 PRINT X\r\n" + m + "20 A=&H0100:B=1\r\n" + m + "65535 REM hi\r\n" + "\x12"},
      {"tokenized without lines", Bytes({0xFF, 0, 0}), "\x0F\x12"},
      {"plain text", "10 PRINT X\r\n20 END\r\n",
       "\x0F" + Header(8, "   1") + m + "10 PRINT X\r\n" + m + "20 END\r\n" + "\x12"},
      {"plain text: LF ends, a last line without end, a Ctrl-Z", "A\nB\r\rC\x1A" "after the end",
       "\x0F" + Header(8, "   1") + m + "A\r\n" + m + "B\r\n" + m + "\r\n" + m + "C\r\n" + "\x12"},
      {"plain text: long lines keep their line end", "X\r\n" + longLine + "\r\n" + longLine.substr(0, 254) + "\r\nY",
       "\x0F" + Header(8, "   1") + m + "X\r\n" + m + longLine.substr(0, 124) + "\n" + m + longLine.substr(124, 124) +
           "\n" + m + longLine.substr(248) + "\r\n" + m + longLine.substr(0, 124) + "\n" + m +
           longLine.substr(124, 124) + "\n" + m + longLine.substr(248, 6) + "\r\n" + m + "Y\r\n" + "\x12"},
      {"an empty plain-text file", "", "\x0F\x12"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    machine.spooler.submissions.clear();
    app.settings = SettingsRecord{};
    Put("PROGS/GAME.BAS", r.program);
    const auto screen = test::ScreenText();
    const ProgramEnd end = PrintJob("C:\\PROGS\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    ASSERT_EQ(machine.spooler.submissions.size(), 1u);
    EXPECT_EQ(machine.spooler.submissions[0].dosPath, "C:\\PROGS\\" + kPrintName);
    EXPECT_EQ(machine.spooler.submissions[0].bytes, r.printFile);
    // The program stays as it was; the print file lies beside it.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"PROGS/GAME.BAS", r.program},
                                                           {"PROGS/" + kPrintName, r.printFile}}));
    EXPECT_EQ(app.settings.pendingFiles[0].View(), "C:\\PROGS\\" + kPrintName);
    EXPECT_EQ(app.settings.pendingCount, 1);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(test::ScreenText(), screen);
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

// Line ends of every kind, falling on every position around the text
// reader's block boundaries.
TEST_F(PrintJobTest, PlainTextLinesAcrossReadBlocks) {
  auto& s = app.settings;
  s.suppressFormFeed = true;
  s.linesPerPage = 32767;
  s.pageWidth = 32767;
  s.leftMargin = 0;
  const std::string ends[] = {"\r\n", "\n", "\r"};
  std::string file;
  std::string expected = "\x0F";
  for (int i = 0; file.size() < 200 * 1024; ++i) {
    const std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 53), 'x');
    file += line + ends[i % 3];
    expected += line + "\r\n";
  }
  expected += "\x12";
  Put("GAME.TXT", file);
  PrintJob("C:\\GAME.TXT");
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  EXPECT_TRUE(machine.spooler.submissions[0].bytes == expected);
}

TEST_F(PrintJobTest, CorpusProgramOverSeveralPages) {
  std::string name;
  std::uintmax_t size = 0;
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    if (e.path().extension() == ".BAS" && e.file_size() > size &&
        test::ReadHostFile(e.path()).substr(0, 1) == "\xFF") {
      name = e.path().string();
      size = e.file_size();
    }
  }
  const std::string program = test::ReadHostFile(name);
  Put("GAME.BAS", program);
  PrintJob("C:\\GAME.BAS");
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  const std::string& printed = machine.spooler.submissions[0].bytes;
  // Every text line, in order, behind the margin; a header per page.
  const std::string text =
      DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size())).text;
  ASSERT_GT(text.size(), 10000u);
  EXPECT_EQ(printed.substr(0, 1 + Header(8, "   1").size()), "\x0F" + Header(8, "   1"));
  EXPECT_EQ(printed.back(), '\x12');
  int pages = 0;
  std::string body;  // the print file without codes and headers, margins taken off
  std::size_t at = 1;
  while (at < printed.size() - 1) {
    if (printed[at] == '\f') {
      ++pages;
      const std::string header = Header(8, std::string(pages < 10 ? "   " : "  ") + std::to_string(pages));
      ASSERT_EQ(printed.substr(at, header.size()), header) << "page " << pages;
      at += header.size();
      continue;
    }
    ASSERT_EQ(printed.substr(at, 8), Blanks(8));
    const std::size_t end = printed.find('\n', at);
    std::string piece = printed.substr(at + 8, end + 1 - at - 8);
    if (piece.size() >= 2 && piece[piece.size() - 2] == '\r') {
      body += piece;
    } else {
      ASSERT_EQ(piece.size(), 125u);  // a wrapped piece: 124 bytes and the lone LF
      body += piece.substr(0, 124);
    }
    at = end + 1;
  }
  EXPECT_EQ(body, text);
  EXPECT_GT(pages, 1);
}

TEST_F(PrintJobTest, SettingsShapeThePrintFile) {
  auto& s = app.settings;
  s.setPrinterCodes.Assign(std::string("\x1B@\x00", 3));
  s.resetPrinterCodes.Assign("");
  s.suppressFormFeed = true;
  s.leftMargin = 2;
  s.linesPerPage = 4;
  Put("GAME.BAS", "A\r\nB\r\nC\r\nD\r\nE\r\n");
  PrintJob("C:\\GAME.BAS");
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  EXPECT_EQ(machine.spooler.submissions[0].bytes,
            std::string("\x1B@\x00", 3) + "  A\r\n  B\r\n  C\r\n  D\r\n" + Header(2, "   1") + "  E\r\n");
}

TEST_F(PrintJobTest, NothingIsPrinted) {
  std::string protectedName;
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    if (e.path().extension() == ".BAS" && test::ReadHostFile(e.path()).substr(0, 1) == "\xFE") {
      protectedName = e.path().string();
      break;
    }
  }
  ASSERT_FALSE(protectedName.empty());
  struct Row {
    const char* name;
    std::string program;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"protected", test::ReadHostFile(protectedName), " C:\\GAME.BAS is \"PROTECTED\".!!!"},
      {"damaged in a line", Bytes({0xFF, 1, 2, 10, 0, 0x91}), " C:\\GAME.BAS is damaged"},
      {"damaged in the first link", Bytes({0xFF, 1}), " C:\\GAME.BAS is damaged"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    recorder.messages.clear();
    Put("GAME.BAS", r.program);
    const ProgramEnd end = PrintJob("C:\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, std::vector<std::string>{r.message});
    EXPECT_TRUE(machine.spooler.submissions.empty());
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", r.program}}));
    EXPECT_EQ(app.settings.pendingCount, 0);
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

TEST_F(PrintJobTest, DiskFullLeavesNoPrintFile) {
  Put("GAME.BAS", kSmallProgram);
  machine.faults.Inject(DosOp::kWrite, 1, DosError::kShortWrite);
  const ProgramEnd end = PrintJob("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, 101);
  EXPECT_TRUE(machine.spooler.submissions.empty());
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", kSmallProgram}}));
}

TEST_F(PrintJobTest, PrintFileIsDeletedOnceTheQueueIsEmpty) {
  Put("GAME.BAS", kSmallProgram);
  PrintJob("C:\\GAME.BAS");
  ASSERT_TRUE(fs::exists(machine.HostC(kPrintName)));
  PanelPass();  // still queued
  EXPECT_TRUE(fs::exists(machine.HostC(kPrintName)));
  machine.spooler.queue.clear();  // printed
  PanelPass();
  EXPECT_FALSE(fs::exists(machine.HostC(kPrintName)));
  EXPECT_EQ(app.settings.pendingFiles[0].View(), " ");
  EXPECT_EQ(app.settings.pendingCount, 0);
  EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(PrintJobTest, PrintFileStillPendingIsDeletedAfterARestart) {
  app.settings = LoadSettings(TheUi(), Drives(), app.settingsPath);
  recorder.messages.clear();
  Put("GAME.BAS", kSmallProgram);
  PrintJob("C:\\GAME.BAS");
  PanelPass();
  SaveSettings(Drives(), app.settingsPath, app.settings);  // the program ends while the file is still queued
  app.settings = LoadSettings(TheUi(), Drives(), app.settingsPath);
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  const std::string printFile = machine.spooler.submissions[0].dosPath;
  EXPECT_EQ(app.settings.pendingFiles[0].View(), printFile);
  const fs::path host = machine.HostC(printFile.substr(3));
  EXPECT_TRUE(fs::exists(host));
  machine.spooler.queue.clear();
  PanelPass();
  EXPECT_FALSE(fs::exists(host));
  EXPECT_EQ(app.settings.pendingCount, 0);
  EXPECT_TRUE(recorder.messages.empty());
}

// A run that ends other than by Esc (the break key, a closed terminal, a
// fatal error) saves nothing at its end: the pending list on disk is the one
// kept at each submission and deletion. The print files of such a run are
// still deleted by the next one, and one that was never submitted is gone.
TEST_F(PrintJobTest, PrintFilesOfARunThatEndsWithoutEsc) {
  struct Row {
    const char* name;
    std::optional<Fault> fault;  // armed for the job
    bool breakDuringJob;
    int exitCode;
    bool submitted;
  };
  const std::vector<Row> rows = {
      {"submitted, then the run ends", std::nullopt, false, -1, true},
      {"the break key during the job", std::nullopt, true, kBreakExitCode, false},
      {"the pending list cannot be kept", Fault{DosOp::kReplace, 1, DosError::kAccessDenied}, false, 5, false},
      {"disk full while the pending list is kept", Fault{DosOp::kWrite, 2, DosError::kShortWrite}, false, 101, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    machine.spooler.submissions.clear();
    machine.spooler.queue.clear();
    Put("GAME.BAS", kSmallProgram);
    test::WriteHostFile(machine.DriveZ() / "KLV.LOG", SavedBytes(SettingsRecord{}));
    StartRun();
    if (r.fault) machine.faults.Inject(r.fault->op, r.fault->nth, r.fault->code);
    if (r.breakDuringJob) RequestBreak();
    const ProgramEnd end = PrintJob("C:\\GAME.BAS");
    ClearBreak();
    machine.faults.Clear();
    EXPECT_EQ(end.exitCode, r.exitCode) << end.report;
    ASSERT_EQ(machine.spooler.submissions.size(), r.submitted ? 1u : 0u);
    // Nothing is saved at the end: the next run finds what the file holds.
    StartRun();
    if (r.submitted) {
      EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", kSmallProgram},
                                                             {kPrintName, machine.spooler.submissions[0].bytes}}));
      EXPECT_EQ(app.settings.pendingFiles[0].View(), "C:\\" + kPrintName);
      machine.spooler.queue.clear();  // printed
      PanelPass();
    }
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", kSmallProgram}}));
    EXPECT_EQ(app.settings.pendingCount, 0);
    EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.front();
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

// The deletion pass keeps the list too: a file deleted in this run is not
// looked for again by the next ("Cannot find ... to delete"). The printer
// settings changed during the run reach the file only at Esc.
TEST_F(PrintJobTest, KeptPendingListsLeaveTheOtherSettingsAsSaved) {
  SettingsRecord saved;
  saved.pageWidth = 80;
  test::WriteHostFile(machine.DriveZ() / "KLV.LOG", SavedBytes(saved));
  StartRun();
  app.settings.pageWidth = 100;  // the setup dialog, during the run
  Put("GAME.BAS", kSmallProgram);
  PrintJob("C:\\GAME.BAS");
  SettingsRecord onDisk = LoadSettings(TheUi(), Drives(), app.settingsPath);
  EXPECT_EQ(onDisk.pageWidth, 80);
  EXPECT_EQ(onDisk.pendingFiles[0].View(), "C:\\" + kPrintName);
  machine.spooler.queue.clear();
  PanelPass();
  EXPECT_FALSE(fs::exists(machine.HostC(kPrintName)));
  onDisk = LoadSettings(TheUi(), Drives(), app.settingsPath);
  EXPECT_EQ(onDisk, saved);
  StartRun();
  PanelPass();
  EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.front();
}

TEST_F(PrintJobTest, HeaderCarriesThePanelsLastRefresh) {
  RefreshStatusPanel(TheApp(), app);  // while the menu waited for the key
  const std::string date = app.longDateText;
  const std::string time = app.timeText;
  EXPECT_EQ(time, MakeTimeTexts(DosTime{14, 5, 9, 0}).time);
  machine.clock.Advance(75 * 1000);  // the file choice takes a while
  Put("GAME.BAS", "10 END\r\n");
  PrintJob("C:\\GAME.BAS");
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  const std::string& printed = machine.spooler.submissions[0].bytes;
  EXPECT_NE(printed.find("KLV formated on " + date + " at " + time + "           Page :   1\r\n"), std::string::npos)
      << printed;
  EXPECT_EQ(app.timeText, time);
}

TEST_F(PrintJobTest, TextThatCannotBeReopenedLeavesNoPrintFile) {
  Put("GAME.BAS", "10 END\r\n");
  machine.faults.Inject(DosOp::kOpen, 2, DosError::kTooManyOpenFiles);
  const ProgramEnd end = PrintJob("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, 4);
  EXPECT_TRUE(machine.spooler.submissions.empty());
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", "10 END\r\n"}}));
}

// The text gone between its first read and the second open: a message,
// no print file, and the program goes on.
TEST_F(PrintJobTest, TextGoneBeforeItIsReopenedIsReportedAndLeavesNoPrintFile) {
  Put("GAME.BAS", "10 END\r\n");
  machine.faults.Inject(DosOp::kOpen, 2, DosError::kFileNotFound);
  const ProgramEnd end = PrintJob("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, -1) << end.report;
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Cannot READ File \"C:\\GAME.BAS\""});
  EXPECT_TRUE(machine.spooler.submissions.empty());
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", "10 END\r\n"}}));
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
}

// A host file whose name differs from the print file's only in case
// answers to the same DOS name: the print file takes the next one, and the
// other file is neither written nor ever deleted.
TEST_F(PrintJobTest, APrintFileNeverTakesANameAnotherFileAnswersTo) {
  Put("GAME.BAS", "10 PRINT\r\n");
  Put("klv$4653.lst", "not ours");
  PrintJob("C:\\GAME.BAS");
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  EXPECT_EQ(machine.spooler.submissions[0].dosPath, "C:\\KLV$4654.LST");
  machine.spooler.queue.clear();
  PanelPass();
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", "10 PRINT\r\n"}, {"klv$4653.lst", "not ours"}}));
}

TEST_F(PrintJobTest, SecondJobInTheSameSecondGetsItsOwnFile) {
  Put("A.BAS", "first\r\n");
  Put("B.BAS", "second\r\n");
  PrintJob("C:\\A.BAS");
  PrintJob("C:\\B.BAS");
  ASSERT_EQ(machine.spooler.submissions.size(), 2u);
  EXPECT_NE(machine.spooler.submissions[0].dosPath, machine.spooler.submissions[1].dosPath);
  EXPECT_NE(test::ReadHostFile(machine.HostC(kPrintName)).find("first"), std::string::npos);
  EXPECT_EQ(app.settings.pendingCount, 2);
}

TEST_F(PrintJobTest, PCommandPicksAndPrints) {
  Put("GAME.BAS", "10 END\r\n");
  app.spooler.installed = true;
  machine.keys.Press(13);
  const auto screen = test::ScreenText();
  const ProgramEnd end = test::RunUntilEnd([this] { PrintCommand(TheApp(), app); });
  EXPECT_EQ(end.exitCode, -1) << end.report;
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  EXPECT_EQ(machine.spooler.submissions[0].dosPath, "C:\\" + kPrintName);
  EXPECT_EQ(machine.spooler.submissions[0].bytes, "\x0F" + Header(8, "   1") + Blanks(8) + "10 END\r\n\x12");
  EXPECT_EQ(test::ScreenText(), screen);
  EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.BAS")), "10 END\r\n");
}

TEST_F(PrintJobTest, PCommandEscPrintsNothing) {
  Put("GAME.BAS", "10 END\r\n");
  app.spooler.installed = true;
  machine.keys.Press(27);
  const ProgramEnd end = test::RunUntilEnd([this] { PrintCommand(TheApp(), app); });
  EXPECT_EQ(end.exitCode, -1);
  EXPECT_TRUE(machine.spooler.submissions.empty());
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", "10 END\r\n"}}));
}

// The spooler's refusal is the print command's to show, once the job is over
// and its progress window gone; the file stays in the pending list.
TEST_F(PrintJobTest, ARefusedSubmissionIsShownAfterTheJob) {
  test::RecordingDisplay pictures;
  InstallMachine(Machine{&pictures, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                         &machine.printer, &machine.environment});
  Put("GAME.BAS", kSmallProgram);
  machine.spooler.submitError = static_cast<DosError>(8);
  const ProgramEnd end = PrintJob("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, -1) << end.report;
  std::vector<std::string> messages;
  for (const ScreenState& shown : pictures.shown) {
    if (shown.At(5, 16).ch != frame::kTopLeft || shown.At(5, 16).attr != 0x04) continue;
    messages.push_back(test::RowOf(shown, 17, 7, 31));
    EXPECT_EQ(test::RowOf(shown, 7, 26, 30).find("BASIC to QBASIC"), std::string::npos)
        << "the message over the progress window";
  }
  EXPECT_EQ(messages, std::vector<std::string>{"C:\\" + kPrintName + " = Queue is FULL"});
  EXPECT_EQ(app.settings.pendingFiles[0].View(), "C:\\" + kPrintName);
  EXPECT_EQ(OpenWindowCount(TheUi()), 0);
}

// On a destination that is not raw, P sends PDF pages drawn from the print
// file, on the destination's paper, and never the print file's own bytes;
// the print file is still written whole and kept for the pending list.
TEST_F(PrintJobTest, ADestinationThatIsNotRawGetsPdfPagesOfThePrintFile) {
  Put("GAME.BAS", kSmallProgram);
  machine.spooler.destination = PrintQueue{QueueKind::kPages, QueuePaper{612, 792, 18, 18, 18, 18}};
  const ProgramEnd end = PrintJob("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, -1) << end.report;
  ASSERT_EQ(machine.spooler.submissions.size(), 1u);
  const FakeSubmission& sent = machine.spooler.submissions[0];
  EXPECT_EQ(sent.format, DocumentFormat::kPdf);
  EXPECT_EQ(sent.pdf.substr(0, 5), "%PDF-");
  // Letter paper, as the destination's default media says.
  EXPECT_NE(sent.pdf.find("/MediaBox [ 0 0 612 792 ]"), std::string::npos) << sent.pdf.substr(0, 600);
  EXPECT_EQ(sent.bytes.substr(0, 2), "\x0F\f");
  EXPECT_EQ(Files()[kPrintName], sent.bytes);
  EXPECT_EQ(app.settings.pendingFiles[0].View(), "C:\\" + kPrintName);
  EXPECT_TRUE(recorder.messages.empty());
}

}  // namespace
}  // namespace klv
