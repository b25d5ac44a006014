#pragma once
// GW-BASIC's arithmetic on a double's digits, shared by the numbers writer and the doubles'
// one-pass path: the historical steps' 40-bit rounding and decimals, the reader's accumulation
// of digits in 56 bits and its table of powers of ten. Inline where it runs per constant.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"

namespace klv::gwbasic_digits {

using u128 = unsigned __int128;
using i128 = __int128;

// What the historical steps add to a fraction with an integer part before rounding it to 11
// decimals in their 40-bit real, in units of 2^-80.
inline constexpr std::uint64_t kDoubleAddend = 604462909807;
inline constexpr std::uint64_t kDoublePlaces = 100000000000;  // 10^11
// Below this integer part the historical digits, 11 decimals, stay below 2^56.
inline constexpr std::uint64_t kDoubleExactIntegers = 720575;
inline constexpr u128 kExactDigits = u128{1} << 56;

// A double's mantissa as stored, hidden bit set: the seven mantissa bytes in file order are
// the low bytes of one word, the sign in the top bit of the seventh.
[[gnu::always_inline]] inline std::uint64_t StoredDoubleMantissa(const std::array<std::uint8_t, 8>& b) {
  std::uint64_t m = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&m, b.data(), 8);
    m = (m & 0x007FFFFFFFFFFFFFull) | (std::uint64_t{1} << 55);
  } else {
    m = 0x80u | (b[6] & 0x7Fu);
    for (int i = 5; i >= 0; --i) m = (m << 8) | b[static_cast<std::size_t>(i)];
  }
  return m;
}

constexpr int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// x rounded to 40 significant bits, half up, as the 6-byte real rounds a sum.
[[gnu::always_inline]] inline u128 RoundedTo40Bits(u128 x) {
  const int bits = BitLength(x);
  if (bits <= 40) return x;
  const int shift = bits - 40;
  return ((x >> (shift - 1)) + 1) >> 1 << shift;
}

// x rounded to 56 significant bits, to nearest, ties to even, as GW-BASIC's math rounds.
constexpr u128 RoundedTo56Bits(u128 x) {
  const int length = BitLength(x);
  if (length <= 56) return x;
  const int shift = length - 56;
  u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept << shift;
}

// The historical 11 decimals of a fraction * 2^-k (k from 1 to 63) beside an integer part, in
// units of 2^-80: a fraction of 1/2 or more is 40 binary places above the addend, which then
// changes nothing. 10^11 where they carry into the integer part.
[[gnu::always_inline]] inline std::uint64_t WholeDecimals(std::uint64_t fraction, int k) {
  const u128 scaled = u128{fraction} << (80 - k);
  const u128 rounded = fraction >= (std::uint64_t{1} << (k - 1)) ? scaled : RoundedTo40Bits(scaled + kDoubleAddend);
  return static_cast<std::uint64_t>((rounded * kDoublePlaces + (u128{1} << 79)) >> 80);
}

// The same for a 40-bit fraction * 2^-k without an integer part (k from 40 to 100), to which
// the steps add nothing: the quotient by 2^(k - 1), rounded half up, taken as the 2^39th part's
// (below 2^38) shifted on in 64 bits.
[[gnu::always_inline]] inline std::uint64_t FractionOnlyDecimals(std::uint64_t fraction, int k) {
  const auto part = static_cast<std::uint64_t>((u128{fraction} * kDoublePlaces) >> 39);
  return ((part >> (k - 40)) + 1) >> 1;
}

// Whether decimals * 10^-11 lies between the midpoints to the value's neighbours (ends included
// for an even mantissa), the value's fraction being its mantissa's low shift bits: in units of
// 10^-11 * 2^-shift the difference is within half of 10^11. Up to a shift of 61 the difference,
// within 2^52.6 + 0.65 * 2^61 (the 40-bit real drops 16 bits), is its own 64-bit remainder.
[[gnu::always_inline]] inline bool DoubleDecimalsReadBack(std::uint64_t decimals, const StoredValue& v, int shift) {
  const bool even = (v.mantissa & 1) == 0;
  const bool bottom = v.mantissa == std::uint64_t{1} << 55;
  if (shift <= 61) {
    const std::uint64_t fractionBits = v.mantissa & ((std::uint64_t{1} << shift) - 1);
    const auto difference = static_cast<std::int64_t>((decimals << shift) - fractionBits * kDoublePlaces);
    constexpr auto up = static_cast<std::int64_t>(kDoublePlaces / 2);
    const std::int64_t down = bottom ? up / 2 : up;
    return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
  }
  const u128 fractionBits = shift < 64 ? v.mantissa & ((std::uint64_t{1} << shift) - 1) : u128{v.mantissa};
  const auto power = static_cast<i128>(kDoublePlaces);
  const i128 difference = static_cast<i128>(u128{decimals} << (shift + 2)) - static_cast<i128>(fractionBits * 4) * power;
  const i128 up = 2 * power;
  const i128 down = (bottom ? 1 : 2) * power;
  return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
}

// A double's historical text in whole words: the integer's digits (below 10^6), "." and the 11
// decimals as 3 and 8 digits, the length then cut to what is due, "#".
[[gnu::always_inline]] inline char* PutDoubleHistoricalText(std::uint64_t integer, std::uint64_t decimals, char* out) {
  if (integer != 0) {
    const std::uint64_t whole = EightDigits(static_cast<std::uint32_t>(integer));
    const int lead = LeadingZeroDigits(whole);
    const std::uint64_t head = whole >> (8 * lead);
    std::memcpy(out, &head, 8);
    out += 8 - lead;
  }
  const auto high = static_cast<std::uint32_t>(decimals / 100000000);
  const auto low = static_cast<std::uint32_t>(decimals % 100000000);
  const std::uint64_t highWord = EightDigits(high);
  const std::uint64_t lowWord = EightDigits(low);
  const std::uint64_t highDigits = highWord >> 40;
  out[0] = '.';
  std::memcpy(out + 1, &highDigits, 8);
  std::memcpy(out + 4, &lowWord, 8);
  const int used = low != 0 ? 11 - TrailingZeroDigits(lowWord) : high != 0 ? 3 - TrailingZeroDigits(highWord) : 0;
  out += 1 + used;
  *out++ = '#';
  return out;
}

// Fixed layout from 0.01 to 999999; the digits of 999999.5 start where those of 853686.6787 do
// but lie above.
[[gnu::always_inline]] inline bool InFixedRange(const Significant& t) {
  if (t.firstExponent < -2 || t.firstExponent > 5) return false;
  if (t.firstExponent < 5) return true;
  return t.count <= 6 || t.significand / kTens64[static_cast<std::size_t>(t.count - 6)] != 999999;
}

// The digits of n as GW-BASIC's reader accumulates them: exact below 2^56; the digit that takes
// them past it is added and the sum rounded to 56 bits (up to 2^57 an odd sum by one, to the
// even half), and each digit after that multiplies by ten and adds, each step rounded.
u128 AccumulatedPastOnce(std::uint64_t n);
[[gnu::always_inline]] inline u128 AccumulatedDigits(std::uint64_t n) {
  if (n < kExactDigits) return n;
  if (n < 2 * kExactDigits) return n % 2 == 0 ? n : (n >> 1) % 2 == 0 ? n - 1 : n + 1;
  if (n < 10 * kExactDigits) return RoundedTo56Bits(n);
  return AccumulatedPastOnce(n);
}

// 10^k in GW-BASIC's table, rounded to 56 bits: mantissa * 2^exponent.
struct TablePower {
  std::uint64_t mantissa;
  int exponent;
};
inline constexpr int kLargestTablePower = 38;
inline constexpr std::array<TablePower, kLargestTablePower + 1> kTablePowers = [] {
  std::array<TablePower, kLargestTablePower + 1> powers{};
  u128 five = 1;
  for (int k = 0; k <= kLargestTablePower; ++k) {
    const int length = BitLength(five);
    const int shift = length > 56 ? length - 56 : 0;
    const u128 rounded = RoundedTo56Bits(five) >> shift;
    powers[static_cast<std::size_t>(k)] = {static_cast<std::uint64_t>(rounded), k + shift};
    five *= 5;
  }
  return powers;
}();

// Whether the accumulated digits times or divided by 10^power from the table (|power| at most
// kLargestTablePower), rounded once to 56 bits, to nearest, ties to even, give the double v.
bool ScaledDigitsReadBack(u128 digits, long power, const StoredValue& v);

}  // namespace klv::gwbasic_digits
