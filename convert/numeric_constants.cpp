#include "convert/numeric_constants.h"

#include <gmpxx.h>

#include <cmath>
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

constexpr std::uint64_t kReal6Top = std::uint64_t{1} << 39;
constexpr std::uint64_t kReal6Limit = std::uint64_t{1} << 40;
constexpr std::uint64_t kScientificThreshold = 999999;
constexpr Real6 kSingleAddend{922337203685ULL, -64};
constexpr Real6 kDoubleAddend{604462909807ULL, -80};

// A decimal digits * 10^exponent.
struct Decimal {
  mpz_class digits;
  long exponent = 0;
};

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
  int bits = 0;
  while (x != 0) {
    ++bits;
    x >>= 1;
  }
  return bits;
}

Real6 Normalized(Real6 x) {
  if (x.mantissa == 0) return x;
  while (x.mantissa < kReal6Top) {
    x.mantissa <<= 1;
    --x.exponent;
  }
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

mpz_class PowerOfTenBig(unsigned long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  return p;
}

mpz_class Big(std::uint64_t x) {
  mpz_class m;
  mpz_import(m.get_mpz_t(), 1, 1, sizeof x, 0, 0, &x);
  return m;
}

// Sign of a * 2^a2 * 10^a10 - b * 2^b2 * 10^b10 for non-negative a, b.
int CompareScaled(mpz_class a, long a2, long a10, mpz_class b, long b2, long b10) {
  const long d2 = a2 - b2;
  const long d10 = a10 - b10;
  if (d2 >= 0) a <<= static_cast<mp_bitcnt_t>(d2); else b <<= static_cast<mp_bitcnt_t>(-d2);
  if (d10 >= 0) a *= PowerOfTenBig(static_cast<unsigned long>(d10));
  else b *= PowerOfTenBig(static_cast<unsigned long>(-d10));
  return cmp(a, b);
}

// Whether the decimal, read back with the stored value's precision (round to nearest, ties to
// even), gives exactly the stored magnitude.
bool ReadsBackAs(const Decimal& d, const StoredValue& v) {
  if (d.digits == 0) return false;
  const mpz_class m = Big(v.mantissa);
  const bool bottom = v.mantissa == (std::uint64_t{1} << (v.precision - 1));
  // Interval ends: (2m+1) * 2^(e-1) above, (2m-1) * 2^(e-1) or (4m-1) * 2^(e-2) below.
  const int above = CompareScaled(d.digits, 0, d.exponent, 2 * m + 1, v.exponent - 1, 0);
  const int below = bottom ? CompareScaled(d.digits, 0, d.exponent, 4 * m - 1, v.exponent - 2, 0)
                           : CompareScaled(d.digits, 0, d.exponent, 2 * m - 1, v.exponent - 1, 0);
  const bool even = (v.mantissa & 1) == 0;
  if (above > 0 || below < 0) return false;
  if (above == 0 || below == 0) return even;
  return true;
}

// Reads the magnitude texts this file writes: "123", "12.5", ".5", ".", " 1.25E+06".
Decimal ParseDecimal(std::string_view text) {
  Decimal d;
  std::string digits;
  long fractionDigits = 0;
  bool inFraction = false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (; i < text.size() && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      inFraction = true;
    } else {
      digits.push_back(text[i]);
      if (inFraction) ++fractionDigits;
    }
  }
  long exponent = 0;
  if (i < text.size()) {
    const bool minus = text[i + 1] == '-';
    for (std::size_t j = i + 2; j < text.size(); ++j) exponent = exponent * 10 + (text[j] - '0');
    if (minus) exponent = -exponent;
  }
  d.digits = digits.empty() ? mpz_class(0) : mpz_class(digits, 10);
  d.exponent = exponent - fractionDigits;
  return d;
}

// floor(log10(v)) for a non-zero stored value, exactly.
long DecimalExponent(const StoredValue& v) {
  const double estimate = std::log10(static_cast<double>(v.mantissa)) + v.exponent * std::log10(2.0);
  long p = static_cast<long>(std::floor(estimate));
  const mpz_class m = Big(v.mantissa);
  while (CompareScaled(m, v.exponent, 0, 1, 0, p) < 0) --p;
  while (CompareScaled(m, v.exponent, 0, 1, 0, p + 1) >= 0) ++p;
  return p;
}

// floor(v / 10^scale) and whether that division was exact.
mpz_class ScaledDown(const StoredValue& v, long scale, bool& exact) {
  mpz_class num = Big(v.mantissa);
  mpz_class den = 1;
  if (v.exponent >= 0) num <<= static_cast<mp_bitcnt_t>(v.exponent);
  else den <<= static_cast<mp_bitcnt_t>(-v.exponent);
  if (scale >= 0) den *= PowerOfTenBig(static_cast<unsigned long>(scale));
  else num *= PowerOfTenBig(static_cast<unsigned long>(-scale));
  mpz_class q;
  mpz_class r;
  mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  exact = r == 0;
  return q;
}

// v rounded half up to n significant digits: digits * 10^exponent.
Decimal RoundSignificant(const StoredValue& v, int n) {
  const long p = DecimalExponent(v);
  const long scale = p - n + 1;
  // Half up: floor(v / 10^scale + 1/2) = floor((2v + 10^scale) / (2 * 10^scale)).
  mpz_class num = Big(v.mantissa) * 2;
  mpz_class den = 1;
  if (v.exponent >= 0) num <<= static_cast<mp_bitcnt_t>(v.exponent);
  else den <<= static_cast<mp_bitcnt_t>(-v.exponent);
  if (scale >= 0) den *= PowerOfTenBig(static_cast<unsigned long>(scale));
  else num *= PowerOfTenBig(static_cast<unsigned long>(-scale));
  num += den;
  den *= 2;
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
  return {q, scale};
}

// Digits without trailing zeros, and the decimal exponent of the first digit.
struct DigitText {
  std::string digits;
  long firstExponent = 0;
};

DigitText ToDigitText(const Decimal& d) {
  DigitText t;
  t.digits = d.digits.get_str();
  t.firstExponent = d.exponent + static_cast<long>(t.digits.size()) - 1;
  while (t.digits.size() > 1 && t.digits.back() == '0') t.digits.pop_back();
  return t;
}

// The written number decides the layout: 0.01 <= d <= 999999 in fixed form.
bool InFixedRange(const Decimal& d) {
  return CompareScaled(d.digits, 0, d.exponent, 1, 0, -2) >= 0 &&
         CompareScaled(d.digits, 0, d.exponent, mpz_class(999999), 0, 0) <= 0;
}

void AppendLaidOut(const Decimal& d, const StoredValue& v, std::string& text) {
  const DigitText t = ToDigitText(d);
  if (InFixedRange(d)) {
    const long point = t.firstExponent + 1;  // digits before the decimal point
    std::string integer;
    std::string fraction;
    if (point <= 0) {
      fraction.assign(static_cast<std::size_t>(-point), '0');
      fraction += t.digits;
    } else if (static_cast<std::size_t>(point) >= t.digits.size()) {
      integer = t.digits;
      integer.append(static_cast<std::size_t>(point) - t.digits.size(), '0');
    } else {
      integer = t.digits.substr(0, static_cast<std::size_t>(point));
      fraction = t.digits.substr(static_cast<std::size_t>(point));
    }
    text += integer;
    if (!fraction.empty() || v.precision == 56) text.push_back('.');
    text += fraction;
    return;
  }
  text.push_back(' ');
  text.push_back(t.digits[0]);
  if (t.digits.size() > 1) {
    text.push_back('.');
    text.append(t.digits, 1);
  }
  text.push_back('E');
  text.push_back(t.firstExponent < 0 ? '-' : '+');
  AppendDigits(static_cast<std::uint64_t>(std::labs(t.firstExponent)), 2, text);
}

// The blank, first digit, "." and ten more digits, "E", sign and two exponent digits of a real
// above the threshold, rounded half up to 11 significant digits.
void AppendScientific(const Real6& x, std::string& text) {
  const StoredValue asValue{false, false, x.mantissa, x.exponent, 40};
  const Decimal d = RoundSignificant(asValue, 11);
  std::string digits = d.digits.get_str();
  long exponent = d.exponent + static_cast<long>(digits.size()) - 1;
  digits.resize(11);  // a carry gives 12 digits ending in 0
  text.push_back(' ');
  text.push_back(digits[0]);
  text.push_back('.');
  text.append(digits, 1);
  text.push_back('E');
  text.push_back(exponent < 0 ? '-' : '+');
  AppendDigits(static_cast<std::uint64_t>(std::labs(exponent)), 2, text);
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
void AppendHistorical(const StoredValue& v, std::string& text) {
  const Real6 x = ToReal6(v);
  if (AboveThreshold(x)) {
    AppendScientific(x, text);
    return;
  }
  const int k = -x.exponent;  // positive: the value is at most 999999 < 2^39
  const std::uint64_t integer = k < 64 ? x.mantissa >> k : 0;
  const Real6 fraction{k < 64 ? x.mantissa & ((std::uint64_t{1} << k) - 1) : x.mantissa, x.exponent};
  if (integer != 0) AppendDigits(integer, 1, text);
  if (v.precision == 24) {
    if (fraction.mantissa == 0) return;
    const std::uint64_t decimals = RoundFractionHalfUp(AddReal6(fraction, kSingleAddend), 8);
    const std::size_t point = text.size();
    text.push_back('.');
    AppendDigits(decimals % PowerOfTen(8), 8, text);
    StripTrailingZeros(text, point + 1);
    return;
  }
  const Real6 rounded = integer != 0 ? AddReal6(fraction, kDoubleAddend) : fraction;
  const std::uint64_t decimals = RoundFractionHalfUp(rounded, 11);
  const std::size_t point = text.size();
  text.push_back('.');
  // A carry into the integer part is lost here, as the historical steps lose it; the check
  // afterwards catches the wrong text.
  AppendDigits(decimals % PowerOfTen(11), 11, text);
  StripTrailingZeros(text, point + 1);
}

// The fewest significant digits that read back as the stored value, the nearer candidate first.
Decimal ShortestDecimal(const StoredValue& v) {
  const int maxDigits = v.precision == 24 ? 9 : 18;
  const long p = DecimalExponent(v);
  Decimal last;
  for (int n = 1; n <= maxDigits; ++n) {
    const long scale = p - n + 1;
    bool exact = false;
    const mpz_class low = ScaledDown(v, scale, exact);
    const Decimal below{low, scale};
    if (exact) return below;
    const Decimal upper{low + 1, scale};
    // Nearer: compare 2v with (2 low + 1) * 10^scale.
    const int side = CompareScaled(Big(v.mantissa), v.exponent + 1, 0, 2 * low + 1, 0, scale);
    const Decimal& first = side < 0 ? below : upper;
    const Decimal& second = side < 0 ? upper : below;
    if (ReadsBackAs(first, v)) return first;
    if (ReadsBackAs(second, v)) return second;
    last = first;
  }
  return last;
}

void AppendMagnitude(const StoredValue& v, NumberStyle style, std::string& text) {
  if (style == NumberStyle::kShort) {
    AppendLaidOut(RoundSignificant(v, v.precision == 24 ? 7 : 16), v, text);
    return;
  }
  const std::size_t start = text.size();
  AppendHistorical(v, text);
  if (ReadsBackAs(ParseDecimal(std::string_view(text).substr(start)), v)) return;
  text.resize(start);
  AppendLaidOut(ShortestDecimal(v), v, text);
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

void AppendUnsigned(std::uint32_t value, std::string& text) { AppendDigits(value, 1, text); }

void AppendOctalValue(std::uint16_t value, std::string& text) {
  char buffer[8];
  int n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + (value & 7));
    value = static_cast<std::uint16_t>(value >> 3);
  } while (value != 0);
  text.append("&O");
  while (n > 0) text.push_back(buffer[--n]);
}

void AppendHexValue(std::uint16_t value, std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  text.append("&H");
  for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kHex[(value >> shift) & 0xF]);
}

void AppendSingleValue(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(SingleStored(bytes), style, '!', text);
}

void AppendDoubleValue(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, std::string& text) {
  AppendFloating(DoubleStored(bytes), style, '#', text);
}

}  // namespace klv
