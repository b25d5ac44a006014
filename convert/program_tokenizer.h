#pragma once
// A whole text program to the file GW-BASIC's SAVE writes: the lines tokenized as GW-BASIC reads
// them when it loads a text (convert/tokenizer.h), kept in line-number order with their links.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klv {

// GW-BASIC reads a text line into a buffer of 255 characters, and stores its tokens in one of
// 255 + 255 / 4 (with its link, number and closing zero).
inline constexpr std::size_t kLongestTypedLine = 255;
inline constexpr std::size_t kLongestTokenizedLine = 255 + 255 / 4;
// Where GW-BASIC 3.2x keeps the first line: the links are addresses from here on.
inline constexpr unsigned kProgramStart = 0x126E;

enum class TokenizeError : std::uint8_t {
  kNone,
  kNoLineNumber,     // GW-BASIC's "Direct statement in file"
  kLineTooLong,      // over kLongestTypedLine characters
  kTokensTooLong,    // over kLongestTokenizedLine bytes once tokenized
  kLineRefused,      // the tokenizer's own reason: an overflowing constant, a line number past 65529
  kProgramTooLarge,  // past GW-BASIC's 64 KiB segment
};

struct TokenizedProgram {
  TokenizeError error = TokenizeError::kNone;
  std::size_t failedLine = 0;  // 1 for the text's first line
  std::string reason;          // for kLineRefused, the tokenizer's words
  std::vector<std::uint8_t> bytes;  // 0xFF, the records, the end link and the 0x1A that closes it
  std::size_t lines = 0;
};

// lines: the text's lines without their line ends. A blank line is skipped; a later line with
// the number of an earlier one replaces it, and a line number alone removes its line, as when
// they are typed.
TokenizedProgram TokenizeProgram(const std::vector<std::string>& lines);

// The failure in words, without the line: "longer than the 255 characters GW-BASIC reads".
std::string TokenizeErrorText(const TokenizedProgram& program);

}  // namespace klv
