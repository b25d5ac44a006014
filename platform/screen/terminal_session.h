#pragma once
// The real program's terminal: the curses display, the keyboard and the
// system clock, started together and given back together.
//
// main() does:
//   TerminalSession session;
//   if (!session.Started()) { write session.StartError() to stderr; return 1; }
//   UiContext ui(console, session.display(), session.keyboard(), session.clock());
//   try { RunProgram(AppContext{ui, drives, ...}); }
//   catch (const ProgramEnd& e) {
//     session.Restore();                       // the user's screen is back first
//     if (!e.report.empty()) write e.report + "\r\n" to stdout;
//     return e.exitCode;
//   }
//
// Starting sets the locale from the environment (LC_ALL ""; where that has
// no UTF-8, the characters are still UTF-8, because CP437's glyphs have no
// other form on a terminal), opens curses in
// the alternate screen and installs the signal handlers: SIGINT (Ctrl-C),
// SIGTERM, SIGHUP and SIGQUIT only raise the break flag (RequestBreak), so
// the program ends with exit code 255 at its next key read, screen write or
// delay; SIGWINCH has the next Present redraw for the new size. Each signal
// also wakes a keyboard wait at once. The destructor restores the terminal
// and the previous signal handlers.

#include <csignal>
#include <string>

#include "platform/runtime/system_clock.h"
#include "platform/screen/terminal_display.h"
#include "platform/screen/terminal_keyboard.h"

namespace klv {

class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // False when no usable terminal could be opened; StartError() says why.
  bool Started() const { return started_; }
  const std::string& StartError() const { return error_; }

  TerminalDisplay& display() { return display_; }
  TerminalKeyboard& keyboard() { return keyboard_; }
  SystemClock& clock() { return clock_; }

  // Ends curses so the user's screen and cursor are back; safe to call more
  // than once. The signal handlers stay until destruction, so a late Ctrl-C
  // still cannot kill the program halfway through its report.
  void Restore();

 private:
  // The self-pipe the signal handlers write to.
  struct WakePipe {
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;
    int readFd = -1;
    int writeFd = -1;
  };

  void InstallSignalHandlers();
  void RestoreSignalHandlers();

  WakePipe wake_;
  TerminalDisplay display_;
  TerminalKeyboard keyboard_;
  SystemClock clock_;
  bool started_ = false;
  bool handlersInstalled_ = false;
  std::string error_;
  struct sigaction previous_[5] = {};
};

}  // namespace klv
