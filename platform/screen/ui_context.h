#pragma once
// What a part that draws or reads keys is handed: the screen's memory, the
// display that shows it, the keyboard and the clock. The program builds one
// in main; a test builds its own from the headless screen, a scripted
// keyboard and a fake clock.

#include <cstdint>

#include "platform/runtime/clock.h"
#include "platform/screen/console.h"
#include "platform/screen/display.h"
#include "platform/screen/keyboard.h"

namespace klv {

// How long a key poll may wait when nothing is typed: short enough that the
// status panel's second changes on time, long enough not to spin.
inline constexpr int kKeyPollMaxWaitMs = 20;

class UiContext {
 public:
  UiContext(Console& console, Display& display, Keyboard& keyboard, Clock& clock);

  ScreenState& Screen() { return console_.screen; }
  WindowStack& Windows() { return console_.windows; }
  Console& console() { return console_; }
  Display& display() { return display_; }
  Clock& clock() { return clock_; }

  // Each shows the screen first, and each ends the program when the break
  // key was pressed.
  bool KeyPressed();
  std::uint8_t ReadKey();
  void Delay(int milliseconds);
  void PresentScreen();
  // Shows the screen when the last picture is at least this old: for long
  // work that neither reads keys nor waits, such as a conversion's progress.
  void PresentScreenEvery(int milliseconds);
  DosDate Date() { return clock_.Date(); }
  DosTime Time() { return clock_.Time(); }

 private:
  Console& console_;
  Display& display_;
  Keyboard& keyboard_;
  Clock& clock_;
  std::int64_t lastPresentMs_ = 0;
};

}  // namespace klv
