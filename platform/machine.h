#pragma once
// The services of the machine the program runs on, chosen once at start-up:
// the real program gets the terminal, the CUPS spooler and the host drives;
// tests get the headless screen, a scripted keyboard, a fake clock, a fake
// spooler and a temporary drive C:.

#include <cstdint>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/keyboard.h"
#include "platform/spooler.h"

namespace klv {

struct Environment {
  int dosMajor = 5;
  int dosMinor = 0;
  std::string programPath = "Z:\\KLV.EXE";      // what DOS 3+ puts behind the environment
  std::map<std::string, std::string> variables;  // upper-case names
  std::string Get(const std::string& name) const;
};

struct Machine {
  Display* display = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  DosDrives* drives = nullptr;
  PrintSpooler* spooler = nullptr;
  PrinterPort* printer = nullptr;
  Environment* environment = nullptr;
  // The screen's memory. A machine installed without one keeps the console
  // of the machine before it (a test swapping its display, say).
  Console* console = nullptr;
};

void InstallMachine(const Machine& machine);
const Machine& TheMachine();

// The keyboard and timing services every Part uses. Each shows the screen
// first, and each ends the program when the break key was pressed.
bool KeyPressed();
std::uint8_t ReadKey();
void Delay(int milliseconds);
DosDate GetDate();
DosTime GetTime();
void PresentScreen();
// Shows the screen when the last picture is at least this old: for long
// work that neither reads keys nor waits, such as a conversion's progress.
void PresentScreenEvery(int milliseconds);

// The window stack of the installed machine's console (its grid: Screen()).
WindowStack& Windows();

DosDrives& Drives();
PrintSpooler& Spooler();
PrinterPort& Printer();
Environment& Env();

// How long a key poll may wait when nothing is typed: short enough that the
// status panel's second changes on time, long enough not to spin.
inline constexpr int kKeyPollMaxWaitMs = 20;

}  // namespace klv
