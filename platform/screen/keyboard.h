#pragma once
// Keys as DOS delivers them: an ordinary key is its character code; an
// extended key is 0 followed, on the next read, by its scan code.

#include <cstdint>
#include <deque>
#include <string_view>

namespace klv {

class FakeClock;

namespace scan {
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
}  // namespace scan

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key is waiting. May wait up to maxWaitMs for one, so that a
  // polling loop does not spin.
  virtual bool KeyWaiting(int maxWaitMs) = 0;
  // The next DOS key byte, waiting for a key when none is there.
  virtual std::uint8_t ReadKey() = 0;
};

// A test's keyboard: a script of keys and pauses. Pauses let the polling
// loops run (advancing the fake clock). When the script is used up, reading
// a key, or idling past the idle limit, ends the program with scriptEnded.
class ScriptedKeyboard final : public Keyboard {
 public:
  explicit ScriptedKeyboard(FakeClock* clock = nullptr) : clock_(clock) {}
  void SetClock(FakeClock* clock) { clock_ = clock; }

  ScriptedKeyboard& Type(std::string_view text);
  ScriptedKeyboard& Press(std::uint8_t code);
  ScriptedKeyboard& PressExtended(std::uint8_t scanCode);
  ScriptedKeyboard& Pause(int milliseconds);
  ScriptedKeyboard& Break();  // the user's Ctrl-C
  void Clear() { script_.clear(); }
  bool Empty() const { return script_.empty(); }
  std::size_t Remaining() const { return script_.size(); }
  void SetIdleLimit(std::int64_t milliseconds) { idleLimitMs_ = milliseconds; }

  bool KeyWaiting(int maxWaitMs) override;
  std::uint8_t ReadKey() override;

 private:
  struct Item {
    enum Kind : std::uint8_t { kKey, kPause, kBreak } kind;
    std::uint8_t code;
    int pauseMs;
  };
  void Idle(int milliseconds);
  bool TakeBreak();

  FakeClock* clock_;
  std::deque<Item> script_;
  std::int64_t idleMs_ = 0;
  std::int64_t idleLimitMs_ = 120000;
};

}  // namespace klv
