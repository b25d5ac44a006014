#include "convert/shortest_digits.h"

#include <array>
#include <bit>
#include <cstddef>

namespace klv {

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

// The usual range: a single from 10^-18 to 10^10, a double from 10^-10 to 10^19 (the narrow
// and whole scales above). There value * 10^n, 4m * 5^n / 2^shift, is the high word of one
// 64 x 64-bit product, m moved to the top of its word times 5^n * 2^(64 - shift - spare +
// right), shifted right by `right` (0 but for the smallest doubles and singles): the ends
// likewise from the two neighbouring multiples of 2^spare. What the cut ends were needs no
// product: 5^n is odd, and 4m - 2, 4m - 1 and 4m + 2 hold one, none and one factor 2.
struct UsualScale {
  std::uint64_t five = 0;
  std::uint64_t valueTen = 0;  // 10^digits: a value from it has one digit more
  std::uint64_t wideTen = 0;   // 10^wide: an interval that wide has one digit more
  std::int8_t shift = 0;       // as in Scale, for which ends are exact
  std::uint8_t right = 0;
  std::uint8_t digits = 0;
  std::uint8_t wide = 0;
  std::int8_t scale = 0;  // -n
  bool usual = false;
};

constexpr int BitLength(u128 x) {
  int bits = 0;
  for (; x != 0; x >>= 1) ++bits;
  return bits;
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
                      DigitCount(widest) <= (Precision == 24 ? 9 : 17) && u.digits >= (Precision == 24 ? 10 : 18);
    u.usual = fits;
  }
  return usual;
}

constexpr std::array<UsualScale, 256> kSingleUsual = MakeUsualScales<24>(kSingleScales);
constexpr std::array<UsualScale, 256> kDoubleUsual = MakeUsualScales<56>(kDoubleScales);

// Every narrow and whole scale is a usual one.
template <int Precision>
constexpr bool EveryScaleUsual(const std::array<Scale, 256>& scales, const std::array<UsualScale, 256>& usual) {
  for (std::size_t byte = 1; byte < 256; ++byte) {
    const bool tabled = scales[byte].kind == Scale::kNarrow || scales[byte].kind == Scale::kWhole;
    if (tabled != usual[byte].usual) return false;
  }
  return true;
}
static_assert(EveryScaleUsual<24>(kSingleScales, kSingleUsual));
static_assert(EveryScaleUsual<56>(kDoubleScales, kDoubleUsual));

// n without its trailing decimal zeros (n not 0), and how many there were: n is a multiple of
// 10^k exactly when n times the inverse of 5^k modulo the word, turned right by k bits, is at
// most the word's largest / 10^k, and that is then n / 10^k (Granlund and Montgomery, 1994).
template <class Word>
constexpr Word InverseOfFiveTo(int k) {
  Word five = 1;
  for (int i = 0; i < k; ++i) five *= 5;
  Word inverse = five;  // right to 3 bits; each step doubles them
  for (int i = 0; i < 6; ++i) inverse *= 2 - five * inverse;
  return inverse;
}

template <class Word>
[[gnu::always_inline]] inline int StripZeros(Word& n) {
  int zeros = 0;
  const auto strip = [&](int k) {
    const Word turned = std::rotr(static_cast<Word>(n * InverseOfFiveTo<Word>(k)), k);
    Word limit = static_cast<Word>(~Word{0});
    for (int i = 0; i < k; ++i) limit /= 10;
    if (turned <= limit) {
      n = turned;
      zeros += k;
    }
  };
  if constexpr (sizeof(Word) == 8) strip(16);
  strip(8);
  strip(4);
  strip(2);
  strip(1);
  return zeros;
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
  const bool lowExact = s.shift <= (bottom ? 0 : 1);
  const bool highExact = s.shift <= 1;
  const bool valueExact = __builtin_ctzll(m) + 2 >= s.shift;
  const int count = s.digits + (value >= s.valueTen ? 1 : 0);
  const int wide = s.wide + (high - low >= s.wideTen ? 1 : 0);
  if constexpr (kWithBounds) *bounds = {low, value, high, s.scale, count, lowExact, valueExact, highExact, even};
  // Whether the ends' integer parts themselves read back: c reads back when c + lowIn > low
  // and c - highIn < high.
  const std::uint64_t lowIn = lowExact && even ? 1 : 0;
  const std::uint64_t highIn = !highExact || even ? 1 : 0;
  // The interval is below 10^wide wide and holds at most one multiple of it: the one at or
  // below the value, which lies below high, or the one above, which lies above low.
  const std::uint64_t power = kTens64[static_cast<std::size_t>(wide)];
  const std::uint64_t prefix = DividedByTenTo(value, wide);
  std::uint64_t digits = prefix;
  if (prefix * power + lowIn <= low) {
    digits = prefix + 1;
    if (digits * power - highIn >= high) {
      // None: of the two multiples of 10^(wide - 1) around the value the nearer, else the
      // other. A last digit 0 would have been a multiple of 10^wide.
      const std::uint64_t finer = kTens64[static_cast<std::size_t>(wide - 1)];
      const std::uint64_t below = DividedByTenTo(value, wide - 1);
      const std::uint64_t rest = value - below * finer;
      const std::uint64_t half = finer / 2;
      const bool belowNearer = rest < half || (rest == half && valueExact && below % 2 == 0);
      const auto inside = [&](std::uint64_t c) { return c + lowIn > low && c - highIn < high; };
      const std::uint64_t first = belowNearer ? below : below + 1;
      const std::uint64_t second = belowNearer ? below + 1 : below;
      if (inside(first * finer)) {
        digits = first;
      } else if (inside(second * finer)) {
        digits = second;
      } else {
        return false;
      }
      shortest = {digits, count - wide + 1, count - 1 + s.scale};
      return true;
    }
  }
  if (digits % 10 == 0) [[unlikely]] {
    const int full = DecimalDigitCount(digits);
    int zeros = 0;
    if constexpr (Precision == 24) {
      auto narrow = static_cast<std::uint32_t>(digits);
      zeros = StripZeros(narrow);
      digits = narrow;
    } else {
      zeros = StripZeros(digits);
    }
    shortest = {digits, full - zeros, full - 1 + wide + s.scale};
    return true;
  }
  shortest = {digits, count - wide, count - 1 + s.scale};
  return true;
}

template <int Precision, bool kWithBounds>
[[gnu::always_inline]] inline bool ShortestOf(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  const auto byte = static_cast<std::size_t>((v.exponent + 129 + (Precision - 1)) & 0xFF);
  const UsualScale& u = (Precision == 24 ? kSingleUsual : kDoubleUsual)[byte];
  if (u.usual) [[likely]] return UsualShortest<Precision, kWithBounds>(v, u, shortest, bounds);
  return WiderShortest<kWithBounds>(v, (Precision == 24 ? kSingleScales : kDoubleScales)[byte], shortest, bounds);
}

template <bool kWithBounds>
[[gnu::always_inline]] inline bool Shortest(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds* bounds) {
  if (v.precision == 24) return ShortestOf<24, kWithBounds>(v, shortest, bounds);
  return ShortestOf<56, kWithBounds>(v, shortest, bounds);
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
  return Shortest<true>(v, shortest, &bounds);
}

}  // namespace klv
