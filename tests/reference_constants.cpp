// A copy of the constants' code before the power table (convert/decimal_digits.cpp and the
// floating part of convert/numeric_constants.cpp), unchanged but for its namespace.
#include "tests/reference_constants.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace klv::reference_constants {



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

// digits / 10^j, each divisor a constant so that the division is a multiplication.
std::uint64_t DividedByPowerOfTen(std::uint64_t digits, int j) {
  switch (j) {
    case 1: return digits / 10;
    case 2: return digits / 100;
    case 3: return digits / 1000;
    case 4: return digits / 10000;
    case 5: return digits / 100000;
    case 6: return digits / 1000000;
    case 7: return digits / 10000000;
    case 8: return digits / 100000000;
    case 9: return digits / 1000000000;
    case 10: return digits / 10000000000;
    case 11: return digits / 100000000000;
    case 12: return digits / 1000000000000;
    case 13: return digits / 10000000000000;
    case 14: return digits / 100000000000000;
    case 15: return digits / 1000000000000000;
    case 16: return digits / 10000000000000000;
    case 17: return digits / 100000000000000000;
    case 18: return digits / 1000000000000000000;
    default: return digits / kTens64[static_cast<std::size_t>(j)];
  }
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

Bounds BoundsAt(const StoredValue& v, int k) {
  const int e = v.exponent - 2;
  if (e < 0 && k <= 0 && -k < static_cast<int>(kTens64.size()) && -e < 128) {
    // The usual case, in one product: the ends are the value's product less or plus 10^-k.
    const std::uint64_t power = kTens64[static_cast<std::size_t>(-k)];
    const u128 value = u128{v.mantissa * 4} * power;
    const Shifted low = ShiftedDown(value - u128{AtBinadeBottom(v) ? 1u : 2u} * power, -e);
    const Shifted middle = ShiftedDown(value, -e);
    const Shifted high = ShiftedDown(value + u128{2} * power, -e);
    return {low.floor, middle.floor, high.floor, k, DecimalDigitCount(middle.floor),
            low.exact, middle.exact, high.exact, (v.mantissa & 1) == 0};
  }
  return IntervalAt(v, k);
}

// Whether the integer c (in units of 10^scale) lies in the interval: c above a low end that was
// cut is above the end itself; c equal to a high end that was cut is below it.
bool Inside(std::uint64_t c, const Bounds& b) {
  const bool aboveLow = c > b.low || (c == b.low && b.lowExact && b.endsIncluded);
  const bool belowHigh = c < b.high || (c == b.high && (!b.highExact || b.endsIncluded));
  return aboveLow && belowHigh;
}

// With the last `dropped` of the value's digits dropped: the candidate nearer the value, the
// other one when that does not read back, or 0 when neither does. The products stay below
// 2^64, as the value has at most 19 digits.
std::uint64_t CandidateInside(int dropped, const Bounds& b) {
  const std::uint64_t prefix = DividedByPowerOfTen(b.value, dropped);
  const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
  const std::uint64_t rest = b.value - prefix * power;
  const std::uint64_t half = power / 2;
  const bool belowNearer = rest < half || (rest == half && b.valueExact && prefix % 2 == 0);
  const std::uint64_t first = belowNearer ? prefix : prefix + 1;
  if (Inside(first * power, b)) return first;
  const std::uint64_t second = belowNearer ? prefix + 1 : prefix;
  if (Inside(second * power, b)) return second;
  return 0;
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
  return Inside(digits, IntervalAt(v, static_cast<int>(-scale)));
}

ReadBackInterval::ReadBackInterval(const StoredValue& v) : value_(v), bounds_(BoundsAt(v, IntervalScale(v))) {}

bool ReadBackInterval::HoldsMultipleOf(long place) const {
  const long dropped = place - bounds_.scale;
  if (dropped <= 0 || dropped >= bounds_.count) return true;
  return CandidateInside(static_cast<int>(dropped), bounds_) != 0;
}

Decimal ReadBackInterval::ShortestDecimal() const {
  // The most digits that can be dropped with a candidate still reading back. The candidates
  // with n digits are among those with n + 1, so once dropping j fails, dropping more fails
  // too: gallop up from what surely works, then halve the gap.
  const Bounds& b = bounds_;
  const int top = b.count - 1;
  int good = std::min(GuaranteedDrop(b), top);
  std::uint64_t chosen = good > 0 ? CandidateInside(good, b) : 0;
  int bad = top + 1;
  for (int step = 1; good + step < bad; step *= 2) {
    const std::uint64_t candidate = CandidateInside(good + step, b);
    if (candidate == 0) {
      bad = good + step;
      break;
    }
    good += step;
    chosen = candidate;
  }
  while (bad - good > 1) {
    const int middle = (good + bad) / 2;
    const std::uint64_t candidate = CandidateInside(middle, b);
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
    chosen = CandidateInside(1, finer);
    if (chosen != 0) return {chosen, finer.scale + 1};
  }
  // 18 digits always read back for a 56-bit mantissa; this is the value cut short.
  return {b.value, b.scale};
}

bool ReadBackInterval::Holds(std::uint64_t digits, long scale) const {
  if (digits == 0) return false;
  const long lift = -scale - bounds_.scale;
  if (lift < 0) return reference_constants::ReadsBackAs(digits, scale, value_);
  // From 2^64 units up the number is above the interval, whose ends are below 2^64.
  if (lift >= static_cast<long>(kTens64.size())) return false;
  const u128 c = u128{digits} * PowerOfTen(static_cast<int>(lift));
  return c <= UINT64_MAX && Inside(static_cast<std::uint64_t>(c), bounds_);
}

Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count) {
  const int k = ScaleFor18Digits(mantissa, exponent);
  const auto digits = static_cast<std::uint64_t>(ScaledQuotient(mantissa, exponent, k).floor);
  const int dropped = DecimalDigitCount(digits) - count;
  const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
  const std::uint64_t prefix = digits / power;
  const std::uint64_t rest = digits - prefix * power;
  return {rest >= power / 2 ? prefix + 1 : prefix, static_cast<long>(dropped) + k};
}


namespace {


using u128 = unsigned __int128;

constexpr std::uint64_t kScientificThreshold = 999999;
// What the historical steps add to a fraction before rounding it in their 6-byte real: a
// single's to 8 decimals, in units of 2^-64, and a double's with an integer part to 11, in
// units of 2^-80.
constexpr std::uint64_t kSingleAddend = 922337203685;
constexpr std::uint64_t kDoubleAddend = 604462909807;
constexpr std::uint64_t kDoublePlaces = 100000000000;  // 10^11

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

int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

using i128 = __int128;

// x rounded to 40 significant bits, half up, as the 6-byte real rounds a sum.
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

// Whether a value of this integer part and fraction is above 999999, from where the historical
// text has an exponent.
bool AboveThreshold(std::uint64_t integer, std::uint64_t fraction) {
  return integer > kScientificThreshold || (integer == kScientificThreshold && fraction != 0);
}

// What the shortcuts below made of the historical text: written (end set), known not to read
// back or not to be due (decided), or out of their range (neither: for a double below 2^-33,
// whose text the read-back interval decides).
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
  // Below 2^-37 the whole interval that reads back lies below 10^-8: the text, a multiple of
  // 10^-8, is 0 or above it, and reads back in neither case.
  if (shift > 60) return {};
  const std::uint64_t integer = v.mantissa >> shift;
  const std::uint64_t fractionBits = v.mantissa & ((std::uint64_t{1} << shift) - 1);
  if (AboveThreshold(integer, fractionBits)) return {};
  if (fractionBits == 0) {
    out += FormatUnsigned(static_cast<std::uint32_t>(integer), out);
    *out++ = '!';
    return {out};
  }
  const u128 sum = u128{fractionBits << (64 - shift)} + kSingleAddend;
  std::uint64_t decimals = static_cast<std::uint64_t>((RoundedTo40Bits(sum) * 100000000 + (u128{1} << 63)) >> 64);
  // A carry into the integer part is lost, as the historical steps lose it; the check below then
  // rejects the text.
  if (decimals == 100000000) decimals = 0;
  if (!DecimalsReadBack(decimals, fractionBits, shift, 8, v)) return {};
  return {PutHistoricalText(integer, decimals, 8, '!', out)};
}

// A double's 40-bit fraction * 2^-k without an integer part, to which the historical steps add
// nothing, rounded half up to 11 decimals: 10^11 when it rounds up to 1.
std::uint64_t FractionDecimals(std::uint64_t fraction, int k) {
  if (k > 100) return 0;  // below 2^-60
  return static_cast<std::uint64_t>((u128{fraction} * kDoublePlaces * 2 + (u128{1} << k)) >> (k + 1));
}

// The historical steps for a double of 2^-33 and up, in units of 2^-80 (the double addend's last bit). Its
// 6-byte real is its first 40 bits; a fraction of 1/2 or more is 40 binary places above the
// addend, which then does not change it.
Historical DoubleHistorical(const StoredValue& v, char* out) {
  const std::uint64_t mantissa = v.mantissa >> 16;
  const int k = -(v.exponent + 16);
  if (k <= 0) return {};
  if (k > 72) return {nullptr, false};
  const std::uint64_t integer = k < 64 ? mantissa >> k : 0;
  const std::uint64_t fraction = k < 64 ? mantissa & ((std::uint64_t{1} << k) - 1) : mantissa;
  if (AboveThreshold(integer, fraction)) return {};
  std::uint64_t decimals = 0;
  if (integer != 0) {
    const u128 scaled = u128{fraction} << (80 - k);
    const u128 rounded = fraction >= (std::uint64_t{1} << (k - 1)) ? scaled : RoundedTo40Bits(scaled + kDoubleAddend);
    decimals = static_cast<std::uint64_t>((rounded * kDoublePlaces + (u128{1} << 79)) >> 80);
  } else {
    decimals = FractionDecimals(fraction, k);
  }
  if (decimals == kDoublePlaces) decimals = 0;
  const int shift = -v.exponent;
  const u128 fractionBits = shift < 64 ? v.mantissa & ((std::uint64_t{1} << shift) - 1) : u128{v.mantissa};
  if (!DecimalsReadBack(decimals, fractionBits, shift, 11, v)) return {};
  return {PutHistoricalText(integer, decimals, 11, '#', out)};
}

// The historical text where it reads back and has no exponent, otherwise the fewest digits that
// read back, laid out by their value. Below the shortcuts' range a double's historical text, 11
// decimals and no integer part, is worked out only where a multiple of 10^-11 reads back at all.
char* PutMagnitude(const StoredValue& v, NumberStyle style, char suffix, char* out) {
  if (style == NumberStyle::kList) {
    const int digits = v.precision == 24 ? 7 : 16;
    return PutLaidOut(Trimmed(RoundedDecimal(v.mantissa, v.exponent, digits)), v.precision, suffix, out);
  }
  const Historical shortcut = v.precision == 24 ? SingleHistorical(v, out) : DoubleHistorical(v, out);
  if (shortcut.end != nullptr) return shortcut.end;
  const ReadBackInterval readBack(v);
  if (!shortcut.decided && readBack.HoldsMultipleOf(-11)) {
    const std::uint64_t decimals = FractionDecimals(v.mantissa >> 16, -(v.exponent + 16));
    if (readBack.Holds(decimals, 11)) return PutHistoricalText(0, decimals, 11, suffix, out);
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

}  // namespace klv::reference_constants
