#include "convert/decimal_digits.h"

#include <algorithm>

namespace klv {

namespace {

using u128 = unsigned __int128;

constexpr std::array<u128, 39> kTens128 = [] {
  std::array<u128, 39> powers{};
  u128 p = 1;
  for (u128& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// 10^0 to 10^64 in four 64-bit limbs, least significant first: enough to scale the smallest
// stored value (2^-128) up to 20 digits.
constexpr int kLargestWideTen = 64;
using Wide = std::array<std::uint64_t, 4>;
constexpr std::array<Wide, kLargestWideTen + 1> kWideTens = [] {
  std::array<Wide, kLargestWideTen + 1> powers{};
  Wide p{1, 0, 0, 0};
  for (Wide& power : powers) {
    power = p;
    u128 carry = 0;
    for (std::uint64_t& limb : p) {
      const u128 t = u128{limb} * 10 + carry;
      limb = static_cast<std::uint64_t>(t);
      carry = t >> 64;
    }
  }
  return powers;
}();

int BitLength(std::uint64_t x) { return x != 0 ? 64 - __builtin_clzll(x) : 0; }

// floor(b * log10(2)), exact for |b| < 1650.
int FloorLog10OfPowerOfTwo(int b) { return (b * 78913) >> 18; }

struct Quotient {
  u128 floor = 0;
  bool exact = true;  // nothing was dropped
};

// floor(x * 2^e / 10^k). The caller keeps the quotient below 2^128, x * 2^e below 2^128 when e
// is not negative, and e >= -191, k >= -64.
[[gnu::always_inline]] inline Quotient ScaledQuotient(std::uint64_t x, int e, int k) {
  if (e >= 0) {
    const u128 whole = u128{x} << e;
    if (k <= 0) return {whole * kTens128[static_cast<std::size_t>(-k)], true};
    if (k >= static_cast<int>(kTens128.size())) return {0, whole == 0};
    const u128 power = kTens128[static_cast<std::size_t>(k)];
    return {whole / power, whole % power == 0};
  }
  const int shift = -e;
  if (k > 0) {
    if (shift >= 64 || k >= static_cast<int>(kTens64.size())) return {0, x == 0};
    const std::uint64_t whole = x >> shift;
    const std::uint64_t power = kTens64[static_cast<std::size_t>(k)];
    return {whole / power, (x & ((std::uint64_t{1} << shift) - 1)) == 0 && whole % power == 0};
  }
  if (-k < static_cast<int>(kTens64.size()) && shift < 128) {
    const u128 product = u128{x} * kTens64[static_cast<std::size_t>(-k)];
    return {product >> shift, (product & ((u128{1} << shift) - 1)) == 0};
  }
  const Wide& power = kWideTens[static_cast<std::size_t>(-k)];
  if (power[2] == 0 && shift >= 64 && shift < 192) {
    // Three limbs: x * 10^-k below 2^192, and the quotient is the bits from the shift up.
    const u128 low = u128{x} * power[0];
    const u128 high = u128{x} * power[1] + static_cast<std::uint64_t>(low >> 64);
    const u128 upper = high >> (shift - 64);
    const bool exact = static_cast<std::uint64_t>(low) == 0 && (high & ((u128{1} << (shift - 64)) - 1)) == 0;
    return {upper, exact};
  }
  // x * 10^-k in five limbs, then the bits from the shift up.
  std::array<std::uint64_t, 5> product{};
  u128 carry = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const u128 t = u128{x} * power[i] + carry;
    product[i] = static_cast<std::uint64_t>(t);
    carry = t >> 64;
  }
  product[4] = static_cast<std::uint64_t>(carry);
  const auto limb = static_cast<std::size_t>(shift / 64);
  const int bit = shift % 64;
  bool exact = (product[limb] & ((std::uint64_t{1} << bit) - 1)) == 0;
  for (std::size_t i = 0; i < limb; ++i) exact = exact && product[i] == 0;
  const auto bitsFrom = [&](std::size_t i) {
    return bit == 0 ? product[i] : (product[i] >> bit) | (product[i + 1] << (64 - bit));
  };
  return {(u128{bitsFrom(limb + 1)} << 64) | bitsFrom(limb), exact};
}

// The power of ten k for which value / 10^k has 18 or 19 digits before the point, from the
// binary exponent of the leading bit.
int ScaleFor18Digits(std::uint64_t mantissa, int exponent) {
  return FloorLog10OfPowerOfTwo(BitLength(mantissa) - 1 + exponent) - 17;
}

using Bounds = ReadBackInterval::Bounds;

// The integer part of p / 2^shift (known to be below 2^64) and whether nothing was cut.
struct Shifted {
  std::uint64_t floor;
  bool exact;
};
Shifted ShiftedDown(u128 p, int shift) {
  const auto low = static_cast<std::uint64_t>(p);
  const auto high = static_cast<std::uint64_t>(p >> 64);
  if (shift == 0) return {low, true};
  if (shift < 64) return {(low >> shift) | (high << (64 - shift)), (low << (64 - shift)) == 0};
  if (shift == 64) return {high, low == 0};
  return {high >> (shift - 64), low == 0 && (high << (128 - shift)) == 0};
}

// The value and the midpoints to its neighbours divided by 10^k, in general; the caller picks k
// to keep them below 2^128. An end of 2^64 or more becomes 2^64 - 1, cut: every 64-bit number
// is below it, as below the end itself.
Bounds IntervalAt(const StoredValue& v, int k) {
  const auto saturated = [](const Quotient& q) {
    return q.floor > UINT64_MAX ? Shifted{UINT64_MAX, false} : Shifted{static_cast<std::uint64_t>(q.floor), q.exact};
  };
  // All three are multiples of 2^(exponent - 2).
  const std::uint64_t m4 = v.mantissa * 4;
  const int e = v.exponent - 2;
  const Shifted low = saturated(ScaledQuotient(m4 - (AtBinadeBottom(v) ? 1 : 2), e, k));
  const Shifted middle = saturated(ScaledQuotient(m4, e, k));
  const Shifted high = saturated(ScaledQuotient(m4 + 2, e, k));
  return {low.floor, middle.floor, high.floor, k, DecimalDigitCount(middle.floor),
          low.exact, middle.exact, high.exact, (v.mantissa & 1) == 0};
}

// 5^0 to 5^55, every power of five below 2^128. 10^n is 5^n * 2^n, so these scale a value by
// 10^n exactly in the whole of MBF's range but its last few binades (a double below 10^-38,
// scaled to 18 digits, takes 10^56).
constexpr std::array<u128, 56> kFives = [] {
  std::array<u128, 56> powers{};
  u128 p = 1;
  for (u128& power : powers) {
    power = p;
    p *= 5;
  }
  return powers;
}();
constexpr int kLargestShortFive = 27;  // 5^27 is the last below 2^64
static_assert(kFives[kLargestShortFive] >> 64 == 0 && kFives[kLargestShortFive + 1] >> 64 != 0);
static_assert(kFives[55] > kFives[54] && (kFives[55] * 5) / 5 != kFives[55]);

// A product of up to 192 bits, least significant limb first.
struct Product192 {
  std::uint64_t limb[3];
};

Product192 Multiplied(std::uint64_t x, u128 f) {
  const u128 low = u128{x} * static_cast<std::uint64_t>(f);
  const u128 high = u128{x} * static_cast<std::uint64_t>(f >> 64) + static_cast<std::uint64_t>(low >> 64);
  return {{static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high), static_cast<std::uint64_t>(high >> 64)}};
}

// p / 2^shift (shift below 128) when its integer part is below 2^64, and whether nothing was cut.
bool ShiftedDown(const Product192& p, int shift, Shifted& out) {
  const auto limb = static_cast<std::size_t>(shift / 64);
  const int bit = shift % 64;
  const std::uint64_t below = bit == 0 ? 0 : p.limb[limb] << (64 - bit);
  const bool exact = below == 0 && (limb == 0 || p.limb[0] == 0);
  const std::uint64_t next = limb + 1 < 3 ? p.limb[limb + 1] : 0;
  const std::uint64_t above = limb + 2 < 3 ? p.limb[limb + 2] : 0;
  if (above != 0 || (bit != 0 && next >> bit != 0) || (bit == 0 && next != 0)) return false;
  out = {bit == 0 ? p.limb[limb] : (p.limb[limb] >> bit) | (next << (64 - bit)), exact};
  return true;
}

// The bit lengths of 5^0 to 5^27.
constexpr std::array<int, kLargestShortFive + 1> kFiveBits = [] {
  std::array<int, kLargestShortFive + 1> bits{};
  for (std::size_t n = 0; n < bits.size(); ++n) {
    for (u128 five = kFives[n]; five != 0; five >>= 1) ++bits[n];
  }
  return bits;
}();

// The interval scaled by 10^n, 4m * 5^n / 2^shift, as the shortest digits' table scales it
// (convert/shortest_digits.h): the mantissa moved to the top of its word times 5^n *
// 2^(64 + right - spare - shift) holds each end in its high word, shifted right by `right`,
// where that factor fits a word (and then no end reaches 2^64). 5^n is odd and 4m - 2, 4m - 1
// and 4m + 2 hold one, no and one factor 2: that tells which ends are exact.
[[gnu::always_inline]] inline bool ScaledInOneWord(const StoredValue& v, int n, int shift, Bounds& b) {
  const int spare = 62 - v.precision;
  const int right = spare + shift > 64 ? spare + shift - 64 : 0;
  const int up = 64 + right - spare - shift;
  if (right > 63 || up > 63 || kFiveBits[static_cast<std::size_t>(n)] + up > 64) return false;
  const std::uint64_t five = static_cast<std::uint64_t>(kFives[static_cast<std::size_t>(n)]) << up;
  const bool bottom = AtBinadeBottom(v);
  const std::uint64_t top = v.mantissa << (64 - v.precision);
  const auto scaled = [five, right](std::uint64_t x) { return static_cast<std::uint64_t>((u128{x} * five) >> 64) >> right; };
  const std::uint64_t value = scaled(top);
  b = {scaled(top - ((bottom ? std::uint64_t{1} : 2) << spare)), value, scaled(top + (std::uint64_t{2} << spare)), -n,
       DecimalDigitCount(value), shift <= (bottom ? 0 : 1), __builtin_ctzll(v.mantissa) + 2 >= shift, shift <= 1,
       (v.mantissa & 1) == 0};
  return true;
}

// The interval scaled by 10^n (n from 0 to 55) in exact products with 5^n: the value's
// multiples of 2^(exponent - 2) times 5^n, then 2^(exponent - 2 + n) as a shift. False where
// a scaled end reaches 2^64 or the shift leaves 128 bits; IntervalAt answers those.
bool ScaledUp(const StoredValue& v, int n, Bounds& b) {
  const int shift = 2 - v.exponent - n;  // value * 10^n = 4m * 5^n / 2^shift
  if (n <= kLargestShortFive && ScaledInOneWord(v, n, shift, b)) return true;
  const std::uint64_t m4 = v.mantissa * 4;
  const std::uint64_t below = AtBinadeBottom(v) ? 1 : 2;
  Shifted low{};
  Shifted middle{};
  Shifted high{};
  if (n <= kLargestShortFive && shift >= 0 && shift < 128) {
    const auto five = static_cast<std::uint64_t>(kFives[static_cast<std::size_t>(n)]);
    const u128 value = u128{m4} * five;
    const u128 top = value + u128{2} * five;
    if (shift < 64 && (top >> 64) >> shift != 0) return false;
    low = ShiftedDown(value - u128{below} * five, shift);
    middle = ShiftedDown(value, shift);
    high = ShiftedDown(top, shift);
  } else if (shift >= 0 && shift < 128) {
    const u128 five = kFives[static_cast<std::size_t>(n)];
    if (!ShiftedDown(Multiplied(m4 + 2, five), shift, high)) return false;
    ShiftedDown(Multiplied(m4 - below, five), shift, low);
    ShiftedDown(Multiplied(m4, five), shift, middle);
  } else if (shift < 0 && shift > -64 && n <= kLargestShortFive) {
    // A whole number: the products moved up, nothing cut.
    const auto five = static_cast<std::uint64_t>(kFives[static_cast<std::size_t>(n)]);
    const u128 top = u128{m4 + 2} * five;
    if (top >> (64 + shift) != 0) return false;
    low = {static_cast<std::uint64_t>(u128{m4 - below} * five) << -shift, true};
    middle = {static_cast<std::uint64_t>(u128{m4} * five) << -shift, true};
    high = {static_cast<std::uint64_t>(top) << -shift, true};
  } else {
    return false;
  }
  b = {low.floor, middle.floor, high.floor, -n, DecimalDigitCount(middle.floor),
       low.exact, middle.exact, high.exact, (v.mantissa & 1) == 0};
  return true;
}

Bounds BoundsAt(const StoredValue& v, int k) {
  Bounds b;
  if (k <= 0 && -k < static_cast<int>(kFives.size()) && ScaledUp(v, -k, b)) return b;
  return IntervalAt(v, k);
}

// A number of digits that can surely be dropped: an open interval longer than 10^j holds a
// multiple of 10^j.
int GuaranteedDrop(const Bounds& b) {
  if (b.high - b.low < 3) return 0;
  const std::uint64_t room = b.high - b.low - 1;  // (low, high) holds (low floor + 1, high floor)
  int j = DecimalDigitCount(room) - 1;
  if (kTens64[static_cast<std::size_t>(j)] >= room) --j;
  return j;
}

// The power of ten the interval is scaled by. A double keeps 18 or 19 digits. A single, whose
// fewest digits are at most 9, keeps 10 or 11, and below 10^6 places down to 10^-8, those of
// its historical text: fewer digits keep the products in 128 bits for more of the range.
int IntervalScale(const StoredValue& v) {
  const int first = FloorLog10OfPowerOfTwo(BitLength(v.mantissa) - 1 + v.exponent);
  if (v.precision != 24) return first - 17;
  if (first >= 6) return first - 9;
  return std::min(first - 9, -8);
}

}  // namespace

bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v) {
  if (digits == 0) return false;
  if (scale < -80) return false;  // value * 10^scale is below 1
  // When value * 10^scale is 2^64 or more, digits (below 2^64) is below the interval; otherwise
  // the scaled interval stays below 2^74. 3322 / 1000 is log2(10), a little over.
  const long binary = BitLength(v.mantissa) - 1 + v.exponent;
  if (scale > 80 || binary + scale * 3322 / 1000 > 70) return false;
  return ReadBackInterval::Inside(digits, IntervalAt(v, static_cast<int>(-scale)));
}

ReadBackInterval::ReadBackInterval(const StoredValue& v) : value_(v), bounds_(BoundsAt(v, IntervalScale(v))) {}

bool ReadBackInterval::HoldsMultipleOf(long place) const {
  const long dropped = place - bounds_.scale;
  if (dropped <= 0 || dropped >= bounds_.count) return true;
  return ReadBackCandidate(static_cast<int>(dropped), bounds_) != 0;
}

Decimal ReadBackInterval::ShortestDecimal() const {
  // The most digits that can be dropped with a candidate still reading back. The candidates
  // with n digits are among those with n + 1, so once dropping j fails, dropping more fails
  // too. The interval holds at most high - low + 1 integers, so at most one multiple of a
  // power of ten above high - low: try the first such power, then the one below it.
  const Bounds& b = bounds_;
  const int top = b.count - 1;
  const int wide = b.high > b.low ? DecimalDigitCount(b.high - b.low) : 0;
  if (wide >= 2 && wide <= top) {
    const std::uint64_t coarse = ReadBackCandidate(wide, b);
    if (coarse != 0) return {coarse, wide + b.scale};
    const std::uint64_t fine = ReadBackCandidate(wide - 1, b);
    if (fine != 0) return {fine, wide - 1 + b.scale};
  }
  // Otherwise gallop up from what surely works, then halve the gap.
  int good = std::min(GuaranteedDrop(b), top);
  std::uint64_t chosen = good > 0 ? ReadBackCandidate(good, b) : 0;
  int bad = top + 1;
  for (int step = 1; good + step < bad; step *= 2) {
    const std::uint64_t candidate = ReadBackCandidate(good + step, b);
    if (candidate == 0) {
      bad = good + step;
      break;
    }
    good += step;
    chosen = candidate;
  }
  while (bad - good > 1) {
    const int middle = (good + bad) / 2;
    const std::uint64_t candidate = ReadBackCandidate(middle, b);
    if (candidate == 0) {
      bad = middle;
    } else {
      good = middle;
      chosen = candidate;
    }
  }
  if (good > 0) return {chosen, good + b.scale};
  if (b.count == 18) {
    // Even 17 digits do not read back: look at the 18th, one power of ten down.
    const Bounds finer = BoundsAt(value_, b.scale - 1);
    chosen = ReadBackCandidate(1, finer);
    if (chosen != 0) return {chosen, finer.scale + 1};
  }
  // 18 digits always read back for a 56-bit mantissa; this is the value cut short.
  return {b.value, b.scale};
}

bool ReadBackInterval::Holds(std::uint64_t digits, long scale) const {
  if (digits == 0) return false;
  const long lift = -scale - bounds_.scale;
  if (lift < 0) return ReadsBackAs(digits, scale, value_);
  // From 2^64 units up the number is above the interval, whose ends are below 2^64.
  if (lift >= static_cast<long>(kTens64.size())) return false;
  const u128 c = u128{digits} * PowerOfTen(static_cast<int>(lift));
  return c <= UINT64_MAX && ReadBackInterval::Inside(static_cast<std::uint64_t>(c), bounds_);
}

ReadBackInterval::Bounds ReadBackInterval::ScaledAt(int scale) const { return BoundsAt(value_, scale); }

Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count) {
  const int k = ScaleFor18Digits(mantissa, exponent);
  const auto digits = static_cast<std::uint64_t>(ScaledQuotient(mantissa, exponent, k).floor);
  const int dropped = DecimalDigitCount(digits) - count;
  const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
  const std::uint64_t prefix = digits / power;
  const std::uint64_t rest = digits - prefix * power;
  return {rest >= power / 2 ? prefix + 1 : prefix, static_cast<long>(dropped) + k};
}

}  // namespace klv
