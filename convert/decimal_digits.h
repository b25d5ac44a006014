#pragma once
// The decimal digits of single and double precision values, found exactly in fixed-size integer
// arithmetic: the fewest digits that read back as a stored value, whether a given decimal reads
// back as it, and a value rounded half up to a number of significant digits.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/numeric_constants.h"

namespace klv {

// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> kTens64 = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

inline std::uint64_t PowerOfTen(int n) { return kTens64[static_cast<std::size_t>(n)]; }

// The number of decimal digits of value (1 for 0).
inline int DecimalDigitCount(std::uint64_t value) {
  if (value == 0) return 1;
  // 1233 / 4096 is log10(2), a little over: the estimate is the count or one less.
  const int estimate = ((64 - __builtin_clzll(value)) * 1233) >> 12;
  return estimate + (value >= kTens64[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// The last count digits of value, leading zeros included, written to the count characters
// before end; eight at a time, so that the chains of divisions run side by side.
inline void WriteDigits(std::uint64_t value, int count, char* end) {
  const auto putEight = [](std::uint32_t eight, int n, char* last) {
    for (; n >= 2; n -= 2) {
      const std::uint32_t pair = (eight % 100) * 2;
      eight /= 100;
      *--last = kDigitPairs[pair + 1];
      *--last = kDigitPairs[pair];
    }
    if (n == 1) *--last = static_cast<char>('0' + eight % 10);
  };
  while (count > 8) {
    putEight(static_cast<std::uint32_t>(value % 100000000), 8, end);
    value /= 100000000;
    end -= 8;
    count -= 8;
  }
  putEight(static_cast<std::uint32_t>(value), count, end);
}

// A finite binary value mantissa * 2^exponent, as stored: 24 mantissa bits for a single, 56 for a
// double (hidden bit included).
struct StoredValue {
  bool negative = false;
  bool zero = true;
  std::uint64_t mantissa = 0;
  int exponent = 0;
  int precision = 0;
};

// A decimal significand * 10^exponent.
struct Decimal {
  std::uint64_t significand = 0;
  long exponent = 0;
};

// Significant digits without trailing zeros: significand has count digits, the first of them
// at 10^firstExponent.
struct Significant {
  std::uint64_t significand = 0;
  int count = 0;
  long firstExponent = 0;
};

inline Significant Trimmed(Decimal d) {
  int count = DecimalDigitCount(d.significand);
  const long first = count - 1 + d.exponent;
  while (count > 1 && d.significand % 10 == 0) {
    d.significand /= 10;
    --count;
  }
  return {d.significand, count, first};
}

// Whether the mantissa is the smallest of its binade, whose neighbour below is half as far.
inline bool AtBinadeBottom(const StoredValue& v) { return v.mantissa == (std::uint64_t{1} << (v.precision - 1)); }

// Whether digits * 10^-scale reads back as the stored value: it lies between the midpoints to
// the value's neighbours (the nearer one below at the bottom of a binade), ends included when
// the mantissa is even, as round to nearest, ties to even, reads it. Never for 0.
bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v);

// The decimals that read back as a non-zero stored value, worked out once for several questions.
class ReadBackInterval {
 public:
  explicit ReadBackInterval(const StoredValue& v);

  // As ReadsBackAs.
  bool Holds(std::uint64_t digits, long scale) const;
  // Whether some multiple of 10^place reads back; when not, no coarser one does either. True
  // may also mean unknown, for places of the value's first digit and up.
  bool HoldsMultipleOf(long place) const;
  // The decimal exponent of the value's first digit.
  long FirstExponent() const { return bounds_.count - 1 + bounds_.scale; }
  // The fewest significant digits that read back: of the two candidates with that many digits
  // the nearer one, and of two equally near the one with an even last digit. The significand
  // may end in zeros; the exponent is that of its last digit.
  Decimal ShortestDecimal() const;

  // The value and the ends of the interval divided by 10^scale: their integer parts and whether
  // nothing was cut.
  struct Bounds {
    std::uint64_t low = 0;
    std::uint64_t value = 0;
    std::uint64_t high = 0;
    int scale = 0;
    int count = 0;  // digits of value
    bool lowExact = false;
    bool valueExact = false;
    bool highExact = false;
    bool endsIncluded = false;
  };
  // The bounds the questions above are answered from, and the same at another power of ten.
  const Bounds& Scaled() const { return bounds_; }
  Bounds ScaledAt(int scale) const;
  // Whether the integer c, in units of 10^scale of these bounds, reads back.
  static bool Inside(std::uint64_t c, const Bounds& b);
  // The same from its bounds worked out already, at a scale of 19 digits or fewer: only
  // ShortestDecimal's answer depends on the scale.
  ReadBackInterval(const StoredValue& v, const Bounds& bounds) : value_(v), bounds_(bounds) {}

 private:
  StoredValue value_;
  Bounds bounds_;
};

// Inline: the searches ask it of every text they try. A cut low end lies below its integer part
// plus one, a cut high end above its integer part.
inline bool ReadBackInterval::Inside(std::uint64_t c, const Bounds& b) {
  const bool aboveLow = c > b.low || (c == b.low && b.lowExact && b.endsIncluded);
  const bool belowHigh = c < b.high || (c == b.high && (!b.highExact || b.endsIncluded));
  return aboveLow && belowHigh;
}

namespace digits_detail {

// The reciprocals of 5^j for dividends below 2^(64 - j): M = ceil(2^(64 - j + l) / 5^j), l the
// bit length of 5^j, gives floor(x / 5^j) = x * M / 2^(64 - j + l) for every such x (Granlund
// and Montgomery, 1994), and M stays below 2^64.
struct Reciprocal {
  std::uint64_t multiplier = 0;
  int shift = 0;  // beyond 64
};
inline constexpr std::array<Reciprocal, 20> kFifthReciprocals = [] {
  using u128 = unsigned __int128;
  std::array<Reciprocal, 20> table{};
  u128 five = 1;
  for (int j = 1; j < 20; ++j) {
    five *= 5;
    int bits = 0;
    while ((u128{1} << bits) < five) ++bits;
    const int shift = 64 - j + bits;
    const u128 power = u128{1} << shift;
    table[static_cast<std::size_t>(j)] = {static_cast<std::uint64_t>((power + five - 1) / five), shift - 64};
  }
  return table;
}();
static_assert([] {
  for (std::size_t j = 1; j < kFifthReciprocals.size(); ++j) {
    if (kFifthReciprocals[j].shift < 0 || kFifthReciprocals[j].shift >= 64) return false;
  }
  return true;
}());

}  // namespace digits_detail

// floor(x / 10^j) for j from 1 to 19, by one product with a reciprocal.
inline std::uint64_t DividedByTenTo(std::uint64_t x, int j) {
  // Each shift is 64 and more (l > 2j): the quotient lies in the product's high word.
  const digits_detail::Reciprocal& r = digits_detail::kFifthReciprocals[static_cast<std::size_t>(j)];
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(x >> j) * r.multiplier) >> 64) >> r.shift;
}

// With the last `dropped` (1 to 19) of b's value's digits dropped: of the two candidates around
// the value the nearer one, the other when that does not read back, or 0 when neither does.
// The products stay below 2^64, as the value has at most 19 digits.
inline std::uint64_t ReadBackCandidate(int dropped, const ReadBackInterval::Bounds& b) {
  const std::uint64_t prefix = DividedByTenTo(b.value, dropped);
  const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
  const std::uint64_t rest = b.value - prefix * power;
  const std::uint64_t half = power / 2;
  const bool belowNearer = rest < half || (rest == half && b.valueExact && prefix % 2 == 0);
  const std::uint64_t first = belowNearer ? prefix : prefix + 1;
  if (ReadBackInterval::Inside(first * power, b)) return first;
  const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
  if (ReadBackInterval::Inside(second * power, b)) return second;
  return 0;
}

// mantissa * 2^exponent (mantissa non-zero, at most 56 bits) rounded half up to count
// significant digits (1 to 16): the significand has count digits, or count + 1 when the
// rounding carried it to 10^count.
Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count);

}  // namespace klv
