// The fewest digits of a constant as the power table first gave them (convert/shortest_digits.cpp
// before its products were made cheaper), kept unchanged as the reference the sweeps hold the
// converter's digits and bounds to.
#include "tests/reference_shortest.h"

#include <array>
#include <cstddef>

namespace klv::reference_shortest {

namespace {

using u128 = unsigned __int128;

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

// The reciprocals of 5^j for dividends below 2^(64 - j): M = ceil(2^(64 - j + l) / 5^j), l the
// bit length of 5^j, gives floor(x / 5^j) = x * M / 2^(64 - j + l) for every such x (Granlund
// and Montgomery, 1994), and M stays below 2^64.
struct Reciprocal {
  std::uint64_t multiplier = 0;
  int shift = 0;
};
constexpr std::array<Reciprocal, 20> kFifthReciprocals = [] {
  std::array<Reciprocal, 20> table{};
  u128 five = 1;
  for (int j = 1; j < 20; ++j) {
    five *= 5;
    int bits = 0;
    while ((u128{1} << bits) < five) ++bits;
    const int shift = 64 - j + bits;
    const u128 power = u128{1} << shift;
    table[static_cast<std::size_t>(j)] = {static_cast<std::uint64_t>((power + five - 1) / five), shift};
  }
  return table;
}();
static_assert([] {
  for (std::size_t j = 1; j < kFifthReciprocals.size(); ++j) {
    if (kFifthReciprocals[j].shift < 64 || kFifthReciprocals[j].shift >= 128) return false;
  }
  return true;
}());

// The value and the midpoints to its neighbours scaled, their integer parts and whether nothing
// was cut.
struct Interval {
  std::uint64_t low = 0;
  std::uint64_t value = 0;
  std::uint64_t high = 0;
  bool lowExact = false;
  bool valueExact = false;
  bool highExact = false;
  bool endsIncluded = false;
};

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

[[gnu::always_inline]] inline bool Scaled(const StoredValue& v, const Scale& s, Interval& out) {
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
  out = {low.floor, middle.floor, high.floor, low.exact, middle.exact, high.exact, (v.mantissa & 1) == 0};
  return true;
}

// c (in the scaled units) lies in the interval: above a cut low end means above the end
// itself, and a cut high end lies above its integer part.
[[gnu::always_inline]] inline bool Inside(std::uint64_t c, const Interval& b) {
  const bool aboveLow = c > b.low || (c == b.low && b.lowExact && b.endsIncluded);
  const bool belowHigh = c < b.high || (c == b.high && (!b.highExact || b.endsIncluded));
  return aboveLow && belowHigh;
}

// With the last j digits of the value dropped: the candidate nearer the value, the other one
// when that does not read back, or 0 when neither does.
[[gnu::always_inline]] inline std::uint64_t CandidateInside(int j, const Interval& b) {
  const std::uint64_t prefix = DividedByTenTo(b.value, j);
  const std::uint64_t power = kTens64[static_cast<std::size_t>(j)];
  const std::uint64_t rest = b.value - prefix * power;
  const std::uint64_t half = power / 2;
  const bool belowNearer = rest < half || (rest == half && b.valueExact && prefix % 2 == 0);
  const std::uint64_t first = belowNearer ? prefix : prefix + 1;
  if (Inside(first * power, b)) return first;
  const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
  if (Inside(second * power, b)) return second;
  return 0;
}

}  // namespace

std::uint64_t DividedByTenTo(std::uint64_t x, int j) {
  // Each shift is 64 and more (l > 2j): the quotient lies in the product's high word.
  const Reciprocal& r = kFifthReciprocals[static_cast<std::size_t>(j)];
  return static_cast<std::uint64_t>((u128{x >> j} * r.multiplier) >> 64) >> (r.shift - 64);
}

namespace {

// The usual case, 5^n below 2^64 and a right shift: the three ends from one product, and
// whether an end was cut worked out only where a candidate meets it.
[[gnu::always_inline]] inline std::uint64_t NarrowShortest(const StoredValue& v, std::uint64_t five, int shift, int& dropped,
                                                           ReadBackInterval::Bounds* bounds) {
  const std::uint64_t below = v.mantissa == (std::uint64_t{1} << (v.precision - 1)) ? 1 : 2;
  const u128 valueProduct = u128{v.mantissa * 4} * five;
  const u128 lowProduct = valueProduct - u128{below * five};
  const u128 highProduct = valueProduct + u128{2 * five};
  const auto cut = [shift](u128 p) { return shift != 0 && (p << (128 - shift)) != 0; };
  const auto value = static_cast<std::uint64_t>(valueProduct >> shift);
  const auto low = static_cast<std::uint64_t>(lowProduct >> shift);
  const auto high = static_cast<std::uint64_t>(highProduct >> shift);
  if (high - low < 10) return 0;
  const bool even = (v.mantissa & 1) == 0;
  if (bounds != nullptr) {
    *bounds = {low, value, high, 0, DecimalDigitCount(value), !cut(lowProduct), !cut(valueProduct), !cut(highProduct), even};
  }
  const auto inside = [&](std::uint64_t c) {
    const bool aboveLow = c > low || (c == low && even && !cut(lowProduct));
    const bool belowHigh = c < high || (c == high && (even || cut(highProduct)));
    return aboveLow && belowHigh;
  };
  const auto candidate = [&](int j) -> std::uint64_t {
    const std::uint64_t prefix = DividedByTenTo(value, j);
    const std::uint64_t power = kTens64[static_cast<std::size_t>(j)];
    const std::uint64_t rest = value - prefix * power;
    const std::uint64_t half = power / 2;
    const bool belowNearer = rest < half || (rest == half && prefix % 2 == 0 && !cut(valueProduct));
    const std::uint64_t first = belowNearer ? prefix : prefix + 1;
    if (inside(first * power)) return first;
    const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
    return inside(second * power) ? second : 0;
  };
  // The scaled value has at least 10 digits for a single and 18 for a double.
  const int wide = DecimalDigitCount(high - low);
  if (wide > (v.precision == 24 ? 9 : 17)) return 0;
  dropped = wide;
  const std::uint64_t coarse = candidate(wide);
  if (coarse != 0) return coarse;
  dropped = wide - 1;
  return candidate(wide - 1);
}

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

}  // namespace

namespace {

template <bool kWithBounds>
bool WiderShortest(const StoredValue& v, const Scale& s, Significant& shortest, ReadBackInterval::Bounds* bounds);

template <bool kWithBounds>
[[gnu::always_inline]] inline bool Shortest(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  const int byte = v.exponent + 129 + (v.precision - 1);
  const Scale& s = (v.precision == 24 ? kSingleScales : kDoubleScales)[static_cast<std::size_t>(byte & 0xFF)];
  if (s.kind == Scale::kNarrow) [[likely]] {
    int dropped = -1;
    const auto five = static_cast<std::uint64_t>(s.five);
    std::uint64_t digits = NarrowShortest(v, five, s.shift, dropped, bounds);
    if (digits != 0) {
      if constexpr (kWithBounds) bounds->scale = -s.n;
      shortest = TrimmedDigits(digits, static_cast<long>(dropped) - s.n);
      return true;
    }
    // An interval narrower than 10 units lies low in its decade (a double's below 4 * 10^17):
    // one more digit keeps it below 2^64.
    if (dropped >= 0 || s.shift == 0) return false;
    if (s.n < 27) {
      digits = NarrowShortest(v, five * 5, s.shift - 1, dropped, bounds);
      if (digits == 0 || dropped < 0) return false;
      if constexpr (kWithBounds) bounds->scale = -s.n - 1;
      shortest = TrimmedDigits(digits, static_cast<long>(dropped) - s.n - 1);
      return true;
    }
  }
  return WiderShortest<kWithBounds>(v, s, shortest, bounds);
}

// The rest, out of the usual case's way.
template <bool kWithBounds>
[[gnu::noinline]] bool WiderShortest(const StoredValue& v, const Scale& s, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  if constexpr (kWithBounds) bounds->count = 0;
  // Below, the products of 5^n above 2^64 and whole numbers; a double's interval narrower than
  // 10 units again scaled by one more digit.
  Scale finer = s;
  if (s.kind == Scale::kNarrow) {
    finer = {s.five * 5, s.n + 1, s.shift - 1, Scale::kWide};
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    Interval b;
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
    std::uint64_t digits = CandidateInside(wide, b);
    if (digits == 0) {
      dropped = wide - 1;
      digits = CandidateInside(dropped, b);
      if (digits == 0) return false;
    }
    if constexpr (kWithBounds) {
      *bounds = {b.low, b.value, b.high, -finer.n, count, b.lowExact, b.valueExact, b.highExact, b.endsIncluded};
    }
    shortest = TrimmedDigits(digits, static_cast<long>(dropped) - finer.n);
    return true;
  }
  return false;
}

}  // namespace

bool ShortestSignificant(const StoredValue& v, Significant& shortest) { return Shortest<false>(v, shortest, nullptr); }

bool ShortestSignificant(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds& bounds) {
  bounds.count = 0;
  return Shortest<true>(v, shortest, &bounds);
}

}  // namespace klv::reference_shortest
