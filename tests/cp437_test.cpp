/*
 * Checks the two readings of a CP437 byte and the way back to it. As a glyph, a control byte is a
 * picture (0x0D is ♪); as program text, bytes below 0x80 stay ASCII, so 0x0D stays a carriage
 * return. UnicodeToCp437 accepts both forms of that byte. Results are compared with iconv where it
 * reads a byte the same way, and with fixed characters elsewhere. The tests share no state and can
 * run in any order.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace klv {
namespace {

// The C library's own CP437 converter, as an independent reference for the table.
std::string IconvConvert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
  // UTF-8 needs at most 4 bytes for a character, so the output cannot outgrow this buffer; dstLeft
  // later tells how much of it to cut off.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // Failure comes back as marker text, so the caller's comparison fails and prints the reason.
  if (rc == static_cast<size_t>(-1)) return "<conversion failed>";
  out.resize(out.size() - dstLeft);
  return out;
}

TEST(Cp437, EveryByteButNulMapsBackToItself) {
  for (int b = 1; b < 256; ++b) {
    const auto back = UnicodeToCp437(Cp437Glyph(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b) << "byte " << b;
  }
  // NUL shows blank; its glyph is the space's.
  EXPECT_EQ(Cp437Glyph(0), U' ');
}

TEST(Cp437, UpperHalfAndPrintableAsciiAgreeWithTheCLibrary) {
  // Starts at 0x20 because below it the glyphs are pictures, while iconv gives control codes.
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;  // the C library keeps DEL as a control
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp437GlyphUtf8(static_cast<std::uint8_t>(b)), IconvConvert("UTF-8", "CP437", byte))
        << "byte " << b;
  }
}

TEST(Cp437, ProgramTextKeepsAsciiAndRoundTripsThroughTheCLibrary) {
  std::string all;
  // Built byte by byte because the text starts with NUL, which would end a C string literal.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(IconvConvert("CP437", "UTF-8", utf8), all);
  EXPECT_EQ(Cp437ToUtf8("10 PRINT \"A\"\tB\r\n"), "10 PRINT \"A\"\tB\r\n");
}

TEST(Cp437, GlyphsOfControlBytesAndFrames) {
  struct Row {
    std::uint8_t byte;
    const char* utf8;
  };
  const Row rows[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x0D, "♪"}, {0x10, "►"}, {0x18, "↑"},
      {0x1F, "▼"}, {0x7F, "⌂"}, {0xB3, "│"}, {0xB8, "╕"}, {0xBE, "╛"}, {0xCD, "═"},
      {0xD4, "╘"}, {0xD5, "╒"}, {0xDB, "█"}, {0xFF, "\u00A0"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Cp437GlyphUtf8(row.byte), row.utf8) << "byte " << int(row.byte);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  for (const char32_t c : {U'€', U'\u03AA', U'\u2603', U'\U0001F600'}) {
    EXPECT_FALSE(UnicodeToCp437(c).has_value()) << static_cast<unsigned>(c);
  }
  // Two characters share one byte: the control code and the picture drawn for it.
  EXPECT_EQ(UnicodeToCp437(U'\r'), 0x0D);
  EXPECT_EQ(UnicodeToCp437(U'♪'), 0x0D);
}

TEST(Cp437, Utf8EncodingOfEachLength) {
  struct Row {
    char32_t cp;
    std::string utf8;
  };
  const Row rows[] = {{U'A', "A"}, {U'é', "\xC3\xA9"}, {U'═', "\xE2\x95\x90"},
                      {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const Row& row : rows) {
    std::string out;
    AppendUtf8(out, row.cp);
    EXPECT_EQ(out, row.utf8);
  }
}

// A line's bytes as runs of ASCII and single upper-half bytes: the upper byte at every place,
// alone and in pairs, in lines long enough for several words, after what the text held.
TEST(Cp437, LinesOfAsciiWithUpperBytesAnywhere) {
  for (std::size_t length = 0; length <= 40; ++length) {
    // With at == length the line has no upper byte. For length 10 and at 2, 0xDB stands at 2 and
    // 0x81 at 5; from at 7 on, the second no longer fits.
    for (std::size_t at = 0; at <= length; ++at) {
      std::string line(length, 'x');
      if (at < length) line[at] = '\xDB';
      if (at + 3 < length) line[at + 3] = '\x81';
      std::string expected = "held ";
      for (const char c : line) {
        if (static_cast<std::uint8_t>(c) < 0x80) {
          expected += c;
        } else {
          AppendUtf8(expected, Cp437Glyph(static_cast<std::uint8_t>(c)));
        }
      }
      std::string out = "held ";
      AppendCp437AsUtf8(out, line);
      EXPECT_EQ(out, expected) << length << " " << at;
    }
  }
  // The literals are split before B because B is a hex digit and would be read as part of the \xDB
  // escape.
  EXPECT_EQ(Cp437ToUtf8("A\xDB\xDB" "B\x0D"), "A\xE2\x96\x88\xE2\x96\x88" "B\x0D");
}

}  // namespace
}  // namespace klv
