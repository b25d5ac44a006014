#include "convert/numeric_constants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// A fraction below 1 (mantissa * 2^exponent, exponent < 0) rounded half up to a number of
// decimal places, as an integer count of 10^-places; it may come out as 10^places.
std::uint64_t RoundFractionHalfUp(Real6 fraction, int places) {
  const int k = -fraction.exponent;
  if (fraction.mantissa == 0 || k > 100) return 0;
  const u128 scaled = u128{fraction.mantissa} * PowerOfTen(places) * 2 + (u128{1} << k);
  return static_cast<std::uint64_t>(scaled >> (k + 1));
}

using i128 = __int128;

// x rounded to 40 significant bits, half up, as AddReal6 rounds its sum.
u128 RoundedTo40Bits(u128 x) {
  const int bits = BitLength(x);
  if (bits <= 40) return x;
  const int shift = bits - 40;
  return ((x >> (shift - 1)) + 1) >> 1 << shift;
}

// "." and the decimals without their trailing zeros ("." alone when they are all zero).
char* PutDecimals(std::uint64_t decimals, int places, char* out) {
  out[0] = '.';
  WriteDigits(decimals, places, out + 1 + places);
  int used = places;
  while (used > 0 && out[used] == '0') --used;
  return out + used + 1;
}

// Fixed layout for a written value from 0.01 to 999999; the digits of 999999.5 start at the
// same place as those of 853686.6787 but lie above the range.
bool InFixedRange(const Significant& t) {
  if (t.firstExponent < -2 || t.firstExponent > 5) return false;
  if (t.firstExponent < 5) return true;
  return t.count <= 6 || t.significand / PowerOfTen(t.count - 6) != 999999;
}

// GW-BASIC reads a constant of more than 7 digits with an exponent as a double, so such a single
// keeps the fixed layout and its "!" at any size.
bool WrittenFixed(const Significant& t, int precision) {
  return InFixedRange(t) || (precision == 24 && t.count > 7);
}

// The runs of digits and zeros below are copied in fixed sizes (20 digits, 48 zeros, more than
// any run) and the pointer then moves by the true length: the buffer has room for the excess.
char* PutFixed(const Significant& t, const char* digits, int precision, char* out) {
  const long point = t.firstExponent + 1;  // digits before the decimal point
  const long size = t.count;
  if (point <= 0) {
    *out++ = '.';
    std::memset(out, '0', 48);
    out += -point;
    std::memcpy(out, digits, 20);
    return out + size;
  }
  if (point >= size) {
    std::memcpy(out, digits, 20);
    out += size;
    std::memset(out, '0', 48);
    out += point - size;
    if (precision == 56) *out++ = '.';
    return out;
  }
  std::memcpy(out, digits, 20);
  out += point;
  *out++ = '.';
  std::memcpy(out, digits + point, 20);
  return out + (size - point);
}

// Fixed layout with the type's suffix, or GW-BASIC's scientific notation, whose letter gives the
// type (E single, D double) and which takes no suffix: a suffix after an exponent does not read.
char* PutLaidOut(const Significant& t, int precision, char suffix, char* out) {
  char digits[40] = {};
  WriteDigits(t.significand, t.count, digits + t.count);
  if (WrittenFixed(t, precision)) {
    out = PutFixed(t, digits, precision, out);
    *out++ = suffix;
    return out;
  }
  *out++ = digits[0];
  if (t.count > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, 20);
    out += t.count - 1;
  }
  *out++ = precision == 24 ? 'E' : 'D';
  *out++ = t.firstExponent < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(std::labs(t.firstExponent));
  if (magnitude >= 100) return out + FormatUnsigned(magnitude, out);
  std::memcpy(out, &kDigitPairs[magnitude * 2], 2);
  return out + 2;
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
TextValue PutHistorical(const StoredValue& v, char*& out) {
  const Real6 x = ToReal6(v);
  const int k = -x.exponent;  // positive: the value is at most 999999 < 2^39
  const std::uint64_t integer = k < 64 ? x.mantissa >> k : 0;
  const Real6 fraction{k < 64 ? x.mantissa & ((std::uint64_t{1} << k) - 1) : x.mantissa, x.exponent};
  if (integer != 0) out += FormatUnsigned(static_cast<std::uint32_t>(integer), out);
  const bool single = v.precision == 24;
  if (single && fraction.mantissa == 0) return {integer, 0};
  const int places = single ? 8 : 11;
  const Real6 rounded = single ? AddReal6(fraction, kSingleAddend)
                               : (integer != 0 ? AddReal6(fraction, kDoubleAddend) : fraction);
  // A carry into the integer part (a double's fraction rounding up to 1) is lost here, as the
  // historical steps lose it; the check afterwards catches the wrong text.
  const std::uint64_t decimals = RoundFractionHalfUp(rounded, places) % PowerOfTen(places);
  out = PutDecimals(decimals, places, out);
  return {integer * PowerOfTen(places) + decimals, places};
}

// What the shortcut below made of the historical text: written (end set), known not to read
// back or not to be due (decided), or out of its range (neither: the general steps decide).
struct Historical {
  char* end = nullptr;
  bool decided = true;
};

// Whether integer + decimals * 10^-places reads back as mantissa * 2^-shift, whose integer part
// is integer and whose fraction is fractionBits * 2^-shift: the difference, in units of
// 10^-places * 2^-(shift + 2), lies between the midpoints to the neighbours (-2 or -1 and +2
// such units times 10^places), ends included when the mantissa is even.
bool DecimalsReadBack(std::uint64_t decimals, u128 fractionBits, int shift, int places, const StoredValue& v) {
  const auto power = static_cast<i128>(PowerOfTen(places));
  const i128 difference = static_cast<i128>(u128{decimals} << (shift + 2)) - static_cast<i128>(fractionBits * 4) * power;
  const i128 up = 2 * power;
  const i128 down = (AtBinadeBottom(v) ? 1 : 2) * power;
  const bool even = (v.mantissa & 1) == 0;
  return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
}

char* PutHistoricalText(std::uint64_t integer, std::uint64_t decimals, int places, char suffix, char* out) {
  if (integer != 0) out += FormatUnsigned(static_cast<std::uint32_t>(integer), out);
  out = PutDecimals(decimals, places, out);
  *out++ = suffix;
  return out;
}

// The historical steps for a single of 2^-37 and up, in 64-bit fixed point: the fraction in
// units of 2^-64 holds every bit of it and of the 6-byte addend, so the 6-byte sum is their
// exact sum rounded to 40 bits.
Historical SingleHistorical(const StoredValue& v, char* out) {
  const int shift = -v.exponent;
  if (shift <= 3) return {};  // 2^20 and up: above the threshold
  if (shift > 60) return {nullptr, false};
  const std::uint64_t integer = v.mantissa >> shift;
  const std::uint64_t fractionBits = v.mantissa & ((std::uint64_t{1} << shift) - 1);
  if (integer > kScientificThreshold || (integer == kScientificThreshold && fractionBits != 0)) return {};
  if (fractionBits == 0) {
    out += FormatUnsigned(static_cast<std::uint32_t>(integer), out);
    *out++ = '!';
    return {out};
  }
  const u128 sum = u128{fractionBits << (64 - shift)} + kSingleAddend.mantissa;
  std::uint64_t decimals = static_cast<std::uint64_t>((RoundedTo40Bits(sum) * 100000000 + (u128{1} << 63)) >> 64);
  if (decimals == 100000000) decimals = 0;  // the lost carry, as in the general steps
  if (!DecimalsReadBack(decimals, fractionBits, shift, 8, v)) return {};
  return {PutHistoricalText(integer, decimals, 8, '!', out)};
}

// The same for a double of 2^-33 and up, in units of 2^-80 (the double addend's last bit). Its
// 6-byte real is its first 40 bits; a fraction of 1/2 or more is 40 binary places above the
// addend, which then does not change it.
Historical DoubleHistorical(const StoredValue& v, char* out) {
  const std::uint64_t mantissa = v.mantissa >> 16;
  const int k = -(v.exponent + 16);
  if (k <= 0) return {};
  if (k > 72) return {nullptr, false};
  const std::uint64_t integer = k < 64 ? mantissa >> k : 0;
  const std::uint64_t fraction = k < 64 ? mantissa & ((std::uint64_t{1} << k) - 1) : mantissa;
  if (integer > kScientificThreshold || (integer == kScientificThreshold && fraction != 0)) return {};
  std::uint64_t decimals = 0;
  constexpr std::uint64_t kPlaces = 100000000000;
  if (integer != 0) {
    const u128 scaled = u128{fraction} << (80 - k);
    const u128 rounded = fraction >= (std::uint64_t{1} << (k - 1)) ? scaled : RoundedTo40Bits(scaled + kDoubleAddend.mantissa);
    decimals = static_cast<std::uint64_t>((rounded * kPlaces + (u128{1} << 79)) >> 80);
  } else {
    decimals = static_cast<std::uint64_t>((u128{fraction} * kPlaces * 2 + (u128{1} << k)) >> (k + 1));
  }
  if (decimals == kPlaces) decimals = 0;
  const int shift = -v.exponent;
  const u128 fractionBits = shift < 64 ? v.mantissa & ((std::uint64_t{1} << shift) - 1) : u128{v.mantissa};
  if (!DecimalsReadBack(decimals, fractionBits, shift, 11, v)) return {};
  return {PutHistoricalText(integer, decimals, 11, '#', out)};
}

// The historical text where it reads back and has no exponent, otherwise the fewest digits that
// read back, laid out by their value. Outside the shortcuts' ranges the historical text, with its
// last digit at the 8th or 11th decimal, is worked out only where a multiple of that place reads
// back at all.
char* PutMagnitude(const StoredValue& v, NumberStyle style, char suffix, char* out) {
  if (style == NumberStyle::kShort) {
    const int digits = v.precision == 24 ? 7 : 16;
    return PutLaidOut(Trimmed(RoundedDecimal(v.mantissa, v.exponent, digits)), v.precision, suffix, out);
  }
  const Historical shortcut = v.precision == 24 ? SingleHistorical(v, out) : DoubleHistorical(v, out);
  if (shortcut.end != nullptr) return shortcut.end;
  const ReadBackInterval readBack(v);
  const long lastPlace = v.precision == 24 ? -8 : -11;
  if (!shortcut.decided && !AboveThreshold(ToReal6(v)) && readBack.HoldsMultipleOf(lastPlace)) {
    char* end = out;
    const TextValue written = PutHistorical(v, end);
    if (readBack.Holds(written.digits, written.scale)) {
      *end++ = suffix;
      return end;
    }
  }
  return PutLaidOut(Trimmed(readBack.ShortestDecimal()), v.precision, suffix, out);
}

std::size_t PutFloating(const StoredValue& v, NumberStyle style, char suffix, char* buffer) {
  char* out = buffer;
  if (v.zero) {
    *out++ = '0';
    *out++ = suffix;
    return 2;
  }
  if (v.negative) *out++ = '-';
  return static_cast<std::size_t>(PutMagnitude(v, style, suffix, out) - buffer);
}

}  // namespace

std::size_t FormatSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer) {
  return PutFloating(SingleStored(bytes), style, '!', buffer);
}

std::size_t FormatDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer) {
  return PutFloating(DoubleStored(bytes), style, '#', buffer);
}

}  // namespace klv
