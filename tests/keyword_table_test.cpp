/*
 * Checks the lookup that turns a GW-BASIC token, either one byte or a prefix byte with a second
 * one, into its keyword. The lookup has two steps: KeywordEntry computes an entry number from the
 * bytes, and KeywordText gives the text for that number. The tests run both steps together over
 * sample tokens, then pin the numbering, the pairs without an entry and the shape of the table.
 */
#include "convert/keyword_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace klv {
namespace {

struct KeywordCase {
  std::uint8_t token;
  std::uint8_t second;
  std::string_view text;
};

std::string Describe(const KeywordCase& c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02X %02X", c.token, c.second);
  return buffer;
}

// The prefix FD starts at entry 117, so FD 86 is 117 + (0x86 - 0x81) = 122. The single byte FA is
// 0xFA - 0x80 = 122 as well, hence MKD$ for both.
TEST(KeywordTable, TokensGiveTheirTexts) {
  const KeywordCase cases[] = {
      {0x81, 0, "END"},
      {0x8F, 0, "REM"},
      {0xD9, 0, "REM"},
      {0xA1, 0, "ELSE"},
      {0x9A, 0, "TOK154"},
      {0xB9, 0, "RANDOMIZE"},
      {0xF4, 0, "\\"},
      {0xE6, 0, ">"},
      // Single-byte tokens past the first group run on into the prefix groups.
      {0xF5, 0, "CVI"},
      {0xFA, 0, "MKD$"},
      {0xFB, 0, "FILES"},
      {0xFC, 0, "FIELD"},
      {0xFD, 0x81, "CVI"},
      {0xFD, 0x86, "MKD$"},
      {0xFD, 0x87, "FILES"},  // past its group: still the arithmetic
      {0xFE, 0x81, "FILES"},
      {0xFE, 0x9E, "PMAP"},
      {0xFF, 0x81, "LEFT$"},
      {0xFF, 0xA5, "LOF"},
      // Prefixed GW-BASIC keywords that the arithmetic would misname.
      {0xFD, 0x8B, "EXTERR"},
      {0xFE, 0x9F, "PALETTE"},
      {0xFE, 0xA0, "LCOPY"},
      {0xFE, 0xA1, "CALLS"},
      {0xFE, 0xA4, "NOISE"},
      {0xFE, 0xA5, "PCOPY"},
      {0xFE, 0xA6, "TERM"},
      {0xFE, 0xA7, "LOCK"},
      {0xFE, 0xA8, "UNLOCK"},
      // Their neighbours keep the arithmetic.
      {0xFE, 0xA2, "SGN"},
      {0xFE, 0xA3, "INT"},
      {0xFE, 0xA9, "EXP"},
      {0xFD, 0x8A, "NAME"},
      {0xFD, 0x8C, "RSET"},
  };
  for (const KeywordCase& c : cases) {
    EXPECT_EQ(KeywordText(KeywordEntry(c.token, c.second)), c.text) << Describe(c);
  }
}

TEST(KeywordTable, PairsWithoutAnEntryWriteNothing) {
  const KeywordCase cases[] = {
      {0xFD, 0x80, ""}, {0xFE, 0x00, ""}, {0xFF, 0x7F, ""},  // second byte 0x80 or below
      {0xFF, 0xA6, ""}, {0xFF, 0xFF, ""}, {0xFE, 0xE4, ""},  // past entry 189
      {0xFD, 0xFF, ""},
  };
  for (const KeywordCase& c : cases) {
    EXPECT_EQ(KeywordEntry(c.token, c.second), kNoKeywordEntry) << Describe(c);
    EXPECT_EQ(KeywordText(KeywordEntry(c.token, c.second)), "") << Describe(c);
  }
  // The last pairs inside the table still reach it.
  EXPECT_EQ(KeywordEntry(0xFD, 0xC9), 189);
  // 123 + (0xC3 - 0x81) = 189, the same entry that FD C9 reaches from 117.
  EXPECT_EQ(KeywordEntry(0xFE, 0xC3), 189);
}

TEST(KeywordTable, EntriesAreNumberedAsTheGroupsSay) {
  EXPECT_EQ(KeywordEntry(0x81), 1);
  EXPECT_EQ(KeywordEntry(0xF4), 116);
  EXPECT_EQ(KeywordEntry(0xFD, 0x81), 117);
  EXPECT_EQ(KeywordEntry(0xFE, 0x81), 123);
  EXPECT_EQ(KeywordEntry(0xFF, 0x81), 153);
  EXPECT_EQ(KeywordEntry(0xFF, 0xA5), 189);
  EXPECT_EQ(KeywordEntry(0x80), kNoKeywordEntry);
  EXPECT_EQ(KeywordEntry(0x41), kNoKeywordEntry);
  // Entry numbers start at 1, so 0, negative numbers and those past the count must give an empty
  // text.
  EXPECT_EQ(KeywordText(0), "");
  EXPECT_EQ(KeywordText(kKeywordEntryCount + 1), "");
  EXPECT_EQ(KeywordText(-5), "");
}

TEST(KeywordTable, EveryTextFitsNineCharactersAndOnlyRandomizeFillsThem) {
  int nineLong = 0;
  for (int entry = 1; entry <= kKeywordEntryCount; ++entry) {
    const std::string_view text = KeywordText(entry);
    EXPECT_FALSE(text.empty()) << entry;
    EXPECT_LE(text.size(), 9u) << entry;
    if (text.size() == 9) {
      ++nineLong;
      EXPECT_EQ(text, "RANDOMIZE");
    }
  }
  // The loop alone would pass if no text had nine characters; the count proves that RANDOMIZE is
  // there, once.
  EXPECT_EQ(nineLong, 1);
  // The placeholders stand where the table has no keyword.
  for (const int entry : {26, 27, 31, 52, 53, 54, 75, 95, 96, 97, 98, 99, 100, 101}) {
    // The number in a placeholder is the single-byte token: entry 26 gives TOK154, and 154 is
    // 0x9A.
    EXPECT_EQ(KeywordText(entry), "TOK" + std::to_string(entry + 128)) << entry;
  }
}

}  // namespace
}  // namespace klv
