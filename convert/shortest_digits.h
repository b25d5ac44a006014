#pragma once
// The fewest digits of a single or double constant in a few products: the read-back interval
// scaled by a power of ten taken from a table indexed by the exponent byte, and the digits that
// can be dropped read off the interval's width.
//
// The usual range is inline: the numbers writer asks for nearly every constant, and a call's
// saved registers cost as much as a tenth of the answer.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "convert/decimal_digits.h"

namespace klv {

// As Trimmed(ReadBackInterval(v).ShortestDecimal()) for a non-zero stored value; false where
// the table does not reach (values of 10^10 and up for a single, 10^18 and up or below 10^-38
// for a double) or the interval is too narrow to read its digits off; the interval answers
// those.
bool ShortestSignificant(const StoredValue& v, Significant& shortest);

// The same, and the bounds its digits were read off where the usual products made them (count
// 0 otherwise): a stand-in for ReadBackInterval(v).Scaled() at the scale given, fine enough
// for telling whether the digits read back.
inline bool ShortestSignificant(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds& bounds);

namespace shortest_detail {

using u128 = unsigned __int128;

// The usual range, a single from 10^-18 to 10^10 and a double from 10^-10 to 10^19: there
// value * 10^n, 4m * 5^n / 2^shift, is the high word of one 64 x 64-bit product, m moved to
// the top of its word times 5^n * 2^(64 + right - shift - spare), shifted right by `right`
// (0 but for a single below about 10^-4 and a double below 10^-8), spare = 62 - precision;
// the ends likewise, from the neighbouring multiples of 2^spare. Which ends were cut needs no
// product: 5^n is odd, and 4m - 2, 4m - 1 and 4m + 2 hold one, no and one factor 2.
struct UsualScale {
  std::uint64_t five = 0;
  std::uint64_t valueTen = 0;  // 10^digits: a value from it has one digit more
  std::uint64_t wideTen = 0;   // 10^wide: an interval that wide has one digit more
  std::int8_t shift = 0;
  std::uint8_t right = 0;
  std::uint8_t digits = 0;
  std::uint8_t wide = 0;
  std::int8_t scale = 0;  // -n
  bool usual = false;
};
extern const std::array<UsualScale, 256> kSingleUsualScales;
extern const std::array<UsualScale, 256> kDoubleUsualScales;

// floor(x / 10^j) for a single's scaled values, below 10^11: x * ceil(2^64 / 10^j) / 2^64 is
// above x / 10^j by less than x * 10^j / 2^64 / 10^j, which for j up to 8 does not reach the
// next integer.
inline constexpr std::array<std::uint64_t, 9> kSingleTenths = [] {
  std::array<std::uint64_t, 9> table{};
  for (std::size_t j = 1; j < table.size(); ++j) {
    table[j] = static_cast<std::uint64_t>(((u128{1} << 64) + kTens64[j] - 1) / kTens64[j]);
  }
  return table;
}();
static_assert([] {
  for (std::size_t j = 1; j < kSingleTenths.size(); ++j) {
    if ((u128{kSingleTenths[j]} * kTens64[j] - (u128{1} << 64)) * kTens64[11] >= (u128{1} << 64)) return false;
  }
  return true;
}());

template <int Precision>
[[gnu::always_inline]] inline std::uint64_t DividedByTenFor(std::uint64_t x, int j) {
  if constexpr (Precision == 24) {
    return static_cast<std::uint64_t>((u128{x} * kSingleTenths[static_cast<std::size_t>(j)]) >> 64);
  } else {
    return DividedByTenTo(x, j);
  }
}

// n is a multiple of 10^k exactly when n times the inverse of 5^k modulo the word, turned
// right by k bits, is at most the word's largest / 10^k, and that is then n / 10^k (Granlund
// and Montgomery, 1994).
template <class Word>
constexpr Word InverseOfFiveTo(int k) {
  Word five = 1;
  for (int i = 0; i < k; ++i) five *= 5;
  Word inverse = five;  // right in its last 3 bits; each step doubles them
  for (int i = 0; i < 6; ++i) inverse *= 2 - five * inverse;
  return inverse;
}

template <class Word>
constexpr Word LargestOverTenTo(int k) {
  Word limit = static_cast<Word>(~Word{0});
  for (int i = 0; i < k; ++i) limit /= 10;
  return limit;
}

// n (not 0) without its trailing decimal zeros; how many there were.
template <class Word>
[[gnu::always_inline]] inline int StripZeros(Word& n) {
  int zeros = 0;
  const auto strip = [&](auto k) {
    const Word turned = std::rotr(static_cast<Word>(n * InverseOfFiveTo<Word>(k.value)), k.value);
    if (turned <= LargestOverTenTo<Word>(k.value)) {
      n = turned;
      zeros += k.value;
    }
  };
  if constexpr (sizeof(Word) == 8) strip(std::integral_constant<int, 16>{});
  strip(std::integral_constant<int, 8>{});
  strip(std::integral_constant<int, 4>{});
  strip(std::integral_constant<int, 2>{});
  strip(std::integral_constant<int, 1>{});
  return zeros;
}

// Where the interval holds no multiple of 10^wide: of the two multiples of 10^(wide - 1)
// around the value, tenths * finer and the next, the nearer, else the other, where it reads
// back (lowIn, highIn: whether the ends themselves do). Neither ends in 0, which would have
// been a multiple of 10^wide.
enum class FinerPick : std::uint8_t { kNone, kDown, kUp };
[[gnu::always_inline]] inline FinerPick PickFiner(std::uint64_t tenths, std::uint64_t finer, std::uint64_t value,
                                                  std::uint64_t low, std::uint64_t high, std::uint64_t lowIn,
                                                  std::uint64_t highIn, bool valueExact) {
  const std::uint64_t down = tenths * finer;
  const std::uint64_t rest = value - down;
  const std::uint64_t half = finer / 2;
  const bool downNearer = rest < half || (rest == half && valueExact && tenths % 2 == 0);
  const bool finerDownIn = down + lowIn > low;
  const bool finerUpIn = down + finer - highIn < high;
  if (!finerDownIn && !finerUpIn) return FinerPick::kNone;
  return finerUpIn && (!downNearer || !finerDownIn) ? FinerPick::kUp : FinerPick::kDown;
}

template <int Precision, bool kWithBounds>
[[gnu::always_inline]] inline bool UsualShortest(const StoredValue& v, const UsualScale& s, Significant& shortest,
                                                  ReadBackInterval::Bounds* bounds) {
  constexpr int spare = 62 - Precision;
  const std::uint64_t m = v.mantissa;
  const bool bottom = m == std::uint64_t{1} << (Precision - 1);
  const std::uint64_t top = m << (64 - Precision);
  const auto scaled = [&s](std::uint64_t x) { return static_cast<std::uint64_t>((u128{x} * s.five) >> 64) >> s.right; };
  const std::uint64_t value = scaled(top);
  const std::uint64_t low = scaled(top - ((bottom ? std::uint64_t{1} : 2) << spare));
  const std::uint64_t high = scaled(top + (std::uint64_t{2} << spare));
  const bool even = (m & 1) == 0;
  const bool lowExact = s.shift + (bottom ? 1 : 0) <= 1;
  const bool highExact = s.shift <= 1;
  const bool valueExact = __builtin_ctzll(m) + 2 >= s.shift;  // m is not 0
  const int count = s.digits + (value >= s.valueTen ? 1 : 0);
  const int wide = s.wide + (high - low >= s.wideTen ? 1 : 0);
  if constexpr (kWithBounds) *bounds = {low, value, high, s.scale, count, lowExact, valueExact, highExact, even};
  // Whether the ends' integer parts themselves read back: a multiple c at or below the value
  // reads back when c + lowIn > low, one above it when c - highIn < high.
  const std::uint64_t lowIn = lowExact & even;
  const std::uint64_t highIn = !highExact | even;
  // The interval is below 10^wide wide and holds at most one multiple of it: the one at or
  // below the value, or the one above.
  const std::uint64_t finer = kTens64[static_cast<std::size_t>(wide - 1)];
  const std::uint64_t power = finer * 10;
  const std::uint64_t tenths = DividedByTenFor<Precision>(value, wide - 1);
  const std::uint64_t prefix = tenths / 10;
  const std::uint64_t under = prefix * power;
  const bool downIn = under + lowIn > low;
  if (!downIn && under + power - highIn >= high) [[unlikely]] {
    const FinerPick pick = PickFiner(tenths, finer, value, low, high, lowIn, highIn, valueExact);
    if (pick == FinerPick::kNone) return false;
    shortest = {tenths + (pick == FinerPick::kUp ? 1 : 0), count - wide + 1, count - 1 + s.scale};
    return true;
  }
  std::uint64_t digits = prefix + (downIn ? 0 : 1);
  using Word = std::conditional_t<Precision == 24, std::uint32_t, std::uint64_t>;  // a single's below 10^9 + 1
  auto word = static_cast<Word>(digits);
  if (word % 10 == 0) [[unlikely]] {
    // The digits end in zeros; the prefix may have carried to 10^(count - wide).
    const int carry = digits == kTens64[static_cast<std::size_t>(count - wide)] ? 1 : 0;
    const int zeros = StripZeros(word);
    shortest = {word, count - wide + carry - zeros, count - 1 + carry + s.scale};
    return true;
  }
  shortest = {digits, count - wide, count - 1 + s.scale};
  return true;
}

// The rest, out of the usual case's way (bounds may be null).
bool WiderShortest(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds);

template <int Precision, bool kWithBounds>
[[gnu::always_inline]] inline bool ShortestOf(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  const auto byte = static_cast<std::size_t>((v.exponent + 129 + (Precision - 1)) & 0xFF);
  const UsualScale& u = (Precision == 24 ? kSingleUsualScales : kDoubleUsualScales)[byte];
  if (u.usual) [[likely]] return UsualShortest<Precision, kWithBounds>(v, u, shortest, bounds);
  return WiderShortest(v, shortest, bounds);
}

}  // namespace shortest_detail

[[gnu::always_inline]] inline bool ShortestSignificant(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds& bounds) {
  if (v.precision == 24) return shortest_detail::ShortestOf<24, true>(v, shortest, &bounds);
  return shortest_detail::ShortestOf<56, true>(v, shortest, &bounds);
}

}  // namespace klv
