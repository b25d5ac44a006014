#include "convert/decimal_digits.h"

namespace klv {

namespace {

using u128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> kTens64 = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t p = 1;
  for (std::uint64_t& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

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

int DigitCount(std::uint64_t x) {
  int n = 1;
  while (n < 20 && x >= kTens64[static_cast<std::size_t>(n)]) ++n;
  return n;
}

struct Quotient {
  u128 floor = 0;
  bool exact = true;  // nothing was dropped
};

// floor(x * 2^e / 10^k). The caller keeps the quotient below 2^128, x * 2^e below 2^128 when e
// is not negative, and e >= -191, k >= -64.
Quotient ScaledQuotient(std::uint64_t x, int e, int k) {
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
  // x * 10^-k in five limbs, then the bits from the shift up.
  const Wide& power = kWideTens[static_cast<std::size_t>(-k)];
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

// The value and the midpoints to its neighbours, divided by 10^k.
struct ScaledInterval {
  Quotient low;
  Quotient value;
  Quotient high;
  bool endsIncluded = false;
};

bool AtBinadeBottom(const StoredValue& v) { return v.mantissa == (std::uint64_t{1} << (v.precision - 1)); }

// All three are multiples of 2^(exponent - 2); the neighbour below is half as far at the
// bottom of a binade.
ScaledInterval IntervalAt(const StoredValue& v, int k) {
  const std::uint64_t m4 = v.mantissa * 4;
  const int e = v.exponent - 2;
  return {ScaledQuotient(m4 - (AtBinadeBottom(v) ? 1 : 2), e, k), ScaledQuotient(m4, e, k),
          ScaledQuotient(m4 + 2, e, k), (v.mantissa & 1) == 0};
}

// Whether the integer c (in units of 10^k) lies in the interval: c above a low end that was
// cut is above the end itself; c equal to a high end that was cut is below it.
bool Inside(u128 c, const ScaledInterval& s) {
  const bool aboveLow = c > s.low.floor || (c == s.low.floor && s.low.exact && s.endsIncluded);
  const bool belowHigh = c < s.high.floor || (c == s.high.floor && (!s.high.exact || s.endsIncluded));
  return aboveLow && belowHigh;
}

// The power of ten k for which value / 10^k has 18 or 19 digits before the point, from the
// binary exponent of the leading bit.
int ScaleFor18Digits(std::uint64_t mantissa, int exponent) {
  return FloorLog10OfPowerOfTwo(BitLength(mantissa) - 1 + exponent) - 17;
}

DigitText ToDigitText(std::uint64_t significand, long exponent) {
  DigitText t;
  t.firstExponent = DigitCount(significand) - 1 + exponent;
  while (significand % 10 == 0 && significand != 0) significand /= 10;
  t.digits = DigitString(significand);
  return t;
}

}  // namespace

DigitString::DigitString(std::uint64_t value) {
  size_ = static_cast<std::uint8_t>(DigitCount(value));
  for (std::size_t i = size_; i > 0; --i) {
    chars_[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v) {
  if (digits == 0) return false;
  // When value * 10^scale is 2^64 or more, digits (below 2^64) is below the interval; otherwise
  // the scaled interval stays below 2^74. 3322 / 1000 is log2(10), a little over.
  const long binary = BitLength(v.mantissa) - 1 + v.exponent;
  if (scale > 80 || binary + scale * 3322 / 1000 > 70) return false;
  if (scale < -80) return false;  // the value is above 10^80 / 2^64 times digits: never stored
  return Inside(digits, IntervalAt(v, static_cast<int>(-scale)));
}

DigitText ShortestDigits(const StoredValue& v) {
  int k = ScaleFor18Digits(v.mantissa, v.exponent);
  ScaledInterval s = IntervalAt(v, k);
  auto digits = static_cast<std::uint64_t>(s.value.floor);
  int count = DigitCount(digits);
  // Drop one digit after another while a candidate of the fewer digits still reads back; the
  // candidates of n digits are among those of n + 1, so the first that fails ends the search.
  std::uint64_t chosen = 0;
  int dropped = 0;
  std::uint64_t prefix = digits;
  for (int j = 1; j < count; ++j) {
    prefix /= 10;
    const std::uint64_t power = kTens64[static_cast<std::size_t>(j)];
    const std::uint64_t rest = digits - prefix * power;
    const std::uint64_t half = power / 2;
    const bool belowNearer = rest < half || (rest == half && s.value.exact && prefix % 2 == 0);
    const std::uint64_t first = belowNearer ? prefix : prefix + 1;
    const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
    if (Inside(u128{first} * power, s)) {
      chosen = first;
    } else if (Inside(u128{second} * power, s)) {
      chosen = second;
    } else {
      break;
    }
    dropped = j;
  }
  if (dropped == 0 && count == 18) {
    // Even 17 digits do not read back: look at the 18th, one power of ten down.
    --k;
    s = IntervalAt(v, k);
    digits = static_cast<std::uint64_t>(s.value.floor);
    count = 19;
    prefix = digits / 10;
    const std::uint64_t rest = digits % 10;
    const bool belowNearer = rest < 5 || (rest == 5 && s.value.exact && prefix % 2 == 0);
    const std::uint64_t first = belowNearer ? prefix : prefix + 1;
    const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
    if (Inside(u128{first} * 10, s)) {
      chosen = first;
      dropped = 1;
    } else if (Inside(u128{second} * 10, s)) {
      chosen = second;
      dropped = 1;
    }
  }
  // 18 digits always read back for a 56-bit mantissa; the 19 are the value cut short.
  if (dropped == 0) return ToDigitText(digits, k);
  return ToDigitText(chosen, dropped + k);
}

Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count) {
  const int k = ScaleFor18Digits(mantissa, exponent);
  const auto digits = static_cast<std::uint64_t>(ScaledQuotient(mantissa, exponent, k).floor);
  const int dropped = DigitCount(digits) - count;
  const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
  const std::uint64_t prefix = digits / power;
  const std::uint64_t rest = digits - prefix * power;
  return {rest >= power / 2 ? prefix + 1 : prefix, static_cast<long>(dropped) + k};
}

DigitText RoundedDigits(std::uint64_t mantissa, int exponent, int count) {
  const Decimal d = RoundedDecimal(mantissa, exponent, count);
  return ToDigitText(d.significand, d.exponent);
}

}  // namespace klv
