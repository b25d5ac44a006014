// Failing file services met through the whole program: a disk that fills
// up, or a create, close, rename or replace that is refused, while the text
// of key C, the print file of key P or the settings at Esc are written. The
// source program and the previous KLV.LOG survive every one of them, and no
// half-written file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/settings_file.h"
#include "app/startup.h"
#include "convert/line_decoder.h"
#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/screen/screen.h"
#include "print/spooler_client.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

using test::Fault;

// The test's keyboard, which arms the faults once the user has pressed a
// given number of keys: the calls counted are then only those of the
// command that key started, not those of the start-up.
class ArmingKeyboard final : public Keyboard {
 public:
  ArmingKeyboard(ScriptedKeyboard& keys, FaultPlan& faults) : keys_(keys), plan_(faults) {}
  void ArmAfter(int keys, std::vector<Fault> faults) {
    keysLeft_ = keys;
    faults_ = std::move(faults);
  }
  bool armed = false;

  bool KeyWaiting(int maxWaitMs) override { return keys_.KeyWaiting(maxWaitMs); }
  std::uint8_t ReadKey() override {
    const std::uint8_t code = keys_.ReadKey();
    if (--keysLeft_ == 0) {
      test::InjectFaults(plan_, faults_);
      armed = true;
    }
    return code;
  }

 private:
  ScriptedKeyboard& keys_;
  FaultPlan& plan_;
  int keysLeft_ = -1;
  std::vector<Fault> faults_;
};

using test::MessageRecorder;

// A tokenized program of a few hundred kilobytes, so that its text and its
// print file reach the disk in several blocks and a later block can fail
// after earlier ones were written.
std::string LargeProgram() {
  std::string bytes = "\xFF";
  for (int number = 1; bytes.size() < 320 * 1024; ++number) {
    bytes += std::string("\x01\x02", 2);
    bytes += static_cast<char>(number & 0xFF);
    bytes += static_cast<char>(number >> 8);
    // PRINT "…" : A=&H0100 with a string whose length varies
    bytes += "\x91 \"" + std::string(static_cast<std::size_t>(number % 61), static_cast<char>('A' + number % 26));
    bytes += std::string("\":A\xE7\x0C\x00\x01", 7);
    bytes += '\0';
  }
  return bytes + std::string(2, '\0');
}

// A text file of the same size: P prints it through its own line reader.
std::string LargeText() {
  std::string text;
  for (int number = 1; text.size() < 320 * 1024; ++number) {
    text += std::to_string(number) + " PRINT \"" + std::string(static_cast<std::size_t>(number % 61), 'T') + "\"\r\n";
  }
  return text;
}

// A program whose text is written at one go, when it is closed.
std::string SmallProgram() { return std::string("\xFF\x01\x02\x0A\x00\x91 X\x00\x00\x00", 12); }

std::string TextOf(const std::string& program) {
  if (program.empty() || program[0] != '\xFF') return program;
  return DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size())).text;
}

// The settings the user had before: not the defaults, and longer than one
// record, so that any save, even a failed one that wrote anything, shows.
std::string PreviousSettings() {
  SettingsRecord r;
  r.pageWidth = 80;
  r.linesPerPage = 66;
  r.leftMargin = 4;
  r.setPrinterCodes.Assign(std::string("\x1B@\x00", 3));
  r.suppressFormFeed = true;
  const SettingsBytes bytes = EncodeSettings(r);
  return std::string(bytes.begin(), bytes.end()) + "older tail";
}

std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = test::ReadHostFile(e.path());
  }
  return files;
}

// Names and sizes, for a readable failure.
std::string Listing(const std::map<std::string, std::string>& files) {
  std::string out;
  for (const auto& [name, bytes] : files) out += name + " (" + std::to_string(bytes.size()) + ") ";
  return out;
}

enum class Command { kConvert, kPrint, kExit };

// What lies on drive C: afterwards, beside nothing else.
enum class Outcome {
  kUntouched,         // GAME.BAS as it was
  kConverted,         // GAME.BAS the text, GAME.KLV the program
  kBackupOnly,        // the program as GAME.KLV, and no text anywhere
  kPrintFileBeside,   // GAME.BAS as it was and the print file submitted
};

enum class Source { kLargeProgram, kSmallProgram, kLargeText };

std::string SourceBytes(Source source) {
  switch (source) {
    case Source::kLargeProgram:
      return LargeProgram();
    case Source::kSmallProgram:
      return SmallProgram();
    case Source::kLargeText:
      return LargeText();
  }
  return {};
}

struct Case {
  const char* name;
  Command command;
  std::vector<Fault> faults;
  int exitCode;
  std::string message;  // the beginning of the one message shown, or empty for none
  Outcome outcome;
  bool settingsSaved;
  Source source = Source::kLargeProgram;
};

// A fresh test machine whose keyboard arms the faults and whose display
// records the messages.
struct FaultMachine {
  FaultMachine() {
    InstallMachine(Machine{&recorder, &keyboard, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    machine.clock.Set({1997, 9, 24, 3}, 13, 1, 2);
  }
  test::TestMachine machine;
  MessageRecorder recorder;
  ArmingKeyboard keyboard{machine.keys, machine.faults};
};

// The key script of a command, the faults armed after its last key; a
// command that ends without a fatal error returns to the menu and Esc.
void Script(FaultMachine& m, Command command, const std::vector<Fault>& faults) {
  m.machine.keys.Pause(1100);
  switch (command) {
    case Command::kConvert:
    case Command::kPrint:
      m.machine.keys.Type(command == Command::kConvert ? "C\r" : "P\r").Pause(1100).Press(27);
      m.keyboard.ArmAfter(2, faults);
      break;
    case Command::kExit:
      m.machine.keys.Press(27);
      m.keyboard.ArmAfter(1, faults);
      break;
  }
  m.machine.keys.SetIdleLimit(5000);
}

// Drive C: afterwards, file by file.
std::map<std::string, std::string> ExpectedFiles(Outcome outcome, const std::string& program,
                                                 const std::vector<FakeSubmission>& submissions) {
  const std::string text = TextOf(program);
  switch (outcome) {
    case Outcome::kUntouched:
      return {{"GAME.BAS", program}};
    case Outcome::kConverted:
      return {{"GAME.BAS", text}, {"GAME.KLV", program}};
    case Outcome::kBackupOnly:
      return {{"GAME.KLV", program}};
    case Outcome::kPrintFileBeside: {
      std::map<std::string, std::string> files = {{"GAME.BAS", program}};
      for (const FakeSubmission& s : submissions) files[s.dosPath.substr(3)] = s.bytes;
      return files;
    }
  }
  return {};
}

TEST(FaultsTest, FailingWritesThroughTheWholeProgram) {
  const Fault diskFull1 = {DosOp::kWrite, 1, DosError::kShortWrite};
  const Fault diskFull3 = {DosOp::kWrite, 3, DosError::kShortWrite};
  const std::vector<Case> cases = {
      // Key C: the unnamed text beside the program, then the rename to the backup and the text's name.
      {"C, no fault", Command::kConvert, {}, 0, "", Outcome::kConverted, true},
      {"C, disk full at the first block", Command::kConvert, {diskFull1}, 101, "", Outcome::kUntouched, false},
      {"C, disk full after two blocks", Command::kConvert, {diskFull3}, 101, "", Outcome::kUntouched, false},
      {"C, disk full when the text is closed", Command::kConvert, {diskFull1}, 101, "", Outcome::kUntouched, false,
       Source::kSmallProgram},
      {"C, write refused", Command::kConvert, {{DosOp::kWrite, 2, DosError::kAccessDenied}}, 5, "",
       Outcome::kUntouched, false},
      {"C, the text cannot be created", Command::kConvert, {{DosOp::kCreateUnnamed, 1, DosError::kAccessDenied}}, 0,
       "Cannot WRITE File \"C:\\GAME.TXT\"", Outcome::kUntouched, true},
      {"C, the text's close fails", Command::kConvert, {{DosOp::kClose, 2, DosError::kInvalidHandle}}, 6, "",
       Outcome::kUntouched, false},
      {"C, the rename to the backup fails", Command::kConvert, {{DosOp::kRename, 1, DosError::kAccessDenied}}, 5,
       "", Outcome::kUntouched, false},
      {"C, the text cannot take the program's name", Command::kConvert, {{DosOp::kPublish, 1, DosError::kAccessDenied}},
       5, "", Outcome::kUntouched, false},
      {"C, the text cannot take the name and the way back fails", Command::kConvert,
       {{DosOp::kPublish, 1, DosError::kAccessDenied}, {DosOp::kRename, 2, DosError::kAccessDenied}}, 5, "",
       Outcome::kBackupOnly, false},
      // Key P: the print file beside the program, then its submission.
      {"P, no fault", Command::kPrint, {}, 0, "", Outcome::kPrintFileBeside, true},
      {"P, disk full at the first block", Command::kPrint, {diskFull1}, 101, "", Outcome::kUntouched, false},
      {"P, disk full after two blocks", Command::kPrint, {diskFull3}, 101, "", Outcome::kUntouched, false},
      {"P, disk full when the print file is closed", Command::kPrint, {diskFull1}, 101, "", Outcome::kUntouched,
       false, Source::kSmallProgram},
      {"P, a text file, no fault", Command::kPrint, {}, 0, "", Outcome::kPrintFileBeside, true, Source::kLargeText},
      {"P, a text file, disk full after two blocks", Command::kPrint, {diskFull3}, 101, "", Outcome::kUntouched,
       false, Source::kLargeText},
      {"P, the print file cannot be created", Command::kPrint, {{DosOp::kCreateUnnamed, 1, DosError::kAccessDenied}}, 0,
       "Cannot WRITE File \"C:\\KLV$", Outcome::kUntouched, true},
      {"P, the print file cannot take its name", Command::kPrint, {{DosOp::kPublish, 1, DosError::kAccessDenied}}, 5,
       "", Outcome::kUntouched, false},
      {"P, the print file's close fails", Command::kPrint, {{DosOp::kClose, 2, DosError::kInvalidHandle}}, 6, "",
       Outcome::kUntouched, false},
      // Esc: the settings written beside KLV.LOG, then put in its place.
      {"Esc, no fault", Command::kExit, {}, 0, "", Outcome::kUntouched, true},
      {"Esc, the new file cannot be created", Command::kExit, {{DosOp::kCreate, 1, DosError::kAccessDenied}}, 5,
       "", Outcome::kUntouched, false},
      {"Esc, disk full", Command::kExit, {diskFull1}, 101, "", Outcome::kUntouched, false},
      {"Esc, write protected", Command::kExit, {{DosOp::kWrite, 1, DosError::kWriteProtect}}, 19, "",
       Outcome::kUntouched, false},
      {"Esc, the new file's close fails", Command::kExit, {{DosOp::kClose, 1, DosError::kInvalidHandle}}, 6, "",
       Outcome::kUntouched, false},
      {"Esc, the replace fails", Command::kExit, {{DosOp::kReplace, 1, DosError::kAccessDenied}}, 5, "",
       Outcome::kUntouched, false},
  };
  ASSERT_GT(TextOf(LargeProgram()).size(), 3u * 64 * 1024);
  const std::string settings = PreviousSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = SourceBytes(c.source);
    FaultMachine m;
    test::TestMachine& fresh = m.machine;
    test::WriteHostFile(fresh.HostC("GAME.BAS"), program);
    test::WriteHostFile(fresh.DriveZ() / "KLV.LOG", settings);
    Script(m, c.command, c.faults);

    const ProgramEnd end = test::RunUntilEnd([] { RunProgram(TheApp()); });
    EXPECT_TRUE(m.keyboard.armed);
    EXPECT_FALSE(end.scriptEnded);
    EXPECT_EQ(end.exitCode, c.exitCode) << end.report;
    if (c.exitCode == 0) {
      EXPECT_EQ(end.report, "");
    } else {
      EXPECT_EQ(end.report.rfind("Runtime error " + std::to_string(c.exitCode) + " at ", 0), 0u) << end.report;
    }
    if (c.message.empty()) {
      EXPECT_TRUE(m.recorder.messages.empty()) << m.recorder.messages.front();
    } else {
      ASSERT_EQ(m.recorder.messages.size(), 1u);
      EXPECT_EQ(m.recorder.messages[0].rfind(c.message, 0), 0u) << m.recorder.messages[0];
    }

    // Drive C: holds exactly what the outcome says: no half-written text or
    // print file beside the program.
    const auto expected = ExpectedFiles(c.outcome, program, fresh.spooler.submissions);
    const auto onC = FilesUnder(fresh.DriveC());
    EXPECT_EQ(Listing(onC), Listing(expected));
    EXPECT_TRUE(onC == expected);
    EXPECT_EQ(fresh.spooler.submissions.size(), c.outcome == Outcome::kPrintFileBeside ? 1u : 0u);

    // Drive Z: holds KLV.LOG alone: the previous one byte for byte, or the
    // live record when the save went through.
    const auto z = FilesUnder(fresh.DriveZ());
    ASSERT_EQ(z.size(), 1u);
    ASSERT_EQ(z.begin()->first, "KLV.LOG");
    if (c.settingsSaved) {
      // The previous record, with the print file of the run recorded.
      SettingsBytes previous{};
      std::copy_n(settings.begin(), previous.size(), previous.begin());
      SettingsRecord record = DecodeSettings(previous);
      for (const auto& submission : fresh.spooler.submissions) AddPendingFile(submission.dosPath, record);
      const SettingsBytes live = EncodeSettings(record);
      EXPECT_TRUE(z.begin()->second == std::string(live.begin(), live.end()));
    } else {
      EXPECT_TRUE(z.begin()->second == settings);
    }
    // Every file is closed, also when a failure ends the program.
    EXPECT_EQ(fresh.drives.OpenHandles(), 0);
  }
}

// The settings written at start-up: the defaults on a first start, or in
// place of a file shorter than one record. A failure ends the program; the
// next start, on a disk with room again, writes the defaults and goes on.
TEST(FaultsTest, FailingSettingsWritesAtStartUp) {
  struct Row {
    const char* name;
    bool hasPrevious;
    Fault fault;
    int exitCode;
  };
  const std::vector<Row> rows = {
      {"first start, disk full", false, {DosOp::kWrite, 1, DosError::kShortWrite}, 101},
      {"first start, the file cannot be created", false, {DosOp::kCreate, 1, DosError::kAccessDenied}, 5},
      {"short file, disk full at its replacement", true, {DosOp::kWrite, 1, DosError::kShortWrite}, 101},
      {"short file, the replace fails", true, {DosOp::kReplace, 1, DosError::kAccessDenied}, 5},
  };
  const std::string previous = PreviousSettings().substr(0, 1000);
  const SettingsBytes defaults = EncodeSettings(SettingsRecord{});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FaultMachine m;
    const fs::path log = m.machine.DriveZ() / "KLV.LOG";
    if (r.hasPrevious) test::WriteHostFile(log, previous);
    test::WriteHostFile(m.machine.HostC("GAME.BAS"), LargeProgram());
    m.machine.faults.Inject(r.fault.op, r.fault.nth, r.fault.code);
    m.machine.keys.Pause(1100).Press(27);
    const ProgramEnd end = test::RunUntilEnd([] { RunProgram(TheApp()); });
    EXPECT_EQ(end.exitCode, r.exitCode) << end.report;
    EXPECT_EQ(end.report.rfind("Runtime error " + std::to_string(r.exitCode) + " at ", 0), 0u) << end.report;
    EXPECT_EQ(ScreenRowText(1, 24, 19), std::string(19, ' '));  // it ended before the main screen
    EXPECT_TRUE(m.recorder.messages.empty());
    const auto z = FilesUnder(m.machine.DriveZ());
    if (r.hasPrevious) {
      EXPECT_EQ(z, (std::map<std::string, std::string>{{"KLV.LOG", previous}}));
    } else {
      EXPECT_TRUE(z.empty()) << Listing(z);  // no empty or partial KLV.LOG
    }

    // The next start, with the disk whole again.
    FaultMachine next;
    for (const auto& [name, bytes] : z) test::WriteHostFile(next.machine.DriveZ() / name, bytes);
    next.machine.keys.Pause(3000).Press(27);
    EXPECT_EQ(test::RunUntilEnd([] { RunProgram(TheApp()); }).exitCode, 0);
    ASSERT_EQ(next.recorder.messages.size(), 1u);
    EXPECT_EQ(next.recorder.messages[0], r.hasPrevious ? "Log File damaged...Default one created"
                                                        : "Log File not found...Default one created");
    EXPECT_EQ(FilesUnder(next.machine.DriveZ()),
              (std::map<std::string, std::string>{{"KLV.LOG", std::string(defaults.begin(), defaults.end())}}));
  }
}

}  // namespace
}  // namespace klv
