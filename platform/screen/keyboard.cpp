/*
 * Plays back a queue of keys, pauses and breaks as keyboard input. Press and its relatives append
 * items; KeyWaiting and ReadKey take them from the front and advance the clock, if one is set, by
 * the time waited. An exhausted script throws ProgramEnd, from ReadKey at once and from KeyWaiting
 * after the idle limit.
 */
#include "platform/screen/keyboard.h"

#include <algorithm>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_time.h"

namespace klv {

ScriptedKeyboard& ScriptedKeyboard::Type(std::string_view text) {
  for (char c : text) Press(static_cast<std::uint8_t>(c));
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Press(std::uint8_t code) {
  script_.push_back({Item::kKey, code, 0});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::PressExtended(std::uint8_t scanCode) {
  Press(0);
  return Press(scanCode);
}

ScriptedKeyboard& ScriptedKeyboard::Pause(int milliseconds) {
  script_.push_back({Item::kPause, 0, milliseconds});
  return *this;
}

ScriptedKeyboard& ScriptedKeyboard::Break() {
  script_.push_back({Item::kBreak, 0, 0});
  return *this;
}

void ScriptedKeyboard::Idle(int milliseconds) {
  if (clock_ != nullptr) clock_->Advance(milliseconds);
}

bool ScriptedKeyboard::TakeBreak() {
  if (script_.empty() || script_.front().kind != Item::kBreak) return false;
  script_.pop_front();
  RequestBreak();
  return true;
}

bool ScriptedKeyboard::KeyWaiting(int maxWaitMs) {
  if (TakeBreak()) return false;
  const int step = std::max(1, maxWaitMs);
  if (script_.empty()) {
    Idle(step);
    idleMs_ += step;
    if (idleMs_ > idleLimitMs_) throw ProgramEnd{0, {}, true};
    return false;
  }
  Item& front = script_.front();
  if (front.kind == Item::kKey) return true;
  // A pause is used up over several polls: 120 ms polled with 50 goes in slices of 50, 50 and 20.
  // The minimum step of 1 lets a poll with no wait make progress too.
  const int slice = std::min(step, front.pauseMs);
  Idle(slice);
  front.pauseMs -= slice;
  if (front.pauseMs <= 0) script_.pop_front();
  return false;
}

std::uint8_t ScriptedKeyboard::ReadKey() {
  for (;;) {
    if (TakeBreak()) return 0;
    if (script_.empty()) throw ProgramEnd{0, {}, true};
    Item item = script_.front();
    script_.pop_front();
    if (item.kind == Item::kKey) {
      idleMs_ = 0;
      return item.code;
    }
    Idle(item.pauseMs);
  }
}

}  // namespace klv
