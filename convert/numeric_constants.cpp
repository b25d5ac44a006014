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

// Fixed form for 0.01 <= text <= 999999, judged on the written number.
bool InFixedRange(const DigitText& t) {
  return t.firstExponent >= -2 && (t.firstExponent < 5 || (t.firstExponent == 5 && t.digits.size() <= 6));
}

void AppendExponent(long exponent, std::string& text) {
  text.push_back('E');
  text.push_back(exponent < 0 ? '-' : '+');
  AppendDigits(static_cast<std::uint64_t>(std::labs(exponent)), 2, text);
}

void AppendLaidOut(const DigitText& t, int precision, std::string& text) {
  if (InFixedRange(t)) {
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
    return;
  }
  text.push_back(' ');
  text.push_back(t.digits[0]);
  if (t.digits.size() > 1) {
    text.push_back('.');
    text.append(t.digits, 1);
  }
  AppendExponent(t.firstExponent, text);
}

// The number a written text stands for: digits * 10^-scale.
struct TextValue {
  std::uint64_t digits = 0;
  long scale = 0;
};

// A blank, the first digit, "." and ten more digits, "E", sign and two exponent digits: the
// real rounded half up to 11 significant digits (a carry raises the exponent).
TextValue AppendScientific(const Real6& x, std::string& text) {
  Decimal d = RoundedDecimal(x.mantissa, x.exponent, 11);
  if (d.significand == PowerOfTen(11)) d = {PowerOfTen(10), d.exponent + 1};
  const DigitString digits(d.significand);
  text.push_back(' ');
  text.push_back(digits[0]);
  text.push_back('.');
  text.append(digits, 1);
  AppendExponent(d.exponent + 10, text);
  return {d.significand, -d.exponent};
}

bool AboveThreshold(const Real6& x) {
  if (x.exponent >= 0) return true;
  const int k = -x.exponent;
  if (k >= 64) return false;
  const std::uint64_t integer = x.mantissa >> k;
  const std::uint64_t fraction = x.mantissa & ((std::uint64_t{1} << k) - 1);
  return integer > kScientificThreshold || (integer == kScientificThreshold && fraction != 0);
}

// The historical text of a non-zero magnitude, computed in the 6-byte real.
TextValue AppendHistorical(const StoredValue& v, std::string& text) {
  const Real6 x = ToReal6(v);
  if (AboveThreshold(x)) return AppendScientific(x, text);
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

// The finest place the historical text's last digit can have: 8 or 11 decimals, or for a value
// from 10^6 up the 11th significant digit, counted from one below the value's first (the
// 6-byte real of a double may fall below a power of ten).
long HistoricalFinestPlace(const StoredValue& v, long firstExponent) {
  if (firstExponent >= 6) return firstExponent - 11;
  return v.precision == 24 ? -8 : -11;
}

void AppendMagnitude(const StoredValue& v, NumberStyle style, std::string& text) {
  if (style == NumberStyle::kShort) {
    const int digits = v.precision == 24 ? 7 : 16;
    AppendLaidOut(RoundedDigits(v.mantissa, v.exponent, digits), v.precision, text);
    return;
  }
  const ReadBackInterval readBack(v);
  // The historical text is worked out only where a decimal with its last digit can read back.
  if (readBack.HoldsMultipleOf(HistoricalFinestPlace(v, readBack.FirstExponent()))) {
    const std::size_t start = text.size();
    const TextValue written = AppendHistorical(v, text);
    if (readBack.Holds(written.digits, written.scale)) return;
    text.resize(start);
  }
  AppendLaidOut(readBack.Shortest(), v.precision, text);
}

void AppendFloating(const StoredValue& v, NumberStyle style, char suffix, std::string& text) {
  if (v.zero) {
    text.push_back('0');
    text.push_back(suffix);
    return;
  }
  if (v.negative) {
    text.push_back('-');
    const std::size_t start = text.size();
    AppendMagnitude(v, style, text);
    if (text.size() > start && text[start] == ' ') text.erase(start, 1);
  } else {
    AppendMagnitude(v, style, text);
  }
  text.push_back(suffix);
}

}  // namespace

void AppendSingleValue(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(SingleStored(bytes), style, '!', text);
}

void AppendDoubleValue(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(DoubleStored(bytes), style, '#', text);
}

}  // namespace klv
