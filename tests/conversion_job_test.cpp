#include "convert/conversion_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/job_commands.h"
#include "convert/output_file.h"
#include "convert/line_decoder.h"
#include "platform/drives/host_unnamed_file.h"
#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

using test::MessageRecorder;

// A tokenized program built from records, with the text it stands for.
struct Program {
  std::string bytes = "\xFF";
  std::string text;
  void Line(int number, const std::string& tokens, const std::string& lineText) {
    bytes += std::string("\x01\x02", 2);  // the link's value is never used
    bytes += static_cast<char>(number & 0xFF);
    bytes += static_cast<char>(number >> 8);
    bytes += tokens;
    bytes += '\0';
    text += std::to_string(number) + " " + lineText + "\r\n";
  }
  std::string Ended() const { return bytes + std::string(2, '\0'); }
};

Program SmallProgram() {
  Program p;
  p.Line(10, "\x91 X", "PRINT X");
  p.Line(20, std::string("A\xE7\x0C\x00\x01:B\xE7\x12", 9), "A=&H0100:B=1");
  p.Line(65535, "\x8F hi", "REM hi");
  return p;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

std::string ReadCorpus(const std::string& name) { return test::ReadHostFile(fs::path(test::CorpusDir()) / name); }

std::string LargestTokenizedCorpusFile() {
  std::string best;
  std::uintmax_t bestSize = 0;
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    if (e.path().extension() != ".BAS" || e.file_size() <= bestSize) continue;
    if (test::ReadHostFile(e.path()).substr(0, 1) != "\xFF") continue;
    best = e.path().filename().string();
    bestSize = e.file_size();
  }
  return best;
}

std::string FirstCorpusFileStartingWith(char first) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    if (e.path().extension() == ".BAS") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (ReadCorpus(n).substr(0, 1) == std::string(1, first)) return n;
  }
  return {};
}

class ConversionJobTest : public ::testing::Test {
 protected:
  ConversionJobTest() {
    InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
  }
  // Every file under C: with its content.
  std::map<std::string, std::string> Files() const { return machine.FilesOnC(); }
  void Put(const std::string& relative, const std::string& bytes) { test::WriteHostFile(machine.HostC(relative), bytes); }
  ProgramEnd Run(const std::string& path) {
    return test::RunUntilEnd([&] { ConvertProgram(TheApp(), path); });
  }
  test::TestMachine machine;
  MessageRecorder recorder;
};

TEST_F(ConversionJobTest, TokenizedProgramsAreConvertedInPlace) {
  const Program small = SmallProgram();
  const std::string largest = ReadCorpus(LargestTokenizedCorpusFile());
  struct Row {
    const char* name;
    std::string dir;  // where the program lies under C:
    std::string bytes;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"hand-made, in the root", "", small.Ended(), small.text},
      {"hand-made, in a subdirectory", "PROGS/", small.Ended(), small.text},
      {"padding after the end link is ignored", "PROGS/SUB/", small.Ended() + "\x1A\x1A junk", small.text},
      {"no end link: the program ends with the file", "", small.bytes, small.text},
      {"no lines", "PROGS/", Bytes({0xFF, 0, 0}), ""},
      {"the largest corpus program", "PROGS/", largest,
       DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(largest.data()), largest.size())).text},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    fs::create_directories(machine.DriveC());
    Put(r.dir + "GAME.BAS", r.bytes);
    Put("OTHER.BAS", "untouched");
    std::string dosDir = "C:\\" + r.dir;
    std::replace(dosDir.begin(), dosDir.end(), '/', '\\');
    const auto before = test::ScreenText();
    const ProgramEnd end = Run(dosDir + "GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    const std::map<std::string, std::string> expected = {
        {r.dir + "GAME.BAS", r.text}, {r.dir + "GAME.KLV", r.bytes}, {"OTHER.BAS", "untouched"}};
    EXPECT_EQ(Files(), expected);
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(test::ScreenText(), before);
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
  EXPECT_FALSE(small.text.empty());
}

TEST_F(ConversionJobTest, TextStartsWithTheFirstLineNumberAndHoldsNoPrinterCodes) {
  const std::string name = LargestTokenizedCorpusFile();
  const std::string bytes = ReadCorpus(name);
  Put("GAME.BAS", bytes);
  Run("C:\\GAME.BAS");
  const std::string text = test::ReadHostFile(machine.HostC("GAME.BAS"));
  const int first = static_cast<unsigned char>(bytes[3]) | static_cast<unsigned char>(bytes[4]) << 8;
  EXPECT_EQ(text.substr(0, std::to_string(first).size() + 1), std::to_string(first) + " ");
  EXPECT_EQ(text.find('\x0F'), std::string::npos);
  EXPECT_EQ(text.find('\x12'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// The text keeps a carriage return, line feed or Ctrl-Z of the program's, but a loader would
// cut the line there: once the text is made, a message names the line, or counts the lines and
// lists the first numbers that fit.
TEST_F(ConversionJobTest, LinesALoaderWouldCutShortAreToldAfterTheJob) {
  Program one;
  one.Line(10, "\x8F X\r30 KILL", "REM X\r30 KILL");
  one.Line(20, "\x91 X", "PRINT X");
  Program ctrlZ;
  ctrlZ.Line(7, "\x91 \"\x1A\"", "PRINT \"\x1A\"");
  Program two;
  two.Line(10, "\x8F\r", "REM\r");
  two.Line(20, "\x91 X", "PRINT X");
  two.Line(30, "\x84 1,\n", "DATA 1,\n");
  Program many;
  for (int line = 1000; line < 1040; ++line) many.Line(line, "\x8F\x1A", "REM\x1A");
  const struct {
    const char* name;
    Program program;
    std::string message;
  } rows[] = {
      {"one line, a carriage return", one, " Line 10 holds a CR: a loader ends the line there"},
      {"one line, a Ctrl-Z", ctrlZ, " Line 7 holds a ^Z: a loader ends the text there"},
      {"two lines", two, " 2 lines hold CR, LF or ^Z: 10, 30"},
      {"more than fit", many, " 40 lines hold CR, LF or ^Z: 1000, 1001, 1002..."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    Put("GAME.BAS", r.program.Ended());
    recorder.messages.clear();
    const ProgramEnd end = Run("C:\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, std::vector<std::string>{r.message});
    EXPECT_LE(r.message.size(), kMessageColumns);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", r.program.text}, {"GAME.KLV", r.program.Ended()}}));
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
  }
}

// GW-BASIC loads at most 255 characters a line: a longer line leaves off the "!" that change
// nothing until it fits, and one that still does not fit is written whole and told after the
// job, as the lines a loader would cut short are.
TEST_F(ConversionJobTest, LinesLongerThanGwBasicLoadsAreFittedOrTold) {
  const std::string half = std::string("\x1D\x00\x00\x00\x80", 5);  // .5
  Program fitted;
  fitted.Line(10, "\x91 " + half + ";\"" + std::string(241, 'x') + "\"", "PRINT .5;\"" + std::string(241, 'x') + "\"");
  fitted.Line(20, "\x91 " + half, "PRINT .5!");
  Program tooLong;
  tooLong.Line(180, "\x91 \"" + std::string(247, 'x') + "\"", "PRINT \"" + std::string(247, 'x') + "\"");
  Program two = tooLong;
  two.Line(190, "\x91 \"" + std::string(248, 'x') + "\"", "PRINT \"" + std::string(248, 'x') + "\"");
  const struct {
    const char* name;
    Program program;
    std::vector<std::string> messages;
  } rows[] = {
      {"fitted", fitted, {}},
      {"one line", tooLong, {" Line 180 is 259 characters: GW-BASIC loads 255"}},
      {"two lines", two, {" 2 lines over 255 characters: 180, 190"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    Put("GAME.BAS", r.program.Ended());
    recorder.messages.clear();
    const ProgramEnd end = Run("C:\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, r.messages);
    for (const std::string& message : r.messages) EXPECT_LE(message.size(), kMessageColumns);
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", r.program.text}, {"GAME.KLV", r.program.Ended()}}));
  }
}

// Key C on a program left only as its backup makes its text again from there, and tells of the
// lines GW-BASIC would not load as written, as a first conversion does.
TEST_F(ConversionJobTest, AProgramMadeAgainFromItsBackupTellsOfItsLinesToo) {
  Program p;
  p.Line(10, "\x8F X\r30 KILL", "REM X\r30 KILL");
  p.Line(180, "\x91 \"" + std::string(247, 'x') + "\"", "PRINT \"" + std::string(247, 'x') + "\"");
  Put("GAME.KLV", p.Ended());
  const ProgramEnd end = Run("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, -1) << end.report;
  EXPECT_EQ(recorder.messages, (std::vector<std::string>{" GAME.BAS missing: made again from GAME.KLV",
                                                          " Line 10 holds a CR: a loader ends the line there",
                                                          " Line 180 is 259 characters: GW-BASIC loads 255"}));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", p.text}, {"GAME.KLV", p.Ended()}}));
}

// A colon's step back that falls on every position around the reader's
// block boundary, so it must reach back into the previous block.
TEST_F(ConversionJobTest, StepBackAcrossReadBlocks) {
  Program p;
  int number = 1;
  while (p.bytes.size() < 3 * 64 * 1024) {
    const std::string pad(static_cast<std::size_t>(number % 37), 'Y');
    p.Line(number, pad + "A:\x91 B", pad + "A:PRINT B");
    ++number;
  }
  Put("BIG.BAS", p.Ended());
  const ProgramEnd end = Run("C:\\BIG.BAS");
  EXPECT_EQ(end.exitCode, -1) << end.report;
  EXPECT_EQ(test::ReadHostFile(machine.HostC("BIG.BAS")), p.text);
  EXPECT_EQ(test::ReadHostFile(machine.HostC("BIG.KLV")), p.Ended());
}

TEST_F(ConversionJobTest, ProgressWindowShowsTheLastLineDecoded) {
  Program p = SmallProgram();
  Put("GAME.BAS", p.Ended());
  // The text is written only when it is closed: a full disk then stops the
  // job with the window still up.
  machine.faults.Inject(DosOp::kWrite, 1, DosError::kShortWrite);
  const ProgramEnd end = Run("C:\\GAME.BAS");
  EXPECT_EQ(end.exitCode, 101);
  EXPECT_EQ(ScreenRowText(7, 26, 30),
            "\xD5\xCD\xCD\xCD\xCD\xCD[ BASIC to QBASIC ]\xCD\xCD\xCD\xCD\xB8");
  EXPECT_EQ(ScreenRowText(8, 26, 30), "\xB3 Converting Line = 65535    \xB3");
  EXPECT_EQ(ScreenAttrAt(26, 7), 0x0D);
  EXPECT_EQ(ScreenAttrAt(32, 7), 0x0C);
  EXPECT_EQ(ScreenAttrAt(28, 8), 0x0A);
  EXPECT_EQ(ScreenAttrAt(56, 8), 0x08);  // the shadow
}

// A clock whose every reading is 30 ms after the one before: a job that takes
// that long per line.
class SlowJobClock final : public Clock {
 public:
  DosDate Date() override { return clock.Date(); }
  DosTime Time() override { return clock.Time(); }
  std::int64_t Millis() override {
    clock.Advance(30);
    return clock.Millis();
  }
  void Sleep(int milliseconds) override { clock.Advance(milliseconds); }
  FakeClock clock;
};

TEST_F(ConversionJobTest, ALongJobShowsItsProgressWhileItRuns) {
  Program p;
  for (int line = 1; line <= 20; ++line) p.Line(line * 10, "\x91 X", "PRINT X");
  Put("GAME.BAS", p.Ended());
  test::RecordingDisplay display;
  SlowJobClock slow;
  InstallMachine(Machine{&display, &machine.keys, &slow, &machine.drives, &machine.spooler, &machine.printer,
                         &machine.environment});
  EXPECT_EQ(Run("C:\\GAME.BAS").exitCode, -1);
  std::vector<std::string> shownNumbers;
  for (const ScreenState& picture : display.shown) {
    if (test::RowOf(picture, 7, 32, 19) != "[ BASIC to QBASIC ]") continue;
    shownNumbers.push_back(test::RowOf(picture, 8, 46, 3));
  }
  ASSERT_GE(shownNumbers.size(), 5u);  // about one picture every other line
  EXPECT_NE(shownNumbers.front(), shownNumbers.back());
  EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.BAS")).substr(0, 11), "10 PRINT X\r");
}

TEST_F(ConversionJobTest, LineNumberIsWrittenOverThePreviousOne) {
  Program p;
  p.Line(12345, "A", "A");
  p.Line(7, "B", "B");
  Put("GAME.BAS", p.Ended());
  machine.faults.Inject(DosOp::kWrite, 1, DosError::kShortWrite);
  Run("C:\\GAME.BAS");
  EXPECT_EQ(ScreenRowText(8, 27, 28), " Converting Line = 72345    ");
}

TEST_F(ConversionJobTest, ProgramsThatAreNotConverted) {
  const std::string protectedName = FirstCorpusFileStartingWith('\xFE');
  ASSERT_FALSE(protectedName.empty());
  struct Row {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"plain text", "10 PRINT X\r\n", " C:\\PROGS\\GAME.BAS is already converted"},
      {"an empty file", "", " C:\\PROGS\\GAME.BAS is already converted"},
      {"protected (corpus)", ReadCorpus(protectedName), " C:\\PROGS\\GAME.BAS is \"PROTECTED\".!!!"},
      {"protected, one byte", "\xFE", " C:\\PROGS\\GAME.BAS is \"PROTECTED\".!!!"},
      {"ends inside the first link", Bytes({0xFF, 0x01}), " C:\\PROGS\\GAME.BAS is damaged"},
      {"ends inside a line number", Bytes({0xFF, 1, 2, 10}), " C:\\PROGS\\GAME.BAS is damaged"},
      {"ends inside the tokens", Bytes({0xFF, 1, 2, 10, 0, 0x91, 0x20}), " C:\\PROGS\\GAME.BAS is damaged"},
      {"ends inside an operand", SmallProgram().bytes + Bytes({1, 2, 30, 0, 0x0C, 0x01}),
       " C:\\PROGS\\GAME.BAS is damaged"},
      {"ends after a colon", Bytes({0xFF, 1, 2, 10, 0, 0x41, 0x3A}), " C:\\PROGS\\GAME.BAS is damaged"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    Put("PROGS/GAME.BAS", r.bytes);
    recorder.messages.clear();
    const auto before = test::ScreenText();
    const ProgramEnd end = Run("C:\\PROGS\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, std::vector<std::string>{r.message});
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"PROGS/GAME.BAS", r.bytes}}));
    EXPECT_EQ(test::ScreenText(), before);
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

TEST_F(ConversionJobTest, FileInTheWayIsNeverOverwritten) {
  struct Row {
    const char* name;
    std::string other;  // the file in the way
    std::string message;
  };
  const std::vector<Row> rows = {
      {"the text name", "PROGS/GAME.TXT", "Cannot WRITE File \"C:\\PROGS\\GAME.TXT\""},
      {"the backup name", "PROGS/GAME.KLV", "Cannot WRITE File \"C:\\PROGS\\GAME.KLV\""},
      {"a directory at the text name", "PROGS/GAME.TXT/X", "Cannot WRITE File \"C:\\PROGS\\GAME.TXT\""},
      // Host names that differ only in case answer to one DOS name: the text
      // could not take the program's name, nor the program the backup's.
      {"the program's name in lower case", "PROGS/game.bas", "Cannot WRITE File \"C:\\PROGS\\GAME.BAS\""},
      {"the program's name in mixed case", "PROGS/Game.Bas", "Cannot WRITE File \"C:\\PROGS\\GAME.BAS\""},
      {"the text name in lower case", "PROGS/game.txt", "Cannot WRITE File \"C:\\PROGS\\GAME.TXT\""},
      {"the backup name in mixed case", "PROGS/Game.Klv", "Cannot WRITE File \"C:\\PROGS\\GAME.KLV\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(machine.DriveC());
    Put("PROGS/GAME.BAS", SmallProgram().Ended());
    Put(r.other, "keep me");
    recorder.messages.clear();
    const auto before = Files();
    const ProgramEnd end = Run("C:\\PROGS\\GAME.BAS");
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, std::vector<std::string>{r.message});
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

// A program in a directory nobody may write: the text cannot be made there.
TEST_F(ConversionJobTest, ADirectoryWithoutWriteBitsIsRefusedLikeAFileInTheWay) {
  Put("PROGS/GAME.BAS", SmallProgram().Ended());
  const auto before = Files();
  ASSERT_EQ(::chmod(machine.HostC("PROGS").c_str(), 0555), 0);
  const ProgramEnd end = Run("C:\\PROGS\\GAME.BAS");
  ::chmod(machine.HostC("PROGS").c_str(), 0755);
  EXPECT_EQ(end.exitCode, -1) << end.report;
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Cannot WRITE File \"C:\\PROGS\\GAME.TXT\""});
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
}

// A clock that presses the break key at its nth reading: the job reads it
// once a line.
class BreakingClock final : public Clock {
 public:
  explicit BreakingClock(int breakAt) : breakAt_(breakAt) {}
  DosDate Date() override { return clock.Date(); }
  DosTime Time() override { return clock.Time(); }
  std::int64_t Millis() override {
    if (++readings_ == breakAt_) RequestBreak();
    return clock.Millis();
  }
  void Sleep(int milliseconds) override { clock.Advance(milliseconds); }
  FakeClock clock;

 private:
  int breakAt_;
  int readings_ = 0;
};

// A program whose text is several of the output's blocks.
Program LongProgram() {
  Program p;
  for (int number = 1; p.text.size() < 4 * OutputFile::kBlockSize; ++number) {
    p.Line(number, "\x91 X:\x8F remark", "PRINT X:REM remark");
  }
  return p;
}

// However the job ends early (a failing file service, the break key), the
// directory is as it was: the program under its name, or, only when even the
// way back fails, under its backup name; never a text or a partial file. On
// a file system without unnamed files the same holds for the hidden name.
// A failure's report names the file on its second line, with what went wrong.
TEST_F(ConversionJobTest, FailuresAndTheBreakKeyLeaveTheDirectoryAsItWas) {
  const Program p = LongProgram();
  struct Row {
    const char* name;
    std::vector<test::Fault> faults;
    int breakAtReading;  // 0: never
    int exitCode;
    std::map<std::string, std::string> files;
    std::string file = {};  // the report's second line
  };
  const std::map<std::string, std::string> untouched = {{"GAME.BAS", p.Ended()}};
  const std::vector<Row> rows = {
      {"disk full on the first write", {{DosOp::kWrite, 1, DosError::kShortWrite}}, 0, 101, untouched,
       "C:\\GAME.TXT: Disk write error: the disk is full"},
      {"disk full after two blocks", {{DosOp::kWrite, 3, DosError::kShortWrite}}, 0, 101, untouched,
       "C:\\GAME.TXT: Disk write error: the disk is full"},
      {"write refused", {{DosOp::kWrite, 2, DosError::kAccessDenied}}, 0, 5, untouched,
       "C:\\GAME.TXT: Access denied"},
      {"the close fails", {{DosOp::kClose, 2, DosError::kInvalidHandle}}, 0, 6, untouched,
       "C:\\GAME.TXT: Invalid handle"},
      {"the backup rename fails", {{DosOp::kRename, 1, DosError::kAccessDenied}}, 0, 5, untouched,
       "C:\\GAME.KLV: Access denied"},
      {"the text cannot take the program's name", {{DosOp::kPublish, 1, DosError::kAccessDenied}}, 0, 5,
       untouched, "C:\\GAME.TXT: Access denied"},
      {"the text cannot take the name, nor the program its own back",
       {{DosOp::kPublish, 1, DosError::kAccessDenied}, {DosOp::kRename, 2, DosError::kAccessDenied}}, 0, 5,
       {{"GAME.KLV", p.Ended()}}, "C:\\GAME.TXT: Access denied"},
      {"the source cannot be opened", {{DosOp::kOpen, 1, DosError::kTooManyOpenFiles}}, 0, 4, untouched,
       "C:\\GAME.BAS: Too many open files"},
      {"the source cannot be read", {{DosOp::kRead, 1, DosError::kAccessDenied}}, 0, 5, untouched,
       "C:\\GAME.BAS: Access denied"},
      {"the break key at the first line", {}, 1, kBreakExitCode, untouched},
      {"the break key after blocks were written", {}, 4000, kBreakExitCode, untouched},
  };
  for (const bool hiddenNames : {false, true}) {
    machine.UseHiddenNamesOnly(hiddenNames);
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (hiddenNames ? ", hidden names" : ", unnamed files"));
      fs::remove_all(machine.DriveC());
      Put("GAME.BAS", p.Ended());
      test::InjectFaults(machine.faults, r.faults);
      BreakingClock clock(r.breakAtReading);
      InstallMachine(Machine{&recorder, &machine.keys, &clock, &machine.drives, &machine.spooler, &machine.printer,
                             &machine.environment});
      const ProgramEnd end = Run("C:\\GAME.BAS");
      machine.faults.Clear();
      ClearBreak();
      EXPECT_EQ(end.exitCode, r.exitCode) << end.report;
      if (r.exitCode != kBreakExitCode) {
        EXPECT_EQ(end.report.rfind("Runtime error " + std::to_string(r.exitCode) + " at ", 0), 0u) << end.report;
      }
      EXPECT_EQ(end.file, r.file);
      EXPECT_EQ(Files(), r.files);
      EXPECT_EQ(machine.drives.OpenHandles(), 0);
    }
  }
  machine.UseHiddenNamesOnly(false);
}

// On a file system without unnamed files, a run killed outright leaves its
// hidden file; the next run on the same program removes it first.
TEST_F(ConversionJobTest, AHiddenFileOfAKilledRunIsRemovedByTheNext) {
  const Program p = SmallProgram();
  machine.UseHiddenNamesOnly(true);
  Put("GAME.BAS", p.Ended());
  Put(".GAME.BAS.klv-part", "half a text");
  const ProgramEnd end = Run("C:\\GAME.BAS");
  machine.UseHiddenNamesOnly(false);
  EXPECT_EQ(end.exitCode, -1) << end.report;
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"GAME.BAS", p.text}, {"GAME.KLV", p.Ended()}}));
}

// The text takes the program's mode, owner and group: a private program
// stays private. Root may give the text any owner; anyone else at least a
// group of their own.
TEST_F(ConversionJobTest, TheTextKeepsTheProgramsModeOwnerAndGroup) {
  const auto [owner, group] = test::OwnerAndGroupToGive();
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604}}) {
    SCOPED_TRACE(mode);
    fs::remove_all(machine.DriveC());
    Put("GAME.BAS", SmallProgram().Ended());
    const std::string game = machine.HostC("GAME.BAS").string();
    ASSERT_EQ(::chown(game.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(game.c_str(), mode), 0);
    EXPECT_EQ(Run("C:\\GAME.BAS").exitCode, -1);
    struct stat st {};
    ASSERT_EQ(::stat(machine.HostC("GAME.BAS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.BAS")), SmallProgram().text);
  }
}

// A program gone since the picker listed it, or one that may not be read:
// a message, nothing made, and the program goes on. Any other failure to
// open it still ends the program with the run time's report.
TEST_F(ConversionJobTest, AProgramThatCannotBeOpenedIsReportedAndChangesNothing) {
  struct Row {
    const char* name;
    DosError fault;  // on the program's open; kNone: the file is missing
    int exitCode;
  };
  const Row rows[] = {
      {"missing", DosError::kNone, -1},
      {"access denied", DosError::kAccessDenied, -1},
      {"its directory gone", DosError::kPathNotFound, -1},
      {"no handle left", DosError::kTooManyOpenFiles, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    recorder.messages.clear();
    fs::remove(machine.HostC("GAME.BAS"));
    if (r.fault != DosError::kNone) {
      Put("GAME.BAS", "\xFF");
      machine.faults.Inject(DosOp::kOpen, 1, r.fault);
    }
    const ProgramEnd end = Run("C:\\GAME.BAS");
    machine.faults.Clear();
    EXPECT_EQ(end.exitCode, r.exitCode) << end.report;
    if (r.exitCode == -1) {
      EXPECT_EQ(recorder.messages, std::vector<std::string>{"Cannot READ File \"C:\\GAME.BAS\""});
    } else {
      EXPECT_TRUE(recorder.messages.empty());
    }
    const std::map<std::string, std::string> untouched =
        r.fault == DosError::kNone ? std::map<std::string, std::string>{}
                                   : std::map<std::string, std::string>{{"GAME.BAS", "\xFF"}};
    EXPECT_EQ(Files(), untouched);
    EXPECT_EQ(OpenWindowCount(TheUi()), 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

}  // namespace
}  // namespace klv
