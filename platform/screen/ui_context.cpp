#include "platform/screen/ui_context.h"

#include <algorithm>

#include "platform/runtime/run_time.h"

namespace klv {

UiContext::UiContext(Console& console, Display& display, Keyboard& keyboard, Clock& clock)
    : console_(console), display_(display), keyboard_(keyboard), clock_(clock), lastPresentMs_(clock.Millis()) {}

void UiContext::PresentScreen() {
  display_.Present(console_.screen);
  lastPresentMs_ = clock_.Millis();
}

void UiContext::PresentScreenEvery(int milliseconds) {
  if (clock_.Millis() - lastPresentMs_ >= milliseconds) PresentScreen();
}

bool UiContext::KeyPressed() {
  CheckBreak();
  PresentScreen();
  // Never past the clock's next second, so the status panel changes on time.
  const int toNextSecond = std::max(1, 1000 - clock_.Time().hundredths * 10);
  const bool waiting = keyboard_.KeyWaiting(std::min(kKeyPollMaxWaitMs, toNextSecond));
  CheckBreak();
  return waiting;
}

std::uint8_t UiContext::ReadKey() {
  CheckBreak();
  PresentScreen();
  const std::uint8_t key = keyboard_.ReadKey();
  CheckBreak();
  return key;
}

void UiContext::Delay(int milliseconds) {
  CheckBreak();
  PresentScreen();
  // Slices, so that a break or a signal ends a long delay promptly.
  const std::int64_t end = clock_.Millis() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0; left = end - clock_.Millis()) {
    clock_.Sleep(static_cast<int>(std::min<std::int64_t>(left, 50)));
    CheckBreak();
  }
}

}  // namespace klv
