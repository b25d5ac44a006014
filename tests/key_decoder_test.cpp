/*
 * Checks how the raw bytes a terminal sends become key codes, where an ordinary key is one byte
 * and an extended key is 0 followed by its scan code. Table rows go through ExpectRows, which
 * hands the whole input to DecodeKeys and compares the resulting list. Two tests drive a
 * KeyDecoder by hand instead, because it carries a half-read sequence from one FeedKeyByte call to
 * the next. A lone Esc could still be the start of a sequence, so there FeedKeyTimeout has to
 * settle it.
 */
#include "platform/screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/keyboard.h"

namespace klv {
namespace {

using Keys = std::vector<std::uint8_t>;

Keys Ext(std::uint8_t scanCode) { return {0, scanCode}; }
Keys Cat(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Keys Text(std::string_view s) { return Keys(s.begin(), s.end()); }
// Works for F1 to F10, whose scan codes run on without a gap: F(10) is 59 + 10 - 1 = 68.
std::uint8_t F(int n) { return static_cast<std::uint8_t>(scan::kF1 + n - 1); }

struct Row {
  const char* what;
  std::string input;
  Keys keys;
};

void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(DecodeKeys(row.input), row.keys) << row.what;
  }
}

TEST(KeyDecoder, OrdinaryKeys) {
  // The NUL row needs the explicit length 3, or the string would end at the NUL. Passed on as it
  // is, that 0 would make the b after it look like a scan code.
  ExpectRows({
      {"letters and digits", "aZ9 ", Text("aZ9 ")},
      {"Enter as CR", "\r", {13}},
      {"Enter as LF", "\n", {13}},
      {"Backspace as DEL", "\x7f", {8}},
      {"Backspace as BS", "\b", {8}},
      {"Tab", "\t", {9}},
      {"Ctrl-letters keep their codes", "\x01\x1a", {1, 26}},
      {"NUL would start an extended key: dropped", std::string("a\0b", 3), Text("ab")},
  });
}

TEST(KeyDecoder, XtermCursorAndEditingKeys) {
  // Home and End each come in four spellings, two ending in a letter and two in a numbered tilde,
  // and all four must give the same pair of bytes.
  ExpectRows({
      {"Up CSI", "\x1b[A", Ext(scan::kUp)},
      {"Down CSI", "\x1b[B", Ext(scan::kDown)},
      {"Right CSI", "\x1b[C", Ext(scan::kRight)},
      {"Left CSI", "\x1b[D", Ext(scan::kLeft)},
      {"Up SS3", "\x1bOA", Ext(scan::kUp)},
      {"Down SS3", "\x1bOB", Ext(scan::kDown)},
      {"Right SS3", "\x1bOC", Ext(scan::kRight)},
      {"Left SS3", "\x1bOD", Ext(scan::kLeft)},
      {"Home CSI H", "\x1b[H", Ext(scan::kHome)},
      {"End CSI F", "\x1b[F", Ext(scan::kEnd)},
      {"Home SS3 H", "\x1bOH", Ext(scan::kHome)},
      {"End SS3 F", "\x1bOF", Ext(scan::kEnd)},
      {"Home 1~", "\x1b[1~", Ext(scan::kHome)},
      {"Ins 2~", "\x1b[2~", Ext(scan::kIns)},
      {"Del 3~", "\x1b[3~", Ext(scan::kDel)},
      {"End 4~", "\x1b[4~", Ext(scan::kEnd)},
      {"PgUp 5~", "\x1b[5~", Ext(scan::kPgUp)},
      {"PgDn 6~", "\x1b[6~", Ext(scan::kPgDn)},
      {"Home 7~ (rxvt)", "\x1b[7~", Ext(scan::kHome)},
      {"End 8~ (rxvt)", "\x1b[8~", Ext(scan::kEnd)},
  });
}

TEST(KeyDecoder, FunctionKeysOfXtermAndTheLinuxConsole) {
  // The tilde numbers skip 16: 15 is F5 but 17 is F6, so no single subtraction maps them all. In
  // the Linux form the second [ must not be taken as the final byte, or the letter after it would
  // come out as typed text.
  ExpectRows({
      {"F1 SS3", "\x1bOP", Ext(F(1))},
      {"F2 SS3", "\x1bOQ", Ext(F(2))},
      {"F3 SS3", "\x1bOR", Ext(F(3))},
      {"F4 SS3", "\x1bOS", Ext(F(4))},
      {"F1 11~", "\x1b[11~", Ext(F(1))},
      {"F4 14~", "\x1b[14~", Ext(F(4))},
      {"F5 15~", "\x1b[15~", Ext(F(5))},
      {"F6 17~", "\x1b[17~", Ext(F(6))},
      {"F7 18~", "\x1b[18~", Ext(F(7))},
      {"F8 19~", "\x1b[19~", Ext(F(8))},
      {"F9 20~", "\x1b[20~", Ext(F(9))},
      {"F10 21~", "\x1b[21~", Ext(F(10))},
      {"Linux F1", "\x1b[[A", Ext(F(1))},
      {"Linux F2", "\x1b[[B", Ext(F(2))},
      {"Linux F3", "\x1b[[C", Ext(F(3))},
      {"Linux F4", "\x1b[[D", Ext(F(4))},
      {"Linux F5", "\x1b[[E", Ext(F(5))},
  });
  // The rows name their keys through scan::kF1, so these two lines fix the numbers themselves.
  EXPECT_EQ(F(1), 59);
  EXPECT_EQ(F(10), 68);
}

TEST(KeyDecoder, ModifiersAreIgnored) {
  // The first parameter and the final byte choose the key, and what follows the semicolon is read
  // past: in 3;5~ the 3 means Del and the 5 is Ctrl. The SS3 form has its modifier digit directly
  // before the letter.
  ExpectRows({
      {"Shift-Up", "\x1b[1;2A", Ext(scan::kUp)},
      {"Ctrl-Right", "\x1b[1;5C", Ext(scan::kRight)},
      {"Ctrl-Del", "\x1b[3;5~", Ext(scan::kDel)},
      {"Shift-F1 CSI form", "\x1b[1;2P", Ext(F(1))},
      {"Ctrl-F5", "\x1b[15;5~", Ext(F(5))},
      {"old xterm SS3 modifier", "\x1bO5D", Ext(scan::kLeft)},
      {"modifier with a sub-parameter", "\x1b[1;5:1A", Ext(scan::kUp)},
  });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // The x after each sequence shows where it was taken to end: stopping early would leave stray
  // characters before the x, and reading on would swallow it. The huge number does not fit in 64
  // bits, so it must not wrap round to the number of a known key.
  ExpectRows({
      {"F11", "\x1b[23~x", Text("x")},
      {"F12", "\x1b[24~x", Text("x")},
      {"unknown tilde number", "\x1b[99~x", Text("x")},
      {"huge number", "\x1b[99999999999999999999~x", Text("x")},
      {"keypad 5 CSI E", "\x1b[Ex", Text("x")},
      {"Linux keypad 5 CSI G", "\x1b[Gx", Text("x")},
      {"Shift-Tab", "\x1b[Zx", Text("x")},
      {"SGR mouse report", "\x1b[<0;10;20Mx", Text("x")},
      {"device attributes reply", "\x1b[?1;2cx", Text("x")},
      {"focus in", "\x1b[Ix", Text("x")},
      {"intermediate byte", "\x1b[1 qx", Text("x")},
      {"Linux console unknown", "\x1b[[Zx", Text("x")},
      {"unknown SS3", "\x1bOZx", Text("x")},
  });
  // Extra parameters after the modifier change nothing.
  EXPECT_EQ(DecodeKeys("\x1b[1;2;3;4;5;6;7;8;9;10;11;12A"), Ext(scan::kUp));
}

TEST(KeyDecoder, KeypadInApplicationMode) {
  // Each expected byte is the final byte less 0x40: p (0x70) gives 0 (0x30), j (0x6A) gives *
  // (0x2A) and M (0x4D) gives Enter (0x0D).
  ExpectRows({
      {"keypad Enter", "\x1bOM", {13}},
      {"keypad digits", "\x1bOp\x1bOy", Text("09")},
      {"keypad operators", "\x1bOj\x1bOk\x1bOm\x1bOo\x1bOn", Text("*+-/.")},
  });
}

TEST(KeyDecoder, EscapeOnItsOwnAndBeforeOtherKeys) {
  // An Esc counts as a key when nothing or no sequence follows it. Once [ or O has come, the Esc
  // belongs to the sequence, so breaking off there yields no 27, while the byte that broke it off
  // keeps its own meaning.
  ExpectRows({
      {"lone Esc after the timeout", "\x1b", {27}},
      {"two Escs", "\x1b\x1b", {27, 27}},
      {"Esc then a cursor key", "\x1b\x1b[A", Cat({{27}, Ext(scan::kUp)})},
      {"Alt+letter: Esc and the letter", "\x1bx", {27, 'x'}},
      {"Esc then Enter", "\x1b\r", {27, 13}},
      {"an incomplete sequence is dropped", "\x1b[", {}},
      {"an incomplete SS3 is dropped", "\x1bO", {}},
      {"an incomplete parameter list is dropped", "\x1b[1;5", {}},
      {"Esc breaks a sequence off and starts the next", "\x1b[1\x1b[B", Ext(scan::kDown)},
      {"a control byte breaks a sequence off and counts", "\x1b[2\r", {13}},
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  Keys keys;
  FeedKeyByte(decoder, 0x1b, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(KeyDecoderPending(decoder));
  FeedKeyTimeout(decoder, keys);
  EXPECT_EQ(keys, Keys{27});
  EXPECT_FALSE(KeyDecoderPending(decoder));
  // A timeout with nothing pending adds nothing.
  FeedKeyTimeout(decoder, keys);
  EXPECT_EQ(keys, Keys{27});
}

TEST(KeyDecoder, SequencesSplitAcrossReadsDecodeTheSame) {
  // The mouse report in the last input gives no key by itself; the Down after it shows that the
  // decoder is back at its starting state.
  const std::string inputs[] = {
      "\x1b[A", "\x1b[15;5~", "\x1b[[E", "\x1bOP", "a\x1b[3~b", "\xc3\xa9", "\x1b[<0;1;1M\x1bOB",
  };
  for (const std::string& input : inputs) {
    KeyDecoder decoder;
    Keys keys;
    for (const char c : input) {
      FeedKeyByte(decoder, static_cast<std::uint8_t>(c), keys);
    }
    // Everything was complete, so no timeout is needed.
    EXPECT_FALSE(KeyDecoderPending(decoder)) << input;
    EXPECT_EQ(keys, DecodeKeys(input)) << input;
    // Two empty lists would also compare equal, so this makes sure that something was decoded.
    EXPECT_FALSE(keys.empty()) << input;
  }
}

TEST(KeyDecoder, Utf8CharactersOfTheCodePage) {
  // The literals are split before "a" because a hex escape would take that letter as another
  // digit. Among the refused forms, C0 A9 would decode to a plain ")", ED A0 80 is U+D800, and F4
  // 90 80 80 is U+110000, one past the last code point. A broken character is dropped without
  // costing the key that follows it.
  ExpectRows({
      {"e acute", "\xc3\xa9", {0x82}},
      {"pound sign", "\xc2\xa3", {0x9c}},
      {"box drawing", "\xe2\x95\x90", {0xcd}},
      {"no-break space", "\xc2\xa0", {0xff}},
      {"euro sign has no byte", "\xe2\x82\xac" "a", Text("a")},
      {"emoji has no byte", "\xf0\x9f\x98\x80" "a", Text("a")},
      {"control glyph smiley is not a control key", "\xe2\x98\xba" "a", Text("a")},
      {"overlong form", "\xc0\xa9\xe0\x82\x82" "a", Text("a")},
      {"stray continuation bytes", "\x80\xbf" "a", Text("a")},
      {"truncated then ASCII", "\xe2\x95" "a", Text("a")},
      {"surrogate", "\xed\xa0\x80" "a", Text("a")},
      {"beyond Unicode", "\xf4\x90\x80\x80" "a", Text("a")},
      {"truncated at the end", "\xe2\x95", {}},
      {"truncated then Esc sequence", "\xc3\x1b[A", Ext(scan::kUp)},
  });
}

}  // namespace
}  // namespace klv
