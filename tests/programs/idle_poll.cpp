// The idle cost of the main menu's poll loop: asks "is a key waiting" for the
// given number of seconds (default 10) with nothing typed, redrawing a clock
// once a second as the status panel does. Measure it from outside
// (/usr/bin/time for CPU, the terminal's output for bytes). Prints the number
// of polls after the terminal is restored; a key ends it early.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/screen/console.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_session.h"
#include "platform/screen/ui_context.h"

namespace {

std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

long PollFor(klv::UiContext& ui, int seconds, klv::Clock& clock) {
  using namespace klv;
  PutText(ui.Screen(), 1, 1, "Idle poll: press a key to stop.", 0x1F);
  const std::int64_t end = clock.Millis() + seconds * 1000LL;
  long polls = 0;
  int shownSecond = -1;
  while (clock.Millis() < end) {
    const DosTime t = ui.Time();
    if (t.second != shownSecond) {
      shownSecond = t.second;
      PutText(ui.Screen(), 70, 3, TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second), 0x13);
    }
    ++polls;
    if (ui.KeyPressed()) break;
  }
  return polls;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  klv::TerminalSession session;
  if (!session.Started()) {
    std::fprintf(stderr, "idle_poll: %s\n", session.StartError().c_str());
    return 1;
  }
  klv::Console console;
  session.keyboard().SetRedrawScreen(&console.screen);
  klv::UiContext ui(console, session.display(), session.keyboard(), session.clock());
  long polls = 0;
  int code = 0;
  try {
    klv::SetCursorShape(ui.Screen(), 0x20, 0);  // hidden, as the menu keeps it
    polls = PollFor(ui, seconds, session.clock());
  } catch (const klv::ProgramEnd& end) {
    code = end.exitCode;
  }
  session.Restore();
  std::printf("polls=%ld\r\n", polls);
  return code;
}
