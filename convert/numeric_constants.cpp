#include "convert/numeric_constants.h"

#include <algorithm>
#include <cstdlib>

#include "convert/decimal_digits.h"

namespace klv {

namespace {

using u128 = unsigned __int128;

// The 6-byte real the historical text is computed in: a 40-bit mantissa (hidden bit at bit 39),
// value mantissa * 2^exponent. A zero has mantissa 0.
struct Real6 {
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

constexpr std::uint64_t kReal6Limit = std::uint64_t{1} << 40;
constexpr std::uint64_t kScientificThreshold = 999999;
constexpr Real6 kSingleAddend{922337203685ULL, -64};
constexpr Real6 kDoubleAddend{604462909807ULL, -80};

StoredValue SingleStored(const std::array<std::uint8_t, 4>& b) {
  StoredValue v;
  v.precision = 24;
  v.negative = (b[2] & 0x80) != 0;
  if (b[3] == 0) return v;
  v.zero = false;
  v.mantissa = (std::uint64_t{0x80u | (b[2] & 0x7Fu)} << 16) | (std::uint64_t{b[1]} << 8) | b[0];
  v.exponent = b[3] - 129 - 23;
  return v;
}

StoredValue DoubleStored(const std::array<std::uint8_t, 8>& b) {
  StoredValue v;
  v.precision = 56;
  v.negative = (b[6] & 0x80) != 0;
  if (b[7] == 0) return v;
  v.zero = false;
  std::uint64_t m = 0x80u | (b[6] & 0x7Fu);
  for (int i = 5; i >= 0; --i) m = (m << 8) | b[static_cast<std::size_t>(i)];
  v.mantissa = m;
  v.exponent = b[7] - 129 - 55;
  return v;
}

// The stored magnitude carried into the 6-byte real: a single exactly, a double truncated to
// its top 40 bits (the two low bytes dropped).
Real6 ToReal6(const StoredValue& v) {
  if (v.precision == 24) return {v.mantissa << 16, v.exponent - 16};
  return {v.mantissa >> 16, v.exponent + 16};
}

int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

Real6 Normalized(Real6 x) {
  if (x.mantissa == 0) return x;
  const int shift = 40 - BitLength(x.mantissa);
  x.mantissa <<= shift;
  x.exponent -= shift;
  return x;
}

// The sum of two non-negative reals with a 40-bit mantissa, rounded to nearest, ties up; an
// operand 40 or more binary places below the other does not change it.
Real6 AddReal6(Real6 a, Real6 b) {
  a = Normalized(a);
  b = Normalized(b);
  if (a.mantissa == 0) return b;
  if (b.mantissa == 0) return a;
  if (a.exponent < b.exponent) std::swap(a, b);
  const int gap = a.exponent - b.exponent;
  if (gap >= 40) return a;
  const u128 sum = (u128{a.mantissa} << gap) + b.mantissa;
  const int bits = BitLength(sum);
  if (bits <= 40) return Normalized(Real6{static_cast<std::uint64_t>(sum), b.exponent});
  const int shift = bits - 40;
  u128 kept = sum >> shift;
  const u128 rest = sum & ((u128{1} << shift) - 1);
  if (rest >= (u128{1} << (shift - 1))) ++kept;
  Real6 result{static_cast<std::uint64_t>(kept), b.exponent + shift};
  if (result.mantissa == kReal6Limit) {
    result.mantissa >>= 1;
    ++result.exponent;
  }
  return result;
}

std::uint64_t PowerOfTen(int n) {
  constexpr std::array<std::uint64_t, 20> kPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t p = 1;
    for (std::uint64_t& power : powers) {
      power = p;
      p *= 10;
    }
    return powers;
  }();
  return kPowers[static_cast<std::size_t>(n)];
}

// A fraction below 1 (mantissa * 2^exponent, exponent < 0) rounded half up to a number of
// decimal places, as an integer count of 10^-places; it may come out as 10^places.
std::uint64_t RoundFractionHalfUp(Real6 fraction, int places) {
  const int k = -fraction.exponent;
  if (fraction.mantissa == 0 || k > 100) return 0;
  const u128 scaled = u128{fraction.mantissa} * PowerOfTen(places) * 2 + (u128{1} << k);
  return static_cast<std::uint64_t>(scaled >> (k + 1));
}

void AppendDigits(std::uint64_t value, int width, std::string& text) {
  char buffer[20];
  const int count = std::max(DecimalDigitCount(value), width);
  WriteDigits(value, count, buffer + count);
  text.append(buffer, static_cast<std::size_t>(count));
}

// "." and the decimals without their trailing zeros ("." alone when they are all zero).
void AppendDecimals(std::uint64_t decimals, int places, std::string& text) {
  char buffer[20];
  buffer[0] = '.';
  WriteDigits(decimals, places, buffer + 1 + places);
  int used = places;
  while (used > 0 && buffer[used] == '0') --used;
  text.append(buffer, static_cast<std::size_t>(used + 1));
}

// Fixed layout for a written value from 0.01 to 999999; the digits of 999999.5 start at the
// same place as those of 853686.6787 but lie above the range.
bool InFixedRange(const DigitText& t) {
  if (t.firstExponent < -2 || t.firstExponent > 5) return false;
  if (t.firstExponent < 5) return true;
  return t.digits.size() <= 6 || t.digits.compare(0, 6, "999999") != 0;
}

// GW-BASIC reads a constant of more than 7 digits with an exponent as a double, so such a single
// keeps the fixed layout and its "!" at any size.
bool WrittenFixed(const DigitText& t, int precision) {
  return InFixedRange(t) || (precision == 24 && t.digits.size() > 7);
}

void AppendExponent(char letter, long exponent, std::string& text) {
  text.push_back(letter);
  text.push_back(exponent < 0 ? '-' : '+');
  AppendDigits(static_cast<std::uint64_t>(std::labs(exponent)), 2, text);
}

void AppendFixed(const DigitText& t, int precision, std::string& text) {
  const long point = t.firstExponent + 1;  // digits before the decimal point
  const std::size_t size = t.digits.size();
  if (point <= 0) {
    text.push_back('.');
    text.append(static_cast<std::size_t>(-point), '0');
    text += t.digits;
    return;
  }
  const auto integerDigits = static_cast<std::size_t>(point);
  text.append(t.digits, 0, std::min(integerDigits, size));
  if (integerDigits > size) text.append(integerDigits - size, '0');
  if (integerDigits < size || precision == 56) text.push_back('.');
  if (integerDigits < size) text.append(t.digits, integerDigits);
}

// Fixed layout with the type's suffix, or GW-BASIC's scientific notation, whose letter gives the
// type (E single, D double) and which takes no suffix: a suffix after an exponent does not read.
void AppendLaidOut(const DigitText& t, int precision, char suffix, std::string& text) {
  if (WrittenFixed(t, precision)) {
    AppendFixed(t, precision, text);
    text.push_back(suffix);
    return;
  }
  text.push_back(t.digits[0]);
  if (t.digits.size() > 1) {
    text.push_back('.');
    text.append(t.digits, 1);
  }
  AppendExponent(precision == 24 ? 'E' : 'D', t.firstExponent, text);
}

// The number a written text stands for: digits * 10^-scale.
struct TextValue {
  std::uint64_t digits = 0;
  long scale = 0;
};

bool AboveThreshold(const Real6& x) {
  if (x.exponent >= 0) return true;
  const int k = -x.exponent;
  if (k >= 64) return false;
  const std::uint64_t integer = x.mantissa >> k;
  const std::uint64_t fraction = x.mantissa & ((std::uint64_t{1} << k) - 1);
  return integer > kScientificThreshold || (integer == kScientificThreshold && fraction != 0);
}

// The historical text of a non-zero magnitude, computed in the 6-byte real.
// Only for values up to the threshold: above it the historical text has an exponent.
TextValue AppendHistorical(const StoredValue& v, std::string& text) {
  const Real6 x = ToReal6(v);
  const int k = -x.exponent;  // positive: the value is at most 999999 < 2^39
  const std::uint64_t integer = k < 64 ? x.mantissa >> k : 0;
  const Real6 fraction{k < 64 ? x.mantissa & ((std::uint64_t{1} << k) - 1) : x.mantissa, x.exponent};
  if (integer != 0) AppendDigits(integer, 1, text);
  const bool single = v.precision == 24;
  if (single && fraction.mantissa == 0) return {integer, 0};
  const int places = single ? 8 : 11;
  const Real6 rounded = single ? AddReal6(fraction, kSingleAddend)
                               : (integer != 0 ? AddReal6(fraction, kDoubleAddend) : fraction);
  // A carry into the integer part (a double's fraction rounding up to 1) is lost here, as the
  // historical steps lose it; the check afterwards catches the wrong text.
  const std::uint64_t decimals = RoundFractionHalfUp(rounded, places) % PowerOfTen(places);
  AppendDecimals(decimals, places, text);
  return {integer * PowerOfTen(places) + decimals, places};
}

// The historical text where it reads back and has no exponent, otherwise the fewest digits that
// read back, laid out by their value. The historical text, with its last digit at the 8th or 11th
// decimal, is worked out only where a multiple of that place reads back at all.
void AppendMagnitude(const StoredValue& v, NumberStyle style, char suffix, std::string& text) {
  if (style == NumberStyle::kShort) {
    const int digits = v.precision == 24 ? 7 : 16;
    AppendLaidOut(RoundedDigits(v.mantissa, v.exponent, digits), v.precision, suffix, text);
    return;
  }
  const ReadBackInterval readBack(v);
  const long lastPlace = v.precision == 24 ? -8 : -11;
  if (!AboveThreshold(ToReal6(v)) && readBack.HoldsMultipleOf(lastPlace)) {
    const std::size_t start = text.size();
    const TextValue written = AppendHistorical(v, text);
    if (readBack.Holds(written.digits, written.scale)) {
      text.push_back(suffix);
      return;
    }
    text.resize(start);
  }
  AppendLaidOut(readBack.Shortest(), v.precision, suffix, text);
}

void AppendFloating(const StoredValue& v, NumberStyle style, char suffix, std::string& text) {
  if (v.zero) {
    text.push_back('0');
    text.push_back(suffix);
    return;
  }
  if (v.negative) text.push_back('-');
  AppendMagnitude(v, style, suffix, text);
}

}  // namespace

void AppendSingleValue(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(SingleStored(bytes), style, '!', text);
}

void AppendDoubleValue(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(DoubleStored(bytes), style, '#', text);
}

}  // namespace klv
