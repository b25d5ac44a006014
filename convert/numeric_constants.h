#pragma once
// Text forms of the numbers a tokenized line carries: line numbers, digits, 8- and 16-bit
// integers, octal and hexadecimal constants, and single and double precision values in
// Microsoft Binary Format.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klv {

// How single and double constants are written. Each lays the digits out as GW-BASIC reads them:
// from 0.01 to 999999 fixed with "!" or "#", outside that range with an exponent whose letter
// gives the type (1E-15, 9.999995D+05) and no suffix; a single of more than 7 digits stays fixed,
// since with an exponent it would read as a double.
//   kHistorical  the historical text where both readers (correct rounding and GW-BASIC's own)
//                give back the stored value and it has no exponent, otherwise the fewest
//                digits they both give back: key C's text.
//   kShortest    the fewest digits both readers give back (46.8, not 46.79999929!), without the
//                suffixes that change nothing (see SuffixChangesNothing).
//   kList        7 or 16 significant digits, rounded as GW-BASIC's own LIST does.
//   kHistoricalBare  kHistorical's digits without the "!" that change nothing: what a line too
//                long for GW-BASIC's LOAD is fitted from.
enum class NumberStyle { kHistorical, kShortest, kList, kHistoricalBare };

// The style a user names: "historical", "shortest" or "list"; none for any other name.
std::optional<NumberStyle> NumberStyleNamed(std::string_view name);

// Whether the suffix ending a constant's text [text, text + n) changes nothing, in GW-BASIC as in
// QBasic: a "!" after seven digits or fewer with a "." or a whole value above 32767 (1000! keeps
// it: without, it is an integer), a "#" after eight digits or more; both read as that type
// without it. Digits are counted from the first non-zero one, trailing zeros included.
bool SuffixChangesNothing(const char* text, std::size_t n);

// The integer forms written into a caller's buffer of kNumberBufferSize characters; each returns
// the length written. The decoder formats them on the stack, without touching the heap.
inline constexpr std::size_t kNumberBufferSize = 12;

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline std::size_t FormatUnsigned(std::uint32_t value, char* buffer) {
  const std::size_t length = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4
                           : value < 100000 ? 5 : value < 1000000 ? 6 : value < 10000000 ? 7
                           : value < 100000000 ? 8 : value < 1000000000 ? 9 : 10;
  char* p = buffer + length;
  while (value >= 100) {
    const std::uint32_t pair = (value % 100) * 2;
    value /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (value >= 10) {
    *--p = kDigitPairs[value * 2 + 1];
    *--p = kDigitPairs[value * 2];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return length;
}

// "&O17"; 0 gives "&O0".
inline std::size_t FormatOctal(std::uint16_t value, char* buffer) {
  buffer[0] = '&';
  buffer[1] = 'O';
  std::size_t n = 2;
  bool started = false;
  for (int shift = 15; shift >= 0; shift -= 3) {
    const int digit = (value >> shift) & 7;
    started = started || digit != 0 || shift == 0;
    if (started) buffer[n++] = static_cast<char>('0' + digit);
  }
  return n;
}

// "&H" and always four digits: "&H00FF".
inline std::size_t FormatHex(std::uint16_t value, char* buffer) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  buffer[0] = '&';
  buffer[1] = 'H';
  for (int i = 0; i < 4; ++i) buffer[2 + i] = kHexDigits[(value >> (12 - 4 * i)) & 0xF];
  return 6;
}

inline void AppendUnsigned(std::uint32_t value, std::string& text) {
  char buffer[kNumberBufferSize];
  text.append(buffer, FormatUnsigned(value, buffer));
}
// Single and double constants written into a caller's buffer of kFloatingBufferSize characters
// (the longest text, a single of 9 digits at 10^-39, is 50; the rest is room for fixed-size
// copies); each returns the length written. Operand bytes in file order, then "!" or "#".
inline constexpr std::size_t kFloatingBufferSize = 96;
std::size_t FormatSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer);
std::size_t FormatDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer);

inline void AppendSingleValue(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, std::string& text) {
  char buffer[kFloatingBufferSize];
  text.append(buffer, FormatSingle(bytes, style, buffer));
}
inline void AppendDoubleValue(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, std::string& text) {
  char buffer[kFloatingBufferSize];
  text.append(buffer, FormatDouble(bytes, style, buffer));
}

// Operands read from the source (any type with bool Read(std::uint8_t&)); false when the source
// ends inside the operand.
template <class Source>
[[gnu::always_inline]] inline bool ReadWord(Source& source, std::uint16_t& value) {
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (!source.Read(low) || !source.Read(high)) return false;
  value = static_cast<std::uint16_t>(high * 256 + low);
  return true;
}

// Renders a 16-bit operand into numberText, replacing what it held.
template <class Source>
bool ReadWordNumber(Source& source, std::string& numberText) {
  std::uint16_t value = 0;
  if (!ReadWord(source, value)) return false;
  numberText.clear();
  AppendUnsigned(value, numberText);
  return true;
}

template <class Source, std::size_t N>
[[gnu::always_inline]] inline bool ReadOperand(Source& source, std::array<std::uint8_t, N>& bytes) {
  for (std::uint8_t& b : bytes) {
    if (!source.Read(b)) return false;
  }
  return true;
}

}  // namespace klv
