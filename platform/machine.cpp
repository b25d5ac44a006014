/*
 * Keeps one global set of machine services and routes screen, key, time, drive and printer
 * requests through its pointers. InstallMachine must run first, because the pointers start out
 * null and the functions here follow them without a test. KeyPressed, ReadKey and Delay share a
 * pattern: check for a break, show the screen, wait, then check again.
 */
#include "platform/machine.h"

#include <algorithm>

#include "platform/run_time.h"
#include "platform/screen.h"

namespace klv {

namespace {
Machine g_machine;
std::int64_t g_lastPresentMs = 0;

// Milliseconds until the clock's second next changes, so a poll never
// sleeps past it.
int MsToNextSecond() {
  const DosTime t = g_machine.clock->Time();
  // At 37 hundredths this gives 630 ms, at 99 it gives 10.
  return std::max(1, 1000 - t.hundredths * 10);
}
}  // namespace

std::string Environment::Get(const std::string& name) const {
  auto it = variables.find(name);
  return it == variables.end() ? std::string() : it->second;
}

void InstallMachine(const Machine& machine) {
  // Chosen before the assignment below, which would overwrite the old console pointer.
  Console* const console = machine.console != nullptr ? machine.console : g_machine.console;
  g_machine = machine;
  g_machine.console = console;
  // The new clock may count from another moment, so the picture's age is measured afresh from
  // here.
  g_lastPresentMs = g_machine.clock->Millis();
}
const Machine& TheMachine() { return g_machine; }

void PresentScreen() {
  g_machine.display->Present(Screen());
  g_lastPresentMs = g_machine.clock->Millis();
}

void PresentScreenEvery(int milliseconds) {
  if (g_machine.clock->Millis() - g_lastPresentMs >= milliseconds) PresentScreen();
}

bool KeyPressed() {
  CheckBreak();
  PresentScreen();
  const bool waiting = g_machine.keyboard->KeyWaiting(std::min(kKeyPollMaxWaitMs, MsToNextSecond()));
  // A break raised during the wait ends the program here, and the key result is dropped.
  CheckBreak();
  return waiting;
}

std::uint8_t ReadKey() {
  CheckBreak();
  PresentScreen();
  const std::uint8_t key = g_machine.keyboard->ReadKey();
  CheckBreak();
  return key;
}

void Delay(int milliseconds) {
  CheckBreak();
  PresentScreen();
  // Slices, so that a break or a signal ends a long delay promptly.
  const std::int64_t end = g_machine.clock->Millis() + milliseconds;
  // The rest is taken from the clock each time, so a slice that oversleeps does not lengthen the
  // whole: 120 ms runs as 50, 50 and 20.
  for (std::int64_t left = milliseconds; left > 0; left = end - g_machine.clock->Millis()) {
    g_machine.clock->Sleep(static_cast<int>(std::min<std::int64_t>(left, 50)));
    CheckBreak();
  }
}

DosDate GetDate() { return g_machine.clock->Date(); }
DosTime GetTime() { return g_machine.clock->Time(); }

ScreenState& Screen() { return g_machine.console->screen; }
WindowStack& Windows() { return g_machine.console->windows; }

DosDrives& Drives() { return *g_machine.drives; }
PrintSpooler& Spooler() { return *g_machine.spooler; }
PrinterPort& Printer() { return *g_machine.printer; }
Environment& Env() { return *g_machine.environment; }

}  // namespace klv
