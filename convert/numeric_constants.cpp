#include "convert/numeric_constants.h"

#include <gmpxx.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace klv {

namespace {

using u128 = unsigned __int128;

// A finite binary value mantissa * 2^exponent, as stored: 24 mantissa bits for a single, 56 for a
// double (hidden bit included).
struct StoredValue {
  bool negative = false;
  bool zero = true;
  std::uint64_t mantissa = 0;
  int exponent = 0;
  int precision = 0;
};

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
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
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
  char buffer[24];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 || n < width);
  while (n > 0) text.push_back(buffer[--n]);
}

void StripTrailingZeros(std::string& text, std::size_t from) {
  while (text.size() > from && text.back() == '0') text.pop_back();
}

// An exact decimal: digits (no leading zeros; "0" for zero) * 10^-scale.
struct ExactDecimal {
  std::string digits;
  long scale = 0;
};

// x * 2^f exactly. A binary fraction 2^-k is 5^k / 10^k, so the digits are those of x * 5^k.
// Every stored value fits in 9 limbs (at most 2^-185 or 2^103 times a 64-bit mantissa), so
// the arithmetic runs on the stack.
std::string U128Digits(u128 x) {
  // In chunks of 19 digits, so that only the first steps divide 128-bit numbers.
  constexpr std::uint64_t kChunk = 10000000000000000000ULL;
  std::uint64_t chunks[3] = {};
  int count = 0;
  do {
    chunks[count++] = static_cast<std::uint64_t>(x % kChunk);
    x /= kChunk;
  } while (x != 0);
  std::string digits = std::to_string(chunks[count - 1]);
  for (int i = count - 2; i >= 0; --i) {
    const std::string part = std::to_string(chunks[i]);
    digits.append(19 - part.size(), '0');
    digits += part;
  }
  return digits;
}

ExactDecimal ExactValue(std::uint64_t x, long f) {
  if (x != 0 && f < 0 && BitLength(x) + (-f * 233 + 99) / 100 <= 127) {
    u128 n = x;
    for (long i = 0; i < -f; ++i) n *= 5;
    return {U128Digits(n), -f};
  }
  if (x != 0 && f >= 0 && BitLength(x) + f <= 127) return {U128Digits(u128{x} << f), 0};
  constexpr mp_size_t kLimbs = 12;
  mp_limb_t limbs[kLimbs] = {static_cast<mp_limb_t>(x)};
  mp_size_t size = x != 0 ? 1 : 0;
  long scale = 0;
  if (size == 0) return {"0", 0};
  if (f >= 0) {
    const long whole = f / GMP_NUMB_BITS;
    const unsigned bits = static_cast<unsigned>(f % GMP_NUMB_BITS);
    for (mp_size_t i = size - 1; i >= 0; --i) limbs[i + whole] = limbs[i];
    for (long i = 0; i < whole; ++i) limbs[i] = 0;
    size += whole;
    if (bits != 0) {
      const mp_limb_t carry = mpn_lshift(limbs, limbs, size, bits);
      if (carry != 0) limbs[size++] = carry;
    }
  } else {
    scale = -f;
    constexpr mp_limb_t kFivePower13 = 1220703125;  // the largest power of 5 below 2^31
    for (long left = scale; left > 0; left -= 13) {
      mp_limb_t factor = kFivePower13;
      if (left < 13) {
        factor = 1;
        for (long i = 0; i < left; ++i) factor *= 5;
      }
      const mp_limb_t carry = mpn_mul_1(limbs, limbs, size, factor);
      if (carry != 0) limbs[size++] = carry;
    }
  }
  unsigned char raw[kLimbs * 20 + 1];
  const std::size_t length = mpn_get_str(raw, 10, limbs, size);
  std::string digits(length, '0');
  for (std::size_t i = 0; i < length; ++i) digits[i] = static_cast<char>('0' + raw[i]);
  return {std::move(digits), scale};
}

// Compares a = aDigits * 10^-aScale with b likewise; digits without leading zeros, "0" for zero.
int CompareDecimals(std::string_view aDigits, long aScale, std::string_view bDigits, long bScale) {
  const bool aZero = aDigits == "0";
  const bool bZero = bDigits == "0";
  if (aZero || bZero) return aZero == bZero ? 0 : (aZero ? -1 : 1);
  // At the finer of the two scales the coarser one gains trailing zeros; then the longer number
  // is the larger, and numbers of one length compare digit by digit.
  const long common = std::max(aScale, bScale);
  const long lengthA = static_cast<long>(aDigits.size()) + common - aScale;
  const long lengthB = static_cast<long>(bDigits.size()) + common - bScale;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  const std::size_t n = std::min(aDigits.size(), bDigits.size());
  const int prefix = aDigits.substr(0, n).compare(bDigits.substr(0, n));
  if (prefix != 0) return prefix < 0 ? -1 : 1;
  const auto nonZeroAfter = [n](std::string_view d) { return d.find_first_not_of('0', n) != std::string_view::npos; };
  if (nonZeroAfter(aDigits)) return 1;
  if (nonZeroAfter(bDigits)) return -1;
  return 0;
}

// The decimals that read back as the stored value (round to nearest, ties to even) lie between
// the midpoints to its neighbours; at the bottom of a binade the neighbour below is half as far.
// All three numbers are multiples of 2^(e-2), so they share one scale.
struct ReadBackInterval {
  ExactDecimal low;
  ExactDecimal value;
  ExactDecimal high;
  bool endsIncluded = false;
};

bool AtBinadeBottom(const StoredValue& v) { return v.mantissa == (std::uint64_t{1} << (v.precision - 1)); }

ReadBackInterval IntervalOf(const StoredValue& v) {
  const std::uint64_t m4 = v.mantissa * 4;
  const long f = v.exponent - 2;
  return {ExactValue(m4 - (AtBinadeBottom(v) ? 1 : 2), f), ExactValue(m4, f), ExactValue(m4 + 2, f),
          (v.mantissa & 1) == 0};
}

bool Within(std::string_view digits, long scale, const ReadBackInterval& interval) {
  const int low = CompareDecimals(digits, scale, interval.low.digits, interval.low.scale);
  const int high = CompareDecimals(digits, scale, interval.high.digits, interval.high.scale);
  if (low < 0 || high > 0) return false;
  return (low > 0 && high < 0) || interval.endsIncluded;
}

constexpr std::array<u128, 39> kPowersOfTen = [] {
  std::array<u128, 39> powers{};
  u128 p = 1;
  for (u128& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// Sign of c * 10^-scale - b * 2^f in 128-bit integers; false when that would overflow.
bool CompareFast(std::uint64_t c, long scale, std::uint64_t b, long f, int& sign) {
  // The usual case, a fraction against a decimal: c * 2^-f against b * 10^scale.
  if (scale >= 0 && scale <= 19 && f < 0 && f > -64) {
    const int leftBits = c == 0 ? 0 : 64 - __builtin_clzll(c);
    if (leftBits - f <= 127) {
      const u128 left = u128{c} << -f;
      const u128 right = u128{b} * static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(scale)]);
      sign = left < right ? -1 : (left > right ? 1 : 0);
      return true;
    }
  }
  u128 left = c;
  u128 right = b;
  if (std::labs(scale) >= static_cast<long>(kPowersOfTen.size())) return false;
  u128& widened = scale > 0 ? right : left;
  const u128 power = kPowersOfTen[static_cast<std::size_t>(std::labs(scale))];
  if (BitLength(widened) + BitLength(power) > 127) return false;
  widened *= power;
  u128& shifted = f >= 0 ? right : left;
  const long shift = std::labs(f);
  if (shift >= 128 || (shifted != 0 && BitLength(shifted) + shift > 127)) return false;
  shifted <<= shift;
  sign = left < right ? -1 : (left > right ? 1 : 0);
  return true;
}

// Whether digits * 10^-scale reads back as the stored value; 128-bit arithmetic where it fits.
bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v) {
  if (digits == 0) return false;
  const std::uint64_t m4 = v.mantissa * 4;
  int low = 0;
  int high = 0;
  if (CompareFast(digits, scale, m4 - (AtBinadeBottom(v) ? 1 : 2), v.exponent - 2, low) &&
      CompareFast(digits, scale, m4 + 2, v.exponent - 2, high)) {
    if (low < 0 || high > 0) return false;
    return (low > 0 && high < 0) || (v.mantissa & 1) == 0;
  }
  return Within(std::to_string(digits), scale, IntervalOf(v));
}

// Significant digits without trailing zeros and the decimal exponent of the first one.
struct DigitText {
  std::string digits;
  long firstExponent = 0;
};

DigitText ToDigitText(std::string digits, long scale) {
  const long firstExponent = static_cast<long>(digits.size()) - 1 - scale;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {std::move(digits), firstExponent};
}

// Adds one to the last digit; "999" becomes "1000".
std::string Incremented(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    return digits;
  }
  ++digits[i - 1];
  return digits;
}

// The first n significant digits of an exact decimal, rounded half up.
DigitText RoundHalfUp(const ExactDecimal& d, int n) {
  const auto keep = static_cast<std::size_t>(n);
  if (d.digits.size() <= keep) return ToDigitText(d.digits, d.scale);
  std::string prefix = d.digits.substr(0, keep);
  const long dropped = static_cast<long>(d.digits.size() - keep);
  if (d.digits[keep] >= '5') prefix = Incremented(prefix);
  return ToDigitText(std::move(prefix), d.scale - dropped);
}

// The fewest significant digits that read back as the stored value: of the two candidates with
// that many digits the nearer one, and of two equally near the one with an even last digit.
// Candidates have at most 18 digits, so each is checked in integer arithmetic.
DigitText ShortestDigits(const StoredValue& v) {
  const ExactDecimal value = ExactValue(v.mantissa, v.exponent);
  const std::string& digits = value.digits;
  const std::size_t significant = digits.find_last_not_of('0') + 1;
  std::uint64_t below = 0;
  for (std::size_t n = 1; n < significant && n <= 18; ++n) {
    below = below * 10 + static_cast<std::uint64_t>(digits[n - 1] - '0');
    const std::uint64_t above = below + 1;
    const long scale = value.scale - static_cast<long>(digits.size() - n);
    // The dropped digits against one half; they are never all zero here.
    const bool exactHalf = digits[n] == '5' && digits.find_first_not_of('0', n + 1) == std::string::npos;
    const bool belowNearer = digits[n] < '5' || (exactHalf && below % 2 == 0);
    const std::uint64_t first = belowNearer ? below : above;
    const std::uint64_t second = belowNearer ? above : below;
    if (ReadsBackAs(first, scale, v)) return ToDigitText(std::to_string(first), scale);
    if (ReadsBackAs(second, scale, v)) return ToDigitText(std::to_string(second), scale);
  }
  return ToDigitText(digits, value.scale);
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
  const std::size_t point = text.size();
  text.push_back('.');
  AppendDigits(decimals, places, text);
  StripTrailingZeros(text, point + 1);
  return {integer * PowerOfTen(places) + decimals, places};
}

// The historical text where it reads back and has no exponent, otherwise the fewest digits that
// read back, laid out by their value.
void AppendMagnitude(const StoredValue& v, NumberStyle style, char suffix, std::string& text) {
  if (style == NumberStyle::kShort) {
    const int digits = v.precision == 24 ? 7 : 16;
    AppendLaidOut(RoundHalfUp(ExactValue(v.mantissa, v.exponent), digits), v.precision, suffix, text);
    return;
  }
  if (!AboveThreshold(ToReal6(v))) {
    const std::size_t start = text.size();
    const TextValue written = AppendHistorical(v, text);
    if (ReadsBackAs(written.digits, written.scale, v)) {
      text.push_back(suffix);
      return;
    }
    text.resize(start);
  }
  AppendLaidOut(ShortestDigits(v), v.precision, suffix, text);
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
