#pragma once
// Terminal input bytes to DOS key bytes. A pure, incremental decoder: the
// keyboard feeds it every byte it reads, and tells it when no further byte
// came within kEscapeTimeoutMs, which is how a lone Esc is told from the
// start of an escape sequence.
//
// What comes out:
// - ordinary keys as their codes; Enter (CR or LF) as 13; Backspace (127 or
//   8) as 8; Esc as 27; NUL (Ctrl-Space) is dropped, because a 0 would start
//   an extended key;
// - extended keys as 0 followed by the scan code (see namespace scan), from
//   the xterm and Linux console sequences: CSI and SS3 cursor keys, Home and
//   End, F1-F4; the "CSI n ~" keys; the Linux console's "ESC [ [ A".."E"
//   for F1-F5; modifiers (Shift, Ctrl, Alt in the parameters) are ignored;
// - the keypad's application-mode SS3 keys as the characters they carry;
// - UTF-8 characters that code page 437 has, as their CP437 bytes (é → 0x82);
//   any other character, and malformed UTF-8, is dropped;
// - every other sequence (F11, mouse reports, terminal replies ...) is
//   swallowed whole: nothing of it is delivered;
// - Esc followed by a byte that starts no sequence (Alt+key) gives 27 and
//   then that key, so no keystroke is ever lost.

#include <cstdint>
#include <string_view>
#include <vector>

namespace klv {

inline constexpr int kEscapeTimeoutMs = 25;

struct KeyDecoder {
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kLinuxFunction, kSs3, kUtf8 };
  State state = State::kGround;
  int firstParam = 0;         // the first numeric parameter of a CSI or SS3 sequence
  int paramIndex = 0;         // which parameter the digits belong to
  int length = 0;             // bytes after the introducer, counted up to 2
  bool unusual = false;       // a private marker or an intermediate: swallowed at its end
  char32_t codePoint = 0;     // UTF-8 being collected
  int utf8Left = 0;
  char32_t utf8Min = 0;       // smallest code point of this length (no overlong forms)
};

// Feeds one input byte; complete keys are appended to `keys`.
void FeedKeyByte(KeyDecoder& decoder, std::uint8_t byte, std::vector<std::uint8_t>& keys);
// No byte came within kEscapeTimeoutMs: a pending Esc is a key of its own,
// a pending incomplete sequence is dropped.
void FeedKeyTimeout(KeyDecoder& decoder, std::vector<std::uint8_t>& keys);
// True while the decoder holds the start of something (the keyboard then
// waits at most kEscapeTimeoutMs for the rest before calling FeedKeyTimeout).
bool KeyDecoderPending(const KeyDecoder& decoder);

// All the bytes, then a timeout: the keys a burst of input gives.
std::vector<std::uint8_t> DecodeKeys(std::string_view bytes);

}  // namespace klv
