#include "convert/numeric_constants.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"
#include "convert/shortest_digits.h"

namespace klv {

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
  std::uint64_t m = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // The seven mantissa bytes are the word's low bytes in file order: one load.
    std::memcpy(&m, b.data(), 8);
    m = (m & 0x007FFFFFFFFFFFFFull) | (std::uint64_t{1} << 55);
  } else {
    m = 0x80u | (b[6] & 0x7Fu);
    for (int i = 5; i >= 0; --i) m = (m << 8) | b[static_cast<std::size_t>(i)];
  }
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
[[gnu::always_inline]] inline u128 RoundedTo40Bits(u128 x) {
  const int bits = BitLength(x);
  if (bits <= 40) return x;
  const int shift = bits - 40;
  return ((x >> (shift - 1)) + 1) >> 1 << shift;
}

// "." and the decimals without their trailing zeros ("." alone when they are all zero).
[[gnu::always_inline]] inline char* PutDecimals(std::uint64_t decimals, int places, char* out) {
  out[0] = '.';
  PutDigits(decimals, places, out + 1);
  std::uint64_t last = 0;
  std::memcpy(&last, out + 1 + places - 8, 8);
  const int zeros = TrailingZeroDigits(last);
  int used = places - zeros;
  if (zeros == 8) {
    while (used > 0 && out[used] == '0') --used;
  }
  return out + used + 1;
}

// value's digits, at most 20 of them; 24 bytes are written.
char* PutNumber(std::uint64_t value, char* out) {
  const int count = DecimalDigitCount(value);
  PutDigits(value, count, out);
  return out + count;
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
  char digits[48] = {};
  PutDigits(t.significand, t.count, digits);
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
[[gnu::always_inline]] inline bool DecimalsReadBack(std::uint64_t decimals, u128 fractionBits, int shift, int places, const StoredValue& v) {
  const auto power = static_cast<i128>(PowerOfTen(places));
  const i128 difference = static_cast<i128>(u128{decimals} << (shift + 2)) - static_cast<i128>(fractionBits * 4) * power;
  const i128 up = 2 * power;
  const i128 down = (AtBinadeBottom(v) ? 1 : 2) * power;
  const bool even = (v.mantissa & 1) == 0;
  return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
}

[[gnu::always_inline]] inline char* PutHistoricalText(std::uint64_t integer, std::uint64_t decimals, int places, char suffix, char* out) {
  if (integer != 0) out = PutNumber(integer, out);
  out = PutDecimals(decimals, places, out);
  *out++ = suffix;
  return out;
}

// A single's fraction (in units of 2^-64) plus the addend, rounded to 40 bits half up, then to
// 8 decimals: as RoundedTo40Bits, in 64 bits but where the sum carries past them.
[[gnu::always_inline]] inline std::uint64_t SingleDecimals(std::uint64_t fraction) {
  std::uint64_t sum = 0;
  u128 rounded = 0;
  if (__builtin_add_overflow(fraction, kSingleAddend, &sum)) [[unlikely]] {
    rounded = RoundedTo40Bits((u128{1} << 64) | sum);
  } else {
    const int drop = 24 - __builtin_clzll(sum);  // bits beyond 40
    rounded = drop <= 0 ? u128{sum} : u128{((sum >> (drop - 1)) + 1) >> 1} << drop;
  }
  return static_cast<std::uint64_t>((rounded * 100000000 + (u128{1} << 63)) >> 64);
}

// DecimalsReadBack for 8 places and a single's fraction of at most 24 bits, in 64 bits: the
// fraction's side stays below 2^55, so a text side of 2^63 or more is out of reach.
[[gnu::always_inline]] inline bool SingleDecimalsReadBack(std::uint64_t decimals, std::uint64_t fractionBits, int shift,
                                                          const StoredValue& v) {
  if (shift <= 61 && (decimals >> (61 - shift)) != 0) return false;
  if (shift > 61) return DecimalsReadBack(decimals, fractionBits, shift, 8, v);
  constexpr std::uint64_t kPower = 100000000;
  const std::uint64_t text = decimals << (shift + 2);
  const std::uint64_t value = fractionBits * 4 * kPower;
  const std::uint64_t down = (AtBinadeBottom(v) ? 1 : 2) * kPower;
  const bool even = (v.mantissa & 1) == 0;
  // value - down < text < value + up, the ends included when even.
  return (text + down > value || (text + down == value && even)) &&
         (text < value + 2 * kPower || (text == value + 2 * kPower && even));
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
    out = PutNumber(integer, out);
    *out++ = '!';
    return {out};
  }
  std::uint64_t decimals = SingleDecimals(fractionBits << (64 - shift));
  // A carry into the integer part is lost, as the historical steps lose it; the check below then
  // rejects the text.
  if (decimals == 100000000) decimals = 0;
  if (!SingleDecimalsReadBack(decimals, fractionBits, shift, v)) return {};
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
  if (style == NumberStyle::kShort) {
    const int digits = v.precision == 24 ? 7 : 16;
    return PutLaidOut(Trimmed(RoundedDecimal(v.mantissa, v.exponent, digits)), v.precision, suffix, out);
  }
  const Historical shortcut = v.precision == 24 ? SingleHistorical(v, out) : DoubleHistorical(v, out);
  if (shortcut.end != nullptr) return shortcut.end;
  Significant shortest;
  if (shortcut.decided && ShortestSignificant(v, shortest)) return PutLaidOut(shortest, v.precision, suffix, out);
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

}  // namespace klv
