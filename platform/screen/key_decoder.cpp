/*
 * A state machine that turns input bytes, one at a time, into DOS key bytes appended to the
 * caller's vector. FeedKeyByte picks a handler by state: Ground takes plain bytes, an Esc may open
 * a CSI, SS3 or Linux console sequence, and a lead byte starts a UTF-8 character. Progress is kept
 * in the KeyDecoder, so a sequence may be split over several reads. A control or non-ASCII byte
 * that interrupts a sequence goes back to Ground and counts on its own. The caller must report a
 * pause through FeedKeyTimeout, or a lone Esc stays pending.
 */
#include "platform/screen/key_decoder.h"

#include <optional>

#include "platform/text/cp437.h"
#include "platform/screen/keyboard.h"

namespace klv {

namespace {

using State = KeyDecoder::State;

constexpr std::uint8_t kEsc = 0x1B;
constexpr int kParamLimit = 10000;  // keeps absurd parameters from overflowing

void Extended(std::vector<std::uint8_t>& keys, std::uint8_t scanCode) {
  keys.push_back(0);
  keys.push_back(scanCode);
}

// The letter finals shared by the CSI and SS3 forms.
std::optional<std::uint8_t> LetterKey(std::uint8_t final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'P': return scan::kF1;
    case 'Q': return static_cast<std::uint8_t>(scan::kF1 + 1);
    case 'R': return static_cast<std::uint8_t>(scan::kF1 + 2);
    case 'S': return static_cast<std::uint8_t>(scan::kF1 + 3);
    default: return std::nullopt;
  }
}

// "CSI n ~" keys (vt220 and xterm, rxvt's 7 and 8 for Home and End).
std::optional<std::uint8_t> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    default: break;
  }
  // The numbering has a gap at 16: 15 gives F5 (63), 17 gives F6 (64) and 21 gives F10 (68).
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(scan::kF1 + (n - 11));
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(scan::kF1 + 5 + (n - 17));
  return std::nullopt;
}

// The keypad in application mode: SS3 followed by a letter for each key.
std::optional<std::uint8_t> KeypadKey(std::uint8_t final) {
  if (final == 'M') return std::uint8_t{13};
  if (final == 'X') return std::uint8_t{'='};
  // The string is indexed by distance from 'j': 'j' gives '*', 'p' gives '0' and 'y' gives '9'.
  // Changing its order or length breaks the mapping.
  if (final >= 'j' && final <= 'y') return static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']);
  return std::nullopt;
}

// Nothing clears the parameters when a sequence ends, so they must be reset here before the next
// one collects its own.
void StartSequence(KeyDecoder& d, State state) {
  d.state = state;
  d.firstParam = 0;
  d.paramIndex = 0;
  d.length = 0;
  d.unusual = false;
}

bool IsParamByte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

void TakeParamByte(KeyDecoder& d, std::uint8_t b) {
  if (b >= '0' && b <= '9') {
    // Digits are taken only while the value is below 10000, so it can't pass 99999. Later
    // parameters are skipped: "1;5" keeps the 1 and drops the modifier 5.
    if (d.paramIndex == 0 && d.firstParam < kParamLimit) d.firstParam = d.firstParam * 10 + (b - '0');
  } else if (b == ';') {
    ++d.paramIndex;
  } else if (b != ':') {  // ':' only separates a modifier's sub-parameters
    d.unusual = true;     // '<', '=', '>', '?': mouse reports and terminal replies
  }
}

void Ground(KeyDecoder& d, std::uint8_t b, std::vector<std::uint8_t>& keys);

void EndCsi(KeyDecoder& d, std::uint8_t final, std::vector<std::uint8_t>& keys) {
  d.state = State::kGround;
  // The final byte has been consumed by now, so returning without a key swallows the whole
  // sequence. Numbers and letters missing from the tables vanish the same way, such as "CSI 23 ~".
  if (d.unusual) return;
  if (final == '~') {
    if (const auto key = TildeKey(d.firstParam)) Extended(keys, *key);
    return;
  }
  if (const auto key = LetterKey(final)) Extended(keys, *key);
}

void EndSs3(KeyDecoder& d, std::uint8_t final, std::vector<std::uint8_t>& keys) {
  d.state = State::kGround;
  if (d.unusual) return;
  if (const auto key = LetterKey(final)) {
    Extended(keys, *key);
  } else if (const auto pad = KeypadKey(final)) {
    // Keypad keys are plain character codes, so they go out without the leading 0 of an extended
    // key.
    keys.push_back(*pad);
  }
}

// Inside CSI or SS3: parameters, intermediates, then the final byte. A
// control byte or a non-ASCII byte breaks the sequence off; that byte then
// counts on its own, so an Esc starts the next sequence.
void InSequence(KeyDecoder& d, std::uint8_t b, std::vector<std::uint8_t>& keys, bool csi) {
  const bool atStart = d.length == 0;
  if (d.length < 2) ++d.length;
  if (IsParamByte(b)) {
    TakeParamByte(d, b);
  } else if (IsIntermediateByte(b)) {
    d.unusual = true;
  } else if (csi && atStart && b == '[') {  // the Linux console's F1-F5
    // '[' is also in the final byte range, so this case has to be tested before IsFinalByte. It
    // applies only directly after the introducer; later on, '[' ends the sequence as an unknown
    // final.
    d.state = State::kLinuxFunction;
  } else if (IsFinalByte(b)) {
    if (csi) {
      EndCsi(d, b, keys);
    } else {
      EndSs3(d, b, keys);
    }
  } else {
    // The state is reset before the byte is handed on, because Ground may set a new one: an Esc
    // here must leave the decoder in kEscape.
    d.state = State::kGround;
    Ground(d, b, keys);
  }
}

void StartUtf8(KeyDecoder& d, std::uint8_t b) {
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past 0x10FFFF,
  // so none of them is accepted.
  if (b >= 0xC2 && b <= 0xDF) {
    d.codePoint = b & 0x1F;
    d.utf8Left = 1;
    d.utf8Min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    d.codePoint = b & 0x0F;
    d.utf8Left = 2;
    d.utf8Min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    d.codePoint = b & 0x07;
    d.utf8Left = 3;
    d.utf8Min = 0x10000;
  } else {
    return;  // a stray continuation byte or an invalid lead: dropped
  }
  d.state = State::kUtf8;
}

void InUtf8(KeyDecoder& d, std::uint8_t b, std::vector<std::uint8_t>& keys) {
  if ((b & 0xC0) != 0x80) {
    // The unfinished character is dropped, but the byte that cut it short is still decoded.
    d.state = State::kGround;
    Ground(d, b, keys);
    return;
  }
  // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is
  // 0xE9, é.
  d.codePoint = (d.codePoint << 6) | (b & 0x3F);
  if (--d.utf8Left > 0) return;
  d.state = State::kGround;
  const char32_t cp = d.codePoint;
  if (cp < d.utf8Min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
  // Only the upper half: the control-code glyphs (☺ ...) would arrive as
  // control keys.
  if (const auto byte = UnicodeToCp437(cp); byte && *byte >= 0x80) keys.push_back(*byte);
}

void Ground(KeyDecoder& d, std::uint8_t b, std::vector<std::uint8_t>& keys) {
  switch (b) {
    case kEsc: d.state = State::kEscape; return;
    case 0x00: return;
    case '\r': case '\n': keys.push_back(13); return;
    case 0x7F: case 0x08: keys.push_back(8); return;
    default: break;
  }
  if (b < 0x80) {
    // Other control codes pass unchanged, so Ctrl-A arrives as 1.
    keys.push_back(b);
  } else {
    StartUtf8(d, b);
  }
}

}  // namespace

void FeedKeyByte(KeyDecoder& d, std::uint8_t b, std::vector<std::uint8_t>& keys) {
  switch (d.state) {
    case State::kGround:
      Ground(d, b, keys);
      return;
    case State::kEscape:
      if (b == '[') {
        StartSequence(d, State::kCsi);
      } else if (b == 'O') {
        StartSequence(d, State::kSs3);
      } else {
        // Alt+x arrives as Esc and 'x' and gives 27, 120. For two Escs in a row the first is
        // delivered, and Ground makes the second the pending one.
        keys.push_back(27);
        d.state = State::kGround;
        Ground(d, b, keys);
      }
      return;
    case State::kCsi:
      InSequence(d, b, keys, true);
      return;
    case State::kSs3:
      InSequence(d, b, keys, false);
      return;
    case State::kLinuxFunction:
      d.state = State::kGround;
      if (b >= 'A' && b <= 'E') {
        Extended(keys, static_cast<std::uint8_t>(scan::kF1 + (b - 'A')));
      } else if (!IsFinalByte(b)) {
        // A final byte outside A to E ends the sequence silently; any other byte was not part of
        // it and is decoded afresh.
        Ground(d, b, keys);
      }
      return;
    case State::kUtf8:
      InUtf8(d, b, keys);
      return;
  }
}

void FeedKeyTimeout(KeyDecoder& d, std::vector<std::uint8_t>& keys) {
  if (d.state == State::kEscape) keys.push_back(27);
  d.state = State::kGround;
}

bool KeyDecoderPending(const KeyDecoder& d) { return d.state != State::kGround; }

std::vector<std::uint8_t> DecodeKeys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> keys;
  for (const char c : bytes) FeedKeyByte(decoder, static_cast<std::uint8_t>(c), keys);
  FeedKeyTimeout(decoder, keys);
  return keys;
}

}  // namespace klv
