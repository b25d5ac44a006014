#pragma once
// The keyword texts of GW-BASIC's tokens and the arithmetic that picks an entry for a token.

#include <cstdint>
#include <string_view>

namespace klv {

// Entries 1-189 are the flat table; 190-198 hold the prefixed keywords that the flat
// arithmetic would misname (PALETTE, LCOPY, ... ), reached only through KeywordEntry.
inline constexpr int kKeywordTableEntries = 189;
inline constexpr int kKeywordEntryCount = 198;
inline constexpr int kNoKeywordEntry = 0;

// Entry number for a one-byte token 0x81-0xFC, or for a prefix 0xFD/0xFE/0xFF and its second
// byte. kNoKeywordEntry when nothing is written: a second byte of 0x80 or below (the caller reads
// it again as a token) or an entry past the flat table.
int KeywordEntry(std::uint8_t token, std::uint8_t second = 0);

// The entry's text; empty for a number outside 1..kKeywordEntryCount.
std::string_view KeywordText(int entry);

}  // namespace klv
