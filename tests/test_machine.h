#pragma once
// The test backends wired together: headless screen, scripted keyboard,
// fake clock, fake spooler and printer, and a temporary directory as drive
// C: (plus Z: for the program's own directory), each wrapped for fault
// injection. Constructing one resets the screen (tests that open windows
// start the window stack themselves); destroying it removes the directories.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/fake_spooler.h"
#include "platform/fault_injecting_drive.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "platform/screen.h"

namespace klv::test {

class TestMachine {
 public:
  TestMachine();
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  HeadlessDisplay display;
  FakeClock clock;
  ScriptedKeyboard keys;
  // Both drives fail where this plan says (one count across both).
  FaultPlan faults;
  DosDrives drives;
  FakeSpooler spooler;
  FakePrinter printer;
  Environment environment;
  Console console;

  const std::filesystem::path& DriveC() const { return driveC_; }
  const std::filesystem::path& DriveZ() const { return driveZ_; }
  // Host path of a file under drive C: ("PROGS/GAME.BAS").
  std::filesystem::path HostC(const std::string& relative) const { return driveC_ / relative; }

 private:
  std::filesystem::path root_;
  std::filesystem::path driveC_;
  std::filesystem::path driveZ_;
};

// A display that keeps a copy of every picture the program shows (each
// time it waits for a key or a delay).
class RecordingDisplay final : public Display {
 public:
  void Present(const ScreenState& screen) override { shown.push_back(screen); }
  bool HasColour() const override { return true; }
  void Restore() override {}
  std::vector<ScreenState> shown;
};

// A display that keeps the text of every message box it is shown.
class MessageRecorder final : public Display {
 public:
  void Present(const ScreenState& screen) override;
  bool HasColour() const override { return true; }
  void Restore() override {}
  std::vector<std::string> messages;
};

// Characters of one row of a recorded picture.
std::string RowOf(const ScreenState& screen, int row, int column, int count);

// Runs body until the program ends (Esc, a fatal error, the break key or a
// used-up key script) and returns how it ended; a body that returns by
// itself gives exitCode -1.
ProgramEnd RunUntilEnd(const std::function<void()>& body);

// Bytes for byte-level tests, and how a failure message shows them
// ("0D 8F 00 ").
using Bytes = std::vector<std::uint8_t>;
std::string Hex(const Bytes& bytes);

// Files and text.
std::string ReadHostFile(const std::filesystem::path& path);
void WriteHostFile(const std::filesystem::path& path, const std::string& bytes);
std::string SharedDir();
// The project's own copy of licensed real programs, with the fixtures made from them.
std::string CorpusDir();
// Every program of the shared corpus beside the checkout, when it is there.
std::string SharedCorpusDir();
// A tokenized program of at least bytes bytes (lines of PRINT A=12345), for
// jobs long enough to be interrupted.
std::string LargeTokenizedProgram(std::size_t bytes);
// The whole screen as 25 lines of text.
std::string ScreenText();

}  // namespace klv::test
