#include "convert/shortest_digits.h"

#include "convert/single_texts.h"

#include <array>
#include <bit>
#include <cstddef>

namespace klv {

namespace {

using shortest_detail::u128;
using shortest_detail::UsualScale;

// How the interval of the values with one exponent byte is scaled: value * 10^n, which is
// 4 * mantissa * 5^n / 2^shift in units of a quarter of the last mantissa bit. A single goes
// to 10 or 11 digits, a double to 18 or 19 (19 where they fit): more than their fewest digits
// need, and below 2^64.
struct Scale {
  u128 five = 0;  // 5^n
  int n = 0;
  int shift = 0;
  enum Kind : std::uint8_t { kNone, kNarrow, kWide, kWhole } kind = kNone;  // 5^n below 2^64, below 2^128, a left shift
};

// Whether the whole binade of the double exponent, 2^(56 + exponent) and below, scaled by 10^n
// stays below 2^64: 5^n below 2^(8 - exponent - n).
constexpr bool BinadeFitsAt(int exponent, int n) {
  if (n < 0 || n > 55) return false;
  const int bound = 8 - exponent - n;
  if (bound < 0) return false;
  if (bound >= 128) return true;
  u128 five = 1;
  for (int i = 0; i < n; ++i) five *= 5;
  return five < (u128{1} << bound);
}

template <int Precision>
constexpr std::array<Scale, 256> MakeScales() {
  std::array<Scale, 256> scales{};
  for (int byte = 1; byte < 256; ++byte) {
    const int exponent = byte - 129 - (Precision - 1);
    // floor(log10(2^(Precision - 1 + exponent))), the first digit's place of the binade's bottom.
    const int first = ((Precision - 1 + exponent) * 78913) >> 18;
    int n = (Precision == 24 ? 9 : 17) - first;
    // A double takes a 19th digit wherever its binade still fits: its interval is then 20 units
    // wide or more, which its fewest digits can be read off.
    if (Precision == 56 && BinadeFitsAt(exponent, n + 1)) ++n;
    const int shift = 2 - exponent - n;
    Scale& s = scales[static_cast<std::size_t>(byte)];
    s.n = n;
    s.shift = shift;
    if (n < 0 || n > 55) continue;  // 5^55 is the last power of five below 2^128
    u128 five = 1;
    for (int i = 0; i < n; ++i) five *= 5;
    s.five = five;
    if (shift >= 0 && shift < 128) {
      s.kind = n <= 27 ? Scale::kNarrow : Scale::kWide;  // 5^27 is the last below 2^64
    } else if (shift < 0 && shift > -64 && n <= 27) {
      s.kind = Scale::kWhole;
    }
  }
  return scales;
}

constexpr std::array<Scale, 256> kSingleScales = MakeScales<24>();
constexpr std::array<Scale, 256> kDoubleScales = MakeScales<56>();

struct Cut {
  std::uint64_t floor;
  bool exact;
};

[[gnu::always_inline]] inline Cut ShiftedDown(u128 p, int shift) {
  if (shift == 0) return {static_cast<std::uint64_t>(p), true};
  return {static_cast<std::uint64_t>(p >> shift), (p << (128 - shift)) == 0};
}

// p / 2^shift for a product of up to 192 bits, its integer part known to be below 2^64.
Cut ShiftedDown(u128 low, std::uint64_t top, int shift) {
  if (shift == 0) return {static_cast<std::uint64_t>(low), true};
  if (shift < 64) {
    const auto mid = static_cast<std::uint64_t>(low >> 64);
    const auto bottom = static_cast<std::uint64_t>(low);
    return {(bottom >> shift) | (mid << (64 - shift)), (bottom << (64 - shift)) == 0};
  }
  const u128 upper = (u128{top} << 64) | static_cast<std::uint64_t>(low >> 64);
  const int rest = shift - 64;
  const bool exact = static_cast<std::uint64_t>(low) == 0 && (rest == 0 || (upper << (128 - rest)) == 0);
  return {static_cast<std::uint64_t>(rest == 0 ? upper : upper >> rest), exact};
}

struct Wide {
  u128 low;
  std::uint64_t top;
};
Wide Product(std::uint64_t x, u128 f) {
  const u128 low = u128{x} * static_cast<std::uint64_t>(f);
  const u128 high = u128{x} * static_cast<std::uint64_t>(f >> 64) + static_cast<std::uint64_t>(low >> 64);
  return {(high << 64) | static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high >> 64)};
}

// The value and the midpoints to its neighbours scaled by 10^n: their integer parts and whether
// nothing was cut (scale and count left to the caller).
[[gnu::always_inline]] inline bool Scaled(const StoredValue& v, const Scale& s, ReadBackInterval::Bounds& out) {
  const std::uint64_t m4 = v.mantissa * 4;
  const std::uint64_t below = v.mantissa == (std::uint64_t{1} << (v.precision - 1)) ? 1 : 2;
  Cut low{};
  Cut middle{};
  Cut high{};
  switch (s.kind) {
    case Scale::kNarrow: {
      const auto five = static_cast<std::uint64_t>(s.five);
      const u128 value = u128{m4} * five;
      low = ShiftedDown(value - u128{below * five}, s.shift);
      middle = ShiftedDown(value, s.shift);
      high = ShiftedDown(value + u128{2 * five}, s.shift);
      break;
    }
    case Scale::kWide: {
      const Wide l = Product(m4 - below, s.five);
      const Wide m = Product(m4, s.five);
      const Wide h = Product(m4 + 2, s.five);
      low = ShiftedDown(l.low, l.top, s.shift);
      middle = ShiftedDown(m.low, m.top, s.shift);
      high = ShiftedDown(h.low, h.top, s.shift);
      break;
    }
    case Scale::kWhole: {
      const auto five = static_cast<std::uint64_t>(s.five);
      low = {(m4 - below) * five << -s.shift, true};
      middle = {m4 * five << -s.shift, true};
      high = {(m4 + 2) * five << -s.shift, true};
      break;
    }
    case Scale::kNone:
      return false;
  }
  out = {low.floor, middle.floor, high.floor, -s.n, 0, low.exact, middle.exact, high.exact, (v.mantissa & 1) == 0};
  return true;
}

}  // namespace

namespace {

// The significand without its trailing zeros, its digit count and its first digit's place.
[[gnu::always_inline]] inline Significant TrimmedDigits(std::uint64_t digits, long exponent) {
  // A typed value's digits end in many zeros: take them off eight, four, two and one at a time.
  if (digits % 10 == 0) [[unlikely]] {
    for (const int step : {8, 8, 4, 2, 1}) {
      const std::uint64_t power = kTens64[static_cast<std::size_t>(step)];
      if (digits % power == 0) {
        digits /= power;
        exponent += step;
      }
    }
  }
  const int count = DecimalDigitCount(digits);
  return {digits, count, count - 1 + exponent};
}

constexpr int DigitCount(u128 x) {
  int count = 1;
  for (; x >= 10; x /= 10) ++count;
  return count;
}

// x / 2^shift rounded down or up, shift of either sign.
constexpr u128 ShiftedFloor(u128 x, int shift) { return shift >= 0 ? x >> shift : x << -shift; }
constexpr u128 ShiftedCeiling(u128 x, int shift) {
  return shift > 0 ? (x + (u128{1} << shift) - 1) >> shift : ShiftedFloor(x, shift);
}

// The usual scales from the narrow and whole ones, with the digit counts of the exponent's
// values and interval widths, each one of two.
template <int Precision>
constexpr std::array<UsualScale, 256> MakeUsualScales(const std::array<Scale, 256>& scales) {
  constexpr int spare = 62 - Precision;  // 4m << spare fills the word
  std::array<UsualScale, 256> usual{};
  for (std::size_t byte = 1; byte < 256; ++byte) {
    const Scale& s = scales[byte];
    if (s.kind != Scale::kNarrow && s.kind != Scale::kWhole) continue;
    UsualScale& u = usual[byte];
    const int right = spare + s.shift > 64 ? spare + s.shift - 64 : 0;
    const u128 five = s.five << (64 + right - spare - s.shift);
    u.five = static_cast<std::uint64_t>(five);
    u.shift = static_cast<std::int8_t>(s.shift);
    u.right = static_cast<std::uint8_t>(right);
    u.scale = static_cast<std::int8_t>(-s.n);
    // The least and the greatest value and interval width of the exponent.
    const u128 least = ShiftedFloor((u128{4} << (Precision - 1)) * s.five, s.shift);
    const u128 most = ShiftedFloor(((u128{4} << Precision) - 2) * s.five, s.shift);
    const u128 narrowest = ShiftedFloor(3 * s.five, s.shift);
    const u128 widest = ShiftedCeiling(4 * s.five, s.shift);
    u.digits = static_cast<std::uint8_t>(DigitCount(least));
    u.wide = static_cast<std::uint8_t>(DigitCount(narrowest));
    u.valueTen = kTens64[u.digits];
    u.wideTen = kTens64[u.wide];
    // Where any of this would not hold, the exponent is left to the general scaling.
    const bool fits = (five >> 64) == 0 && (most >> 64) == 0 && DigitCount(most) <= u.digits + 1 &&
                      DigitCount(widest) <= u.wide + 1 && narrowest >= 10 &&
                      DigitCount(widest) <= (Precision == 24 ? 9 : 17) && u.digits >= (Precision == 24 ? 10 : 18) &&
                      DigitCount(most) <= (Precision == 24 ? 11 : 20);
    u.usual = fits;
  }
  return usual;
}

// Every narrow and whole scale is a usual one.
constexpr bool EveryScaleUsual(const std::array<Scale, 256>& scales, const std::array<UsualScale, 256>& usual) {
  for (std::size_t byte = 1; byte < 256; ++byte) {
    const bool tabled = scales[byte].kind == Scale::kNarrow || scales[byte].kind == Scale::kWhole;
    if (tabled != usual[byte].usual) return false;
  }
  return true;
}

template <bool kWithBounds>
bool Wider(const StoredValue& v, const Scale& s, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  if constexpr (kWithBounds) bounds->count = 0;
  // Below, the products of 5^n above 2^64 and whole numbers; a double's interval narrower than
  // 10 units again scaled by one more digit.
  Scale finer = s;
  if (s.kind == Scale::kNarrow) {
    finer = {s.five * 5, s.n + 1, s.shift - 1, Scale::kWide};
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    ReadBackInterval::Bounds b;
    if (!Scaled(v, finer, b)) return false;
    if (b.high - b.low < 10) {
      if (finer.kind != Scale::kWide || finer.n >= 55 || finer.shift == 0) return false;
      finer.five *= 5;
      ++finer.n;
      --finer.shift;
      continue;
    }
    // The interval holds at most high - low + 1 integers, so at most one multiple of any power
    // of ten above high - low: if the first such power's does not read back, the one below it
    // is the most that can be dropped, or the interval is too narrow to tell here.
    const int count = DecimalDigitCount(b.value);
    const int wide = DecimalDigitCount(b.high - b.low);
    if (wide > count - 1) return false;
    int dropped = wide;
    std::uint64_t digits = ReadBackCandidate(wide, b);
    if (digits == 0) {
      dropped = wide - 1;
      digits = ReadBackCandidate(dropped, b);
      if (digits == 0) return false;
    }
    if constexpr (kWithBounds) {
      b.count = count;
      *bounds = b;
    }
    shortest = TrimmedDigits(digits, static_cast<long>(dropped) - finer.n);
    return true;
  }
  return false;
}

}  // namespace

namespace shortest_detail {

constexpr std::array<UsualScale, 256> kSingleUsualScales = MakeUsualScales<24>(kSingleScales);
constexpr std::array<UsualScale, 256> kDoubleUsualScales = MakeUsualScales<56>(kDoubleScales);
static_assert(EveryScaleUsual(kSingleScales, kSingleUsualScales));
static_assert(EveryScaleUsual(kDoubleScales, kDoubleUsualScales));
static_assert(single_texts::UsualScalesFit(kSingleUsualScales));

bool WiderShortest(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  const int byte = (v.exponent + 129 + (v.precision - 1)) & 0xFF;
  const Scale& s = (v.precision == 24 ? kSingleScales : kDoubleScales)[static_cast<std::size_t>(byte)];
  if (bounds == nullptr) return Wider<false>(v, s, shortest, nullptr);
  return Wider<true>(v, s, shortest, bounds);
}

}  // namespace shortest_detail

bool ShortestSignificant(const StoredValue& v, Significant& shortest) {
  if (v.precision == 24) return shortest_detail::ShortestOf<24, false>(v, shortest, nullptr);
  return shortest_detail::ShortestOf<56, false>(v, shortest, nullptr);
}

}  // namespace klv
