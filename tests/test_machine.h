#pragma once
// The test backends wired together: headless screen, scripted keyboard,
// fake clock, fake spooler and printer, and a temporary directory as drive
// C: (plus Z: for the program's own directory), each wrapped for fault
// injection. Constructing one resets the screen (tests that open windows
// start the window stack themselves); destroying it removes the directories.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/screen/display.h"
#include "platform/drives/dos_drives.h"
#include "platform/fakes/fake_paper.h"
#include "platform/fakes/fake_spooler.h"
#include "platform/fakes/fault_injecting_drive.h"
#include "platform/screen/keyboard.h"
#include "platform/runtime/machine.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "platform/screen/ui_context.h"
#include "app/app_state.h"

namespace klv {

// The services a test hands the code under test, as the test put them
// together last (InstallMachine): tests only, since the program hands each
// part what it uses. A machine installed without a console keeps the one of
// the machine before it (a test swapping its display, say).
struct Machine {
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  DosDrives* drives = nullptr;
  PrintSpooler* spooler = nullptr;
  PrinterPort* printer = nullptr;
  Environment* environment = nullptr;
  Console* console = nullptr;
  // None: a paper setting that names no paper.
  SystemPaper* paper = nullptr;
};

void InstallMachine(const Machine& machine);
const Machine& TheMachine();
// The installed machine's screen, keys and clock, and all of it as the
// program's parts take it.
UiContext& TheUi();
AppContext TheApp();

bool KeyPressed();
std::uint8_t ReadKey();
void Delay(int milliseconds);
DosDate GetDate();
DosTime GetTime();
void PresentScreen();
void PresentScreenEvery(int milliseconds);

ScreenState& Screen();
WindowStack& Windows();
DosDrives& Drives();
PrintSpooler& Spooler();
PrinterPort& Printer();
Environment& Env();

// The CRT layer on the installed machine's screen.
inline void ResetScreen() { ResetScreen(Screen()); }
inline void SetOutputArea(const ScreenRect& rect) { SetOutputArea(Screen(), rect); }
inline void SetTextAttr(std::uint8_t attr) { SetTextAttr(Screen(), attr); }
inline std::uint8_t TextAttr() { return TextAttr(Screen()); }
inline void GotoXY(int column, int row) { GotoXY(Screen(), column, row); }
inline int WhereX() { return WhereX(Screen()); }
inline int WhereY() { return WhereY(Screen()); }
inline void WriteText(std::string_view text) { WriteText(Screen(), text); }
inline void WriteChar(char c) { WriteChar(Screen(), c); }
inline void SetCursorShape(std::uint8_t start, std::uint8_t end) { SetCursorShape(Screen(), start, end); }
inline void ScrollUp(const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollUp(Screen(), rect, lines, fillAttr);
}
inline void ScrollDown(const ScreenRect& rect, int lines, std::uint8_t fillAttr) {
  ScrollDown(Screen(), rect, lines, fillAttr);
}
inline void PutCell(int column, int row, Cell cell) { PutCell(Screen(), column, row, cell); }
inline void PutText(int column, int row, std::string_view text, std::uint8_t attr) {
  PutText(Screen(), column, row, text, attr);
}
inline void SetAttr(int column, int row, std::uint8_t attr) { SetAttr(Screen(), column, row, attr); }
inline std::string ScreenRowText(int row) { return ScreenRowText(Screen(), row); }
inline std::string ScreenRowText(int row, int fromColumn, int count) {
  return ScreenRowText(Screen(), row, fromColumn, count);
}
inline std::uint8_t ScreenAttrAt(int column, int row) { return ScreenAttrAt(Screen(), column, row); }

}  // namespace klv

namespace klv::test {

// A fresh directory in the system's temporary directory, named prefix plus a
// unique ending ("klv-batch-1a2B3c"); it goes, with everything in it, when
// this ends (whatever cannot be removed stays: a test's end is no place to fail).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A call to make fail: the nth call of op from when it is injected fails
// with code.
struct Fault {
  DosOp op;
  int nth;
  DosError code;
};
void InjectFaults(FaultPlan& plan, const std::vector<Fault>& faults);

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
  FakeSystemPaper paper;

  // Mounts C: and Z: again, their files made unnamed with hidden names only
  // (as on a file system without unnamed files) or where offered.
  void UseHiddenNamesOnly(bool hiddenOnly);

  const std::filesystem::path& DriveC() const { return driveC_; }
  const std::filesystem::path& DriveZ() const { return driveZ_; }
  // Host path of a file under drive C: ("PROGS/GAME.BAS").
  std::filesystem::path HostC(const std::string& relative) const { return driveC_ / relative; }
  // Every file under C: with its bytes, by its path there ("PROGS/GAME.BAS").
  std::map<std::string, std::string> FilesOnC() const;

 private:
  TempDir root_{"klv-test"};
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
// One line record of a tokenized program: a link (any but 0), the line number, the tokens
// and the closing 0x00.
Bytes LineRecord(std::uint16_t number, const Bytes& tokens);

// Files and text.
std::string ReadHostFile(const std::filesystem::path& path);
Bytes ReadHostBytes(const std::filesystem::path& path);
void WriteHostFile(const std::filesystem::path& path, const std::string& bytes);
std::string SharedDir();
// The project's own copy of licensed real programs, with the fixtures made from them.
std::string CorpusDir();
// Every program of the shared corpus beside the checkout, when it is there.
std::string SharedCorpusDir();
// A copy of a program of the project's corpus at to (its directories made); returns to.
std::filesystem::path CopyCorpusFile(const std::string& corpusName, const std::filesystem::path& to);
// What klv-convert --stdout writes for program, with the options given; a run that fails is a
// test failure. Key C's text is that of --numbers=historical.
std::string ConvertedText(const std::filesystem::path& program, const std::vector<std::string>& options = {});
// An owner and a group a test can give its file and expect a copy to keep:
// root may give any; anyone else gives themselves, with a group of their own
// other than the effective one when they have one.
struct Ownership {
  uid_t owner;
  gid_t group;
};
Ownership OwnerAndGroupToGive();
// A tokenized program of at least bytes bytes (lines of PRINT A=12345), for
// jobs long enough to be interrupted.
std::string LargeTokenizedProgram(std::size_t bytes);
// The whole screen as 25 lines of text.
std::string ScreenText();

}  // namespace klv::test
