#pragma once
// What each byte in token position is, and the ready text of the bytes that need nothing else:
// the tables the decode loop and the record scanner look a byte up in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/keyword_table.h"

namespace klv {
namespace decoder_detail {

// What each byte in token position is.
enum class TokenClass : std::uint8_t {
  kEnd, kCharacter, kDigit, kKeyword, kQuote, kColon, kRem, kData, kWhile, kPrefix,
  kOctal, kHex, kWord, kByte, kSingle, kDouble, kNothing,
};

inline constexpr std::array<TokenClass, 256> kTokenClasses = [] {
  std::array<TokenClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    TokenClass c = TokenClass::kCharacter;  // 0x01-0x0A, 0x20-0x80
    if (b >= 0x11 && b <= 0x1A) c = TokenClass::kDigit;
    if (b >= 0x81 && b <= 0xFC) c = TokenClass::kKeyword;
    if (b >= 0xFD) c = TokenClass::kPrefix;
    classes[static_cast<std::size_t>(b)] = c;
  }
  classes[0x00] = TokenClass::kEnd;
  for (const int b : {0x0D, 0x10, 0x1B, 0x1E}) classes[static_cast<std::size_t>(b)] = TokenClass::kNothing;
  classes[0x0B] = TokenClass::kOctal;
  classes[0x0C] = TokenClass::kHex;
  classes[0x0E] = TokenClass::kWord;
  classes[0x1C] = TokenClass::kWord;
  classes[0x0F] = TokenClass::kByte;
  classes[0x1D] = TokenClass::kSingle;
  classes[0x1F] = TokenClass::kDouble;
  classes[kQuote] = TokenClass::kQuote;
  classes[kColon] = TokenClass::kColon;
  classes[kRemToken] = TokenClass::kRem;
  classes[kDataToken] = TokenClass::kData;
  classes[kWhileToken] = TokenClass::kWhile;
  return classes;
}();

// The bytes that follow a constant's lead byte.
inline constexpr std::size_t OperandSize(TokenClass c) {
  switch (c) {
    case TokenClass::kOctal:
    case TokenClass::kHex:
    case TokenClass::kWord: return 2;
    case TokenClass::kByte: return 1;
    case TokenClass::kSingle: return 4;
    case TokenClass::kDouble: return 8;
    default: return 0;
  }
}

inline constexpr bool IsSimple(TokenClass c) {
  return c == TokenClass::kCharacter || c == TokenClass::kDigit || c == TokenClass::kKeyword;
}

// The text of every byte that needs nothing but its text (characters, digits, one-byte keywords),
// in 16-byte slots: such a byte costs one fixed-size copy and no branch on what it is. The rare
// bytes that write nothing stay out, so that every slot's tail replaces the one before it.
struct SimpleToken {
  char text[12];
  std::uint8_t head;    // how the text joins the piece before it and after it (kStartsWord)
  std::uint8_t tail;
  std::uint8_t simple;  // 1 for the bytes this table serves
  std::uint8_t length;
};
static_assert(sizeof(SimpleToken) == 16);

constexpr std::uint8_t CharacterHead(char c) { return IsWordCharacter(c) ? kStartsWord : 0; }
constexpr std::uint8_t CharacterTail(char c) { return IsWordCharacter(c) ? kEndsWord : 0; }

inline constexpr std::array<SimpleToken, 256> kSimpleTokens = [] {
  std::array<SimpleToken, 256> tokens{};
  for (int b = 0; b < 256; ++b) {
    SimpleToken& token = tokens[static_cast<std::size_t>(b)];
    token.simple = IsSimple(kTokenClasses[static_cast<std::size_t>(b)]) ? 1 : 0;
    switch (kTokenClasses[static_cast<std::size_t>(b)]) {
      case TokenClass::kCharacter:
      case TokenClass::kDigit: {
        const char c = kTokenClasses[static_cast<std::size_t>(b)] == TokenClass::kDigit
                           ? static_cast<char>('0' + (b - 0x11)) : static_cast<char>(b);
        token.text[0] = c;
        token.length = 1;
        token.head = CharacterHead(c);
        token.tail = CharacterTail(c);
        break;
      }
      case TokenClass::kKeyword: {
        const std::string_view text = kKeywordTexts[static_cast<std::size_t>(b - 0x80)];
        for (std::size_t i = 0; i < text.size(); ++i) token.text[i] = text[i];
        token.length = static_cast<std::uint8_t>(text.size());
        token.head = KeywordHead(text);
        token.tail = KeywordTail(text);
        break;
      }
      default: break;
    }
  }
  return tokens;
}();

}  // namespace decoder_detail
}  // namespace klv
