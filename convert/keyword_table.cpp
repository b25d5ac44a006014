#include "convert/keyword_table.h"

#include <array>

namespace klv {

namespace {

struct PrefixedKeyword {
  std::uint8_t prefix;
  std::uint8_t second;
  int entry;
};

// GW-BASIC keywords whose pairs lie past their group: the flat arithmetic would name them after
// the next group's entries (PALETTE as LEFT$), which changes the program.
constexpr std::array<PrefixedKeyword, 9> kPrefixedKeywords = {{
    {0xFD, 0x8B, 190},
    {0xFE, 0x9F, 191},
    {0xFE, 0xA0, 192},
    {0xFE, 0xA1, 193},
    {0xFE, 0xA4, 194},
    {0xFE, 0xA5, 195},
    {0xFE, 0xA6, 196},
    {0xFE, 0xA7, 197},
    {0xFE, 0xA8, 198},
}};

int PrefixBase(std::uint8_t prefix) {
  switch (prefix) {
    case 0xFD: return 116;
    case 0xFE: return 122;
    default: return 152;
  }
}

}  // namespace

int KeywordEntry(std::uint8_t token, std::uint8_t second) {
  if (token >= 0x81 && token <= 0xFC) return token - 0x80;
  if (token < 0xFD) return kNoKeywordEntry;
  if (!IsPrefixedKeyword(second)) return kNoKeywordEntry;
  for (const PrefixedKeyword& keyword : kPrefixedKeywords) {
    if (keyword.prefix == token && keyword.second == second) return keyword.entry;
  }
  const int entry = PrefixBase(token) + (second - 0x80);
  return entry <= kKeywordTableEntries ? entry : kNoKeywordEntry;
}

}  // namespace klv
