#pragma once
// The keyboard of a real terminal: bytes from the input descriptor, read
// when poll(2) says they are there, decoded into DOS key bytes.

#include <cstdint>
#include <deque>

#include "platform/screen/display.h"
#include "platform/screen/key_decoder.h"
#include "platform/screen/keyboard.h"

namespace klv {

class TerminalKeyboard final : public Keyboard {
 public:
  // inputFd: the terminal (stdin). wakeFd: the read end of a pipe the
  // signal handlers write to, so a signal ends any wait at once (-1: none).
  // redraw: presented again when a wake-up came while waiting (a resized
  // terminal gets its picture back even in the middle of a key read).
  TerminalKeyboard(int inputFd, int wakeFd, Display* redraw);
  // The screen such a redraw presents (none: no redraw).
  void SetRedrawScreen(const ScreenState* screen) { redrawScreen_ = screen; }

  // Waits up to maxWaitMs for input, never spinning; a lone Esc counts as a
  // key once kEscapeTimeoutMs passed without the rest of a sequence.
  bool KeyWaiting(int maxWaitMs) override;
  // Waits for a key; returns 0 at once when the break flag is up (the
  // caller ends the program).
  std::uint8_t ReadKey() override;

 private:
  // One wait of at most waitMs (-1: as long as it takes) and what came.
  void Pump(int waitMs);
  void ReadInput();
  void TakeKeys();

  int inputFd_;
  int wakeFd_;
  Display* redraw_;
  const ScreenState* redrawScreen_ = nullptr;
  KeyDecoder decoder_;
  std::vector<std::uint8_t> decoded_;
  std::deque<std::uint8_t> keys_;
  std::int64_t escapeDeadline_ = 0;  // monotonic ms by which a pending sequence ends
};

}  // namespace klv
