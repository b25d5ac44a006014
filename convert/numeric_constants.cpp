#include "convert/numeric_constants.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/double_texts.h"
#include "convert/digit_chunks.h"
#include "convert/shortest_digits.h"
#include "convert/gwbasic_digits.h"
#include "convert/gwbasic_reader.h"
#include "convert/single_texts.h"

namespace klv {

namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kScientificThreshold = 999999;
// What the historical steps add to a single's fraction before rounding it to 8 decimals in
// their 6-byte real, in units of 2^-64 (a double's: gwbasic_digits).
constexpr std::uint64_t kSingleAddend = 922337203685;
using gwbasic_digits::AccumulatedDigits;
using gwbasic_digits::BitLength;
using gwbasic_digits::DoubleDecimalsReadBack;
using gwbasic_digits::InFixedRange;
using gwbasic_digits::kDoublePlaces;
using gwbasic_digits::kExactDigits;
using gwbasic_digits::kLargestTablePower;
using gwbasic_digits::PutDoubleHistoricalText;
using gwbasic_digits::RoundedTo40Bits;
using gwbasic_digits::ScaledDigitsReadBack;

StoredValue SingleStored(const std::array<std::uint8_t, 4>& b) {
  StoredValue v;
  v.precision = 24;
  // The four bytes in file order are the word's: mantissa low, sign, exponent high.
  std::uint32_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, b.data(), 4);
  } else {
    word = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  v.negative = (word & 0x800000u) != 0;
  if (word < 0x1000000u) return v;
  v.zero = false;
  v.mantissa = (word & 0x7FFFFFu) | 0x800000u;
  v.exponent = static_cast<int>(word >> 24) - 129 - 23;
  return v;
}

StoredValue DoubleStored(const std::array<std::uint8_t, 8>& b) {
  StoredValue v;
  v.precision = 56;
  v.negative = (b[6] & 0x80) != 0;
  if (b[7] == 0) return v;
  v.zero = false;
  v.mantissa = gwbasic_digits::StoredDoubleMantissa(b);
  v.exponent = b[7] - 129 - 55;
  return v;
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

// GW-BASIC reads a constant of more than 7 digits with an exponent as a double, so such a single
// keeps the fixed layout and its "!" at any size.
[[gnu::always_inline]] inline bool WrittenFixed(const Significant& t, int precision) {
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
[[gnu::always_inline]] inline char* PutLaidOut(const Significant& t, int precision, char suffix, char* out) {
  char digits[48];  // PutDigits writes its first 24 bytes; the copies below may carry the rest past the text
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

// A text is written only where both readers give back the stored bits: correct rounding (QBasic,
// strtod) and GW-BASIC's own reader, which rounds twice. Most texts are decided here without
// running that reader: its error is far below a unit of the digits compared.

// The exponent byte of a value, where GW-BASIC's reader may overflow or underflow near the ends.
bool NearRangeEnds(const StoredValue& v) {
  const int exponentByte = v.exponent + (v.precision == 24 ? 152 : 184);
  return exponentByte <= 2 || exponentByte >= 254;
}

// Whether GW-BASIC's reading n is the value's bits.
bool GivesBack(const StoredValue& v, const GwNumber& n) {
  if (n.outcome != GwReadOutcome::kValue) return false;
  const int hidden = v.precision - 1;
  const std::uint64_t bits = v.mantissa & ((std::uint64_t{1} << hidden) - 1);
  if (v.precision == 24) {
    return n.type == GwNumberType::kSingle && n.single[0] == (bits & 0xFF) && n.single[1] == ((bits >> 8) & 0xFF) &&
           n.single[2] == (bits >> 16) && n.single[3] == v.exponent + 152;
  }
  if (n.type != GwNumberType::kDouble || n.dbl[7] != v.exponent + 184) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    if (n.dbl[i] != ((bits >> (8 * i)) & 0xFF)) return false;
  }
  return true;
}

// Whether GW-BASIC's reader gives back the value's bits for text (unsigned).
bool GwGivesBack(const StoredValue& v, std::string_view text) { return GivesBack(v, ReadAsGwBasic(text)); }

// The same for text, t laid out: the reader's path from t's digits, without parsing, where they
// fit 64 bits.
bool GwGivesBack(const StoredValue& v, const Significant& t, std::string_view text) {
  const long last = t.firstExponent - t.count + 1;
  GwDigits d{t.significand, static_cast<int>(last), v.precision == 24 ? 'E' : 'D', false};
  if (WrittenFixed(t, v.precision)) {
    // Fixed: "!" or "#", the digits after the point scaling them, and a double's point after
    // its whole number.
    d.mark = v.precision == 24 ? '!' : '#';
    d.point = last < 0 || v.precision == 56;
    if (last > 0) {
      const u128 n = last <= 19 ? u128{t.significand} * PowerOfTen(static_cast<int>(last)) : ~u128{0};
      if (n > UINT64_MAX) return GwGivesBack(v, text);
      d.digits = static_cast<std::uint64_t>(n);
      d.power = 0;
    }
  }
  return GivesBack(v, ReadDigitsAsGwBasic(d));
}

// N rounded to 24 bits, half up, as "!" rounds digits accumulated as a double. Below 2^24 the
// digits are exact already.
std::uint64_t SingleDigits(std::uint64_t n) {
  const int length = 64 - __builtin_clzll(n);
  if (length <= 24) return n;
  const int drop = length - 24;
  return ((n >> (drop - 1)) + 1) >> 1 << drop;
}

// The digits GW-BASIC accumulates for the written text, trailing zeros before the point included,
// and the decimal exponent applied to them; fits is false from 2^64 up.
struct TextDigits {
  std::uint64_t n = 0;
  long q = 0;
  bool fits = false;
};
[[gnu::always_inline]] inline TextDigits DigitsOfText(const Significant& t, int precision) {
  const long last = t.firstExponent - t.count + 1;
  if (!WrittenFixed(t, precision) || last < 0) return {t.significand, last, true};
  if (last > 19) return {};
  const u128 n = u128{t.significand} * PowerOfTen(static_cast<int>(last));
  return {static_cast<std::uint64_t>(n), 0, n <= UINT64_MAX};
}

enum class GwVerdict { kYes, kNo, kUnsure };

// A single's text N * 10^q against the read-back bounds (in units of 10^scale, far finer than
// GW-BASIC's error): "!" rounds N to 24 bits, the exponent is applied in double precision and
// the result rounded half up, so the text reads back from the midpoint below (included) to the
// one above (excluded). Only a unit from an end is in doubt.
[[gnu::always_inline]] inline GwVerdict SingleVerdict(const TextDigits& d, const ReadBackInterval::Bounds& b) {
  const long lift = d.q - b.scale;
  if (!d.fits || d.n >= (std::uint64_t{1} << 56) || lift < 0 || lift >= 20) return GwVerdict::kUnsure;
  const u128 wide = u128{SingleDigits(d.n)} * PowerOfTen(static_cast<int>(lift));
  if (wide > UINT64_MAX - 2) return GwVerdict::kUnsure;
  const auto c = static_cast<std::uint64_t>(wide);
  if (c < b.low || c >= b.high + 2) return GwVerdict::kNo;
  if (c == b.low || (c == b.low + 1 && !b.lowExact)) return GwVerdict::kUnsure;
  if (c == b.high || (c == b.high + 1 && !b.highExact)) return GwVerdict::kUnsure;
  return c < b.high ? GwVerdict::kYes : GwVerdict::kNo;
}

// A single written fixed with the zeros of its whole number, its digits past 2^56, which
// SingleVerdict leaves: from there the reader rounds its digits at each zero, by less than
// 2^-56 of them each time, so what "!" rounds to 24 bits lies within 2^-50 of the text's value
// (at most 40 digits). Where the text lies farther than that inside the bounds, GW-BASIC reads
// the value.
[[gnu::noinline]] GwVerdict LongSingleVerdict(const Significant& t, const ReadBackInterval::Bounds& b) {
  const long lift = t.firstExponent - t.count + 1 - b.scale;
  if (b.count == 0 || lift < 0 || lift > 19) return GwVerdict::kUnsure;
  const u128 c = u128{t.significand} * PowerOfTen(static_cast<int>(lift));
  const u128 margin = (c >> 50) + 2;
  return c > b.low + margin && c + margin < b.high ? GwVerdict::kYes : GwVerdict::kUnsure;
}

// A single's verdict: SingleVerdict, and LongSingleVerdict for the digits past 2^56.
[[gnu::always_inline]] inline GwVerdict SingleTextVerdict(const Significant& t, const TextDigits& d,
                                                       const ReadBackInterval::Bounds& b) {
  const GwVerdict verdict = SingleVerdict(d, b);
  if (verdict != GwVerdict::kUnsure || (d.fits && d.n < (std::uint64_t{1} << 56))) [[likely]] return verdict;
  return LongSingleVerdict(t, b);
}

// A double's text N * 10^q where GW-BASIC's reader needs not run: its digits accumulated as
// the reader accumulates them, then one product or quotient by the table's power, rounded once.
bool WithinTable(const TextDigits& d, const StoredValue& v) {
  return d.fits && d.q >= -kLargestTablePower && d.q <= kLargestTablePower && !NearRangeEnds(v);
}

// Where the power is exact (|q| <= 24) and so are the digits (below 2^56, or even below 2^57:
// the one digit past 2^56 leaves an even sum as it is), that is correct rounding's own reading.
bool ReadAsCorrectRounding(const TextDigits& d) {
  return d.q >= -24 && d.q <= 24 && (d.n < kExactDigits || (d.n < 2 * kExactDigits && d.n % 2 == 0));
}

// With the power exact (|q| <= 24), GW-BASIC reads what correct rounding reads for the digits
// it accumulated; beyond, the table's rounded power decides.
GwVerdict VerdictOfDigits(u128 digits, const TextDigits& d, const StoredValue& v, const ReadBackInterval& readBack) {
  if (d.q >= -24 && d.q <= 24 && digits <= UINT64_MAX) {
    return readBack.Holds(static_cast<std::uint64_t>(digits), -d.q) ? GwVerdict::kYes : GwVerdict::kNo;
  }
  return ScaledDigitsReadBack(digits, d.q, v) ? GwVerdict::kYes : GwVerdict::kNo;
}

GwVerdict DoubleVerdict(const TextDigits& d, const StoredValue& v, const ReadBackInterval& readBack) {
  if (!WithinTable(d, v)) return GwVerdict::kUnsure;
  if (ReadAsCorrectRounding(d)) return GwVerdict::kYes;
  return VerdictOfDigits(AccumulatedDigits(d.n), d, v, readBack);
}

// Whether GW-BASIC reads the laid-out text [begin, end) of t back as v; correct rounding does
// already. The reader runs only where the digits do not decide.
// b: the read-back bounds at a scale at or below the text's last digit.
bool GwReadsBack(const StoredValue& v, const Significant& t, const ReadBackInterval& readBack,
                 const ReadBackInterval::Bounds& b, const char* begin, const char* end) {
  const TextDigits d = DigitsOfText(t, v.precision);
  GwVerdict verdict = GwVerdict::kUnsure;
  if (!NearRangeEnds(v)) verdict = v.precision == 24 ? SingleTextVerdict(t, d, b) : DoubleVerdict(d, v, readBack);
  if (verdict != GwVerdict::kUnsure) return verdict == GwVerdict::kYes;
  return GwGivesBack(v, t, std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// The same for t not yet laid out: it is laid out at out only where the reader runs.
bool GwReadsBack(const StoredValue& v, const Significant& t, const ReadBackInterval& readBack,
                 const ReadBackInterval::Bounds& b, char suffix, char* out) {
  const TextDigits d = DigitsOfText(t, v.precision);
  GwVerdict verdict = GwVerdict::kUnsure;
  if (!NearRangeEnds(v)) verdict = v.precision == 24 ? SingleTextVerdict(t, d, b) : DoubleVerdict(d, v, readBack);
  if (verdict != GwVerdict::kUnsure) return verdict == GwVerdict::kYes;
  char* end = PutLaidOut(t, v.precision, suffix, out);
  return GwGivesBack(v, t, std::string_view(out, static_cast<std::size_t>(end - out)));
}

// As ReadBackInterval::Holds, against bounds of the value at any scale (count 0: none known).
bool HoldsAt(std::uint64_t digits, long scale, const ReadBackInterval::Bounds& b, const StoredValue& v) {
  if (digits == 0) return false;
  const long lift = -scale - b.scale;
  if (b.count == 0 || lift < 0) return ReadsBackAs(digits, scale, v);
  // From 2^64 units up the number is above the interval, whose ends are below 2^64.
  if (lift > 19) return false;
  const u128 c = u128{digits} * PowerOfTen(static_cast<int>(lift));
  return c <= UINT64_MAX && ReadBackInterval::Inside(static_cast<std::uint64_t>(c), b);
}

// GwReadsBack's verdict from the digits alone, where it needs no read-back interval: a single's
// against the bounds its shortest digits were read off, a double's where correct rounding or
// the table's power decides.
[[gnu::always_inline]] inline GwVerdict DoubleDigitsVerdict(const TextDigits& d, const StoredValue& v, const ReadBackInterval::Bounds& b) {
  if (!WithinTable(d, v)) return GwVerdict::kUnsure;
  if (ReadAsCorrectRounding(d)) return GwVerdict::kYes;
  const u128 digits = AccumulatedDigits(d.n);
  if (d.q >= -24 && d.q <= 24 && digits <= UINT64_MAX) {
    return HoldsAt(static_cast<std::uint64_t>(digits), -d.q, b, v) ? GwVerdict::kYes : GwVerdict::kNo;
  }
  return ScaledDigitsReadBack(digits, d.q, v) ? GwVerdict::kYes : GwVerdict::kNo;
}

[[gnu::always_inline]] inline GwVerdict QuickVerdict(const StoredValue& v, const Significant& t, const ReadBackInterval::Bounds& b) {
  if (NearRangeEnds(v)) return GwVerdict::kUnsure;
  const TextDigits d = DigitsOfText(t, v.precision);
  if (v.precision == 24) return b.count != 0 ? SingleTextVerdict(t, d, b) : GwVerdict::kUnsure;
  return DoubleDigitsVerdict(d, v, b);
}

// Whether the historical text of a single of 1 and up, integer + decimals * 10^-8, is read back
// by GW-BASIC as mantissa * 2^-shift. Its digits, trailing zeros cut, are rounded to 24 bits and
// divided by a power of ten of at most 10^8 in double precision: that error is below a tenth of
// the unit 10^-places * 2^-(shift + 2) compared here, so the text reads back exactly when its
// rounded digits lie from the midpoint below (included) to the one above (excluded). From 1 up
// (shift at most 23, integer below 2^20) both sides stay below 2^53.
bool SingleDecimalsGwReadBack(std::uint64_t integer, std::uint64_t decimals, int zeros, std::uint64_t fractionBits,
                              int shift) {
  const std::uint64_t power = PowerOfTen(8 - zeros);
  const std::uint64_t trimmed = zeros == 0 ? decimals : decimals / PowerOfTen(zeros);
  const std::uint64_t digits = SingleDigits(integer * power + trimmed);
  const auto fraction = static_cast<std::int64_t>(digits - integer * power);
  const std::int64_t difference = fraction * (std::int64_t{1} << (shift + 2)) - static_cast<std::int64_t>(fractionBits * 4 * power);
  // The midpoints at two units times the power each way (the binade's bottom, 2^23 * 2^-shift,
  // is whole from 1 up and never gets here).
  const auto unit = static_cast<std::int64_t>(2 * power);
  return difference >= -unit && difference < unit;
}

// What the shortcuts below made of the historical text: written (end set), known not to read
// back or not to be due (decided), or out of their range (neither: for a double below 2^-33,
// whose text the read-back interval decides).
struct Historical {
  char* end = nullptr;
  bool decided = true;
};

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
  if (__builtin_add_overflow(fraction, kSingleAddend, &sum)) [[unlikely]] {
    const u128 rounded = RoundedTo40Bits((u128{1} << 64) | sum);
    return static_cast<std::uint64_t>((rounded * 100000000 + (u128{1} << 63)) >> 64);
  }
  // Half a unit of the 40th bit added, the bits below it cleared: the fraction's 24 bits and the
  // addend stay below 2^64 - 2^37, so the carry is kept.
  const int drop = std::max(24 - __builtin_clzll(sum), 0);  // bits beyond 40
  const std::uint64_t unit = std::uint64_t{1} << drop;
  const std::uint64_t rounded = (sum + (unit >> 1)) & ~(unit - 1);
  return static_cast<std::uint64_t>((u128{rounded} * 100000000 + (u128{1} << 63)) >> 64);
}

// The historical steps for a single from 1 to 999999, in 64-bit fixed point: the fraction in
// units of 2^-64 holds every bit of it and of the 6-byte addend, so the 6-byte sum is their
// exact sum rounded to 40 bits. The text lies from 4.5 to 5.5 * 10^-8 above the value: within
// half a unit from 1 up (2^-24 or more), so correct rounding reads it back, and beyond half a unit
// below 1 (2^-25 or less), so it reads back nowhere there.
Historical SingleHistorical(const StoredValue& v, char* out) {
  const int shift = -v.exponent;
  if (shift <= 3 || shift >= 24) return {};  // 2^20 and up: above the threshold; below 1
  const std::uint64_t integer = v.mantissa >> shift;
  const std::uint64_t fractionBits = v.mantissa & ((std::uint64_t{1} << shift) - 1);
  if (AboveThreshold(integer, fractionBits)) return {};
  // The integer's digits, from 1 to 999999, at the front of the word.
  const std::uint64_t whole = EightDigits(static_cast<std::uint32_t>(integer));
  const int lead = LeadingZeroDigits(whole);
  const std::uint64_t head = whole >> (8 * lead);
  std::memcpy(out, &head, 8);
  out += 8 - lead;
  if (fractionBits == 0) {
    *out++ = '!';
    return {out};
  }
  // No carry into the integer part: the fraction is at most 1 - 2^-23.
  const std::uint64_t decimals = SingleDecimals(fractionBits << (64 - shift));
  const std::uint64_t word = EightDigits(static_cast<std::uint32_t>(decimals));
  const int zeros = TrailingZeroDigits(word);
  if (!SingleDecimalsGwReadBack(integer, decimals, zeros, fractionBits, shift)) return {};
  out[0] = '.';
  std::memcpy(out + 1, &word, 8);
  out += 9 - zeros;
  *out++ = '!';
  return {out};
}

// A double's 40-bit fraction * 2^-k without an integer part, to which the historical steps add
// nothing, rounded half up to 11 decimals: 10^11 when it rounds up to 1.
std::uint64_t FractionDecimals(std::uint64_t fraction, int k) {
  if (k > 100) return 0;  // below 2^-60
  if (k < 40) return static_cast<std::uint64_t>((u128{fraction} * kDoublePlaces * 2 + (u128{1} << k)) >> (k + 1));
  return gwbasic_digits::FractionOnlyDecimals(fraction, k);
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
  const std::uint64_t decimals = integer != 0 ? gwbasic_digits::WholeDecimals(fraction, k) : FractionDecimals(fraction, k);
  // A carry into the integer part is lost, as the historical steps lose it: the text is then a
  // whole unit off.
  if (decimals == kDoublePlaces || !DoubleDecimalsReadBack(decimals, v, -v.exponent)) return {};
  char* end = PutDoubleHistoricalText(integer, decimals, out);
  // From 720575 up the digits reach 2^56, and GW-BASIC's reader rounds an odd last digit away
  // (the digits stay below 10^17 < 2^57; an even one stays).
  if (integer >= gwbasic_digits::kDoubleExactIntegers && decimals % 2 != 0 && !GwGivesBack(v, std::string_view(out, static_cast<std::size_t>(end - out)))) return {};
  return {end};
}

// GW-BASIC's reading of one length's texts against the value, asked by the digits' accumulated
// value: the reading is monotone in it, so each answer also settles every value beyond it on
// its side, and the reader's arithmetic runs only for a value no answer so far settles. Within
// 10^24 the power is exact and the reading is correct rounding's of the accumulated digits:
// where they lie against the read-back bounds b (in units of 10^(q - dropped)).
class DoubleOrders {
 public:
  DoubleOrders(const StoredValue& v, const ReadBackInterval::Bounds& b, int dropped)
      : v_(v), b_(b), power_(PowerOfTen(dropped)), q_(b.scale + dropped), exact_(q_ >= -24 && q_ <= 24) {}
  GwOrder Of(std::uint64_t accumulated) {
    if (exact_) return Exactly(accumulated);
    if (accumulated <= below_) return GwOrder::kBelow;
    if (accumulated >= above_) return GwOrder::kAbove;
    if (accumulated >= equalLow_ && accumulated <= equalHigh_) return GwOrder::kEqual;
    const GwOrder order = GwDoubleOrder(accumulated, q_, v_.mantissa, v_.exponent);
    if (order == GwOrder::kBelow) below_ = accumulated;
    if (order == GwOrder::kAbove) above_ = accumulated;
    if (order == GwOrder::kEqual) {
      equalLow_ = std::min(equalLow_, accumulated);
      equalHigh_ = std::max(equalHigh_, accumulated);
    }
    return order;
  }

 private:
  GwOrder Exactly(std::uint64_t accumulated) const {
    const u128 c = u128{accumulated} * power_;
    if (c > UINT64_MAX) return GwOrder::kAbove;
    if (ReadBackInterval::Inside(static_cast<std::uint64_t>(c), b_)) return GwOrder::kEqual;
    return c <= b_.low ? GwOrder::kBelow : GwOrder::kAbove;
  }

  const StoredValue& v_;
  const ReadBackInterval::Bounds& b_;
  std::uint64_t power_;
  int q_;
  bool exact_;
  std::uint64_t below_ = 0;  // no text accumulates to 0
  std::uint64_t above_ = UINT64_MAX;
  std::uint64_t equalLow_ = UINT64_MAX;
  std::uint64_t equalHigh_ = 0;
};

// The candidate of one length the search takes: of those both readers give back, the nearest
// the value's truncation centre, the one below at equal distance, none ending in 0 (the text of
// fewer digits is tried as such).
class NearestPick {
 public:
  explicit NearestPick(std::uint64_t centre) : centre_(centre) {}
  // Offers the nearest of the candidates first..last, all of which both readers give back.
  void Offer(std::uint64_t first, std::uint64_t last) {
    if (first > last) return;
    if (first <= centre_ && centre_ <= last) {
      if (centre_ % 10 != 0) return Take(centre_);
      if (centre_ > first) return Take(centre_ - 1);
      if (centre_ < last) Take(centre_ + 1);
      return;
    }
    if (last < centre_) {
      if (last % 10 != 0) return Take(last);
      if (last > first) Take(last - 1);
      return;
    }
    if (first % 10 != 0) return Take(first);
    if (first < last) Take(first + 1);
  }
  // Whether a candidate from first..last could be taken before the one taken so far.
  bool Reaches(std::uint64_t first, std::uint64_t last) const {
    if (!found_) return true;
    const std::uint64_t distance = last < centre_ ? centre_ - last : first > centre_ ? first - centre_ : 0;
    return Key(distance, first > centre_) <= Key(distance_, above_);
  }
  bool Found() const { return found_; }
  std::uint64_t Taken() const { return taken_; }

 private:
  static u128 Key(std::uint64_t distance, bool above) { return (u128{distance} << 1) | (above ? 1 : 0); }
  void Take(std::uint64_t k) {
    const bool above = k > centre_;
    const std::uint64_t distance = above ? k - centre_ : centre_ - k;
    if (found_ && Key(distance, above) >= Key(distance_, above_)) return;
    found_ = true;
    taken_ = k;
    distance_ = distance;
    above_ = above;
  }

  std::uint64_t centre_;
  bool found_ = false;
  std::uint64_t taken_ = 0;
  std::uint64_t distance_ = 0;
  bool above_ = false;
};

// Offers the candidates first..last whose reading is the value, where the reading of
// accumulated(k) is monotone in k over them: a range, found by halving from each end.
template <class Accumulate>
void OfferMonotoneRun(std::uint64_t first, std::uint64_t last, Accumulate accumulated, DoubleOrders& orders,
                      NearestPick& pick) {
  if (!pick.Reaches(first, last)) return;
  const auto order = [&](std::uint64_t k) { return orders.Of(accumulated(k)); };
  const GwOrder atLast = order(last);
  if (atLast == GwOrder::kBelow) return;
  const GwOrder atFirst = order(first);
  if (atFirst == GwOrder::kAbove) return;
  // The first read at or above the value, and the last read at or below it.
  std::uint64_t low = first;
  if (atFirst == GwOrder::kBelow) {
    std::uint64_t below = first;
    std::uint64_t notBelow = last;
    while (notBelow - below > 1) {
      const std::uint64_t mid = below + (notBelow - below) / 2;
      (order(mid) == GwOrder::kBelow ? below : notBelow) = mid;
    }
    low = notBelow;
    if (order(low) == GwOrder::kAbove) return;
  }
  std::uint64_t high = last;
  if (atLast == GwOrder::kAbove) {
    std::uint64_t notAbove = low;
    std::uint64_t above = last;
    while (above - notAbove > 1) {
      const std::uint64_t mid = notAbove + (above - notAbove) / 2;
      (order(mid) == GwOrder::kAbove ? above : notAbove) = mid;
    }
    high = notAbove;
  }
  pick.Offer(low, high);
}

// x rounded to 56 significant bits, to nearest, ties to even, as RoundedTo56Bits; x below
// 2^64 - 2^7, where the result stays in 64 bits.
inline std::uint64_t Rounded56(std::uint64_t x) {
  const int length = 64 - __builtin_clzll(x | 1);
  if (length <= 56) return x;
  const int shift = length - 56;
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const std::uint64_t rest = x & ((half << 1) - 1);
  std::uint64_t kept = x >> shift;
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept << shift;
}

// Up to 10 * 2^56 the reader's digits are the text's, rounded once to 56 bits: monotone. From
// there each new digit is added to the rounded product of those before it by ten, so a text one
// greater may read lower when its head rounded the same; the texts of one head stay monotone.
constexpr std::uint64_t kRoundedOnce = 10 * (std::uint64_t{1} << 56);

// AccumulatedDigits for the head of a text of at most 19 digits, in 64 bits.
std::uint64_t AccumulatedHead(std::uint64_t head) {
  if (head < kRoundedOnce) return Rounded56(head);
  const std::uint64_t before = head / 10;
  const std::uint64_t times = Rounded56(Rounded56(before) * 10);
  return Rounded56(times + (head - before * 10));
}

// The texts first..last of one head from 10 * 2^56 up: the reader adds their last digit to the
// head's accumulation times ten, T, a multiple of its last place u of 16 or more, so they
// accumulate to T up to the digit below u / 2 and to T + u from the one above (u / 2 itself,
// a tie, to whichever is even): at most two runs of one value each.
void OfferHead(std::uint64_t head, std::uint64_t first, std::uint64_t last, DoubleOrders& orders, NearestPick& pick) {
  const std::uint64_t times = Rounded56(AccumulatedHead(head) * 10);
  const int length = 64 - __builtin_clzll(times);
  const std::uint64_t unit = std::uint64_t{1} << (length - 56);
  std::uint64_t split = head * 10 + 10;  // the first text to accumulate to T + u
  if (unit == 16) split = head * 10 + ((times / unit) % 2 != 0 ? 8 : 9);
  if (first < split && orders.Of(times) == GwOrder::kEqual) pick.Offer(first, std::min(last, split - 1));
  if (last >= split && orders.Of(times + unit) == GwOrder::kEqual) pick.Offer(std::max(first, split), last);
}

// A double of n digits that both readers give back, nearest the value first, no exact tie.
char* SearchedDouble(const StoredValue& v, const ReadBackInterval::Bounds& b, int dropped, char suffix, char* out) {
  const std::uint64_t power = PowerOfTen(dropped);
  // The candidates inside the correct-rounding interval, its ends being ties: above b.low, and
  // at most b.high (below it when that end is exact).
  const std::uint64_t first = b.low / power + 1;
  const std::uint64_t last = (b.highExact ? b.high - 1 : b.high) / power;
  if (first > last) return nullptr;
  const long q = b.scale + dropped;
  DoubleOrders orders(v, b, dropped);
  NearestPick pick(b.value / power);
  const auto heads = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t head = from / 10; head <= to / 10; ++head) {
      const std::uint64_t a = std::max(from, head * 10);
      const std::uint64_t z = std::min(to, head * 10 + 9);
      if (pick.Reaches(a, z)) OfferHead(head, a, z, orders, pick);
    }
  };
  const auto within = [&](std::uint64_t from, std::uint64_t to) {
    return std::pair{std::max(first, from), std::min(last, to)};
  };
  if (const auto [a, z] = within(1, kRoundedOnce - 1); a <= z) {
    OfferMonotoneRun(a, z, [](std::uint64_t k) { return Rounded56(k); }, orders, pick);
  }
  if (const auto [a, z] = within(kRoundedOnce, UINT64_MAX); a <= z) heads(a, z);
  if (!pick.Found()) return nullptr;
  return PutLaidOut(Trimmed({pick.Taken(), q}), v.precision, suffix, out);
}

// The fewest digits both readers give back, where the shortest text does not do for GW-BASIC:
// up to 12 digits for a single (from eight on fixed with "!"), 19 for a double, no exact tie.
// Where none does, the shortest text, which correct rounding reads back.
char* PutSearched(const StoredValue& v, const ReadBackInterval& readBack, const Significant& shortest, char suffix,
                  char* out) {
  const ReadBackInterval::Bounds& scaled = readBack.Scaled();
  const int most = v.precision == 24 ? 12 : 19;
  for (int n = shortest.count; n <= most; ++n) {
    const ReadBackInterval::Bounds b = n <= scaled.count ? scaled : readBack.ScaledAt(scaled.scale - (n - scaled.count));
    const int dropped = b.count - n;
    if (dropped < 0 || b.count > 19) continue;
    if (v.precision == 56) {
      if (char* end = SearchedDouble(v, b, dropped, suffix, out)) return end;
      continue;
    }
    const std::uint64_t power = PowerOfTen(dropped);
    std::uint64_t candidates[6];
    const int count = single_texts::SearchCandidates(b.value / power, n, candidates);
    for (int i = 0; i < count; ++i) {
      const u128 wide = u128{candidates[i]} * power;
      if (candidates[i] == 0 || wide > UINT64_MAX) continue;
      const auto c = static_cast<std::uint64_t>(wide);
      const bool tie = (c == b.low && b.lowExact) || (c == b.high && b.highExact);
      if (tie || !ReadBackInterval::Inside(c, b)) continue;
      const Significant t = Trimmed({candidates[i], b.scale + dropped});
      if (GwReadsBack(v, t, readBack, b, suffix, out)) return PutLaidOut(t, v.precision, suffix, out);
    }
  }
  return PutLaidOut(shortest, v.precision, suffix, out);
}

// The historical text where it reads back and has no exponent, otherwise the fewest digits that
// read back, laid out by their value. Below the shortcuts' range a double's historical text, 11
// decimals and no integer part, is worked out only where a multiple of 10^-11 reads back at all.
// shortcut: what the historical shortcuts made of the text, where none was written.
[[gnu::noinline]] char* PutMagnitude(const StoredValue& v, NumberStyle style, Historical shortcut, char suffix, char* out) {
  if (style == NumberStyle::kList) {
    const int digits = v.precision == 24 ? 7 : 16;
    return PutLaidOut(Trimmed(RoundedDecimal(v.mantissa, v.exponent, digits)), v.precision, suffix, out);
  }
  const bool historical = style != NumberStyle::kShortest;
  Significant shortest;
  ReadBackInterval::Bounds bounds;
  const bool quick = shortcut.decided && ShortestSignificant(v, shortest, bounds);
  if (quick) {
    // Most shortest texts are decided without the read-back interval; it is built for the rest.
    char* end = PutLaidOut(shortest, v.precision, suffix, out);
    GwVerdict verdict = QuickVerdict(v, shortest, bounds);
    if (verdict == GwVerdict::kUnsure) {
      verdict = GwGivesBack(v, shortest, std::string_view(out, static_cast<std::size_t>(end - out))) ? GwVerdict::kYes : GwVerdict::kNo;
    }
    if (verdict == GwVerdict::kYes) return end;
    return PutSearched(v, ReadBackInterval(v), shortest, suffix, out);
  }
  const ReadBackInterval readBack(v);
  if (historical && !shortcut.decided && readBack.HoldsMultipleOf(-11)) {
    const std::uint64_t decimals = FractionDecimals(v.mantissa >> 16, -(v.exponent + 16));
    if (readBack.Holds(decimals, 11)) return PutHistoricalText(0, decimals, 11, suffix, out);
  }
  if (!quick && !ShortestSignificant(v, shortest)) shortest = Trimmed(readBack.ShortestDecimal());
  char* end = PutLaidOut(shortest, v.precision, suffix, out);
  if (GwReadsBack(v, shortest, readBack, readBack.Scaled(), out, end)) return end;
  return PutSearched(v, readBack, shortest, suffix, out);
}

template <bool kHistorical>
[[gnu::always_inline]] inline std::size_t PutFloating(const StoredValue& v, NumberStyle style, char suffix, char* buffer) {
  char* out = buffer;
  if (v.zero) {
    *out++ = '0';
    *out++ = suffix;
    return 2;
  }
  if (v.negative) *out++ = '-';
  // Most historical texts are written by the shortcut alone, without the searches' frame.
  Historical shortcut;
  if constexpr (kHistorical) {
    shortcut = v.precision == 24 ? SingleHistorical(v, out) : DoubleHistorical(v, out);
    if (shortcut.end != nullptr) return static_cast<std::size_t>(shortcut.end - buffer);
  }
  return static_cast<std::size_t>(PutMagnitude(v, style, shortcut, suffix, out) - buffer);
}

}  // namespace

std::optional<NumberStyle> NumberStyleNamed(std::string_view name) {
  if (name == "historical") return NumberStyle::kHistorical;
  if (name == "shortest") return NumberStyle::kShortest;
  if (name == "list") return NumberStyle::kList;
  return std::nullopt;
}

bool SuffixChangesNothing(const char* text, std::size_t n) {
  if (n < 2 || (text[n - 1] != '!' && text[n - 1] != '#')) return false;
  int digits = 0;
  bool point = false;
  std::uint64_t whole = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
    } else if (c >= '1' && c <= '9') {
      ++digits;
      if (!point) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == '0') {
      digits += digits > 0 ? 1 : 0;
      if (!point) whole *= 10;
    } else if (c != '-') {
      return false;  // an exponent takes no suffix
    }
  }
  if (text[n - 1] == '#') return digits >= 8;
  return digits <= 7 && (point || whole > 32767);
}

namespace {

// A copy for the historical styles, whose shortcut writes most texts, and one for the others,
// each with only the frame its path needs.
// A single's text where the quick pass settles it, else the general path's.
[[gnu::noinline]] char* PutSingleLaidOut(const single_texts::SingleDigits& t, char* out) {
  if (char* end = single_texts::PutSingleDigits(t, out)) return end;
  return PutLaidOut({t.digits, t.count, t.first}, 24, '!', out);
}

// Where GW-BASIC's reader does not give back the shortest digits: the search, in the bounds
// where it can, else over the read-back interval.
[[gnu::noinline]] char* PutSearchedSingle(const StoredValue& v, const single_texts::SingleBounds& b,
                                          const single_texts::SingleDigits& shortest, char* out) {
  single_texts::SingleDigits t = shortest;
  if (single_texts::SearchSingle(b, t) == single_texts::Quick::kReadsBack) return PutSingleLaidOut(t, out);
  return PutSearched(v, ReadBackInterval(v), {shortest.digits, shortest.count, shortest.first}, '!', out);
}

// Where the shortest digits lie within a unit of an end: GW-BASIC's reader decides.
[[gnu::noinline]] char* PutUnsureSingle(const StoredValue& v, const single_texts::SingleDigits& t, char* out) {
  const Significant shortest{t.digits, t.count, t.first};
  char* end = PutLaidOut(shortest, 24, '!', out);
  if (GwGivesBack(v, shortest, std::string_view(out, static_cast<std::size_t>(end - out)))) return end;
  return PutSearched(v, ReadBackInterval(v), shortest, '!', out);
}

// A single's shortest text past the quick pass's common case: the shortest digits and their
// bounds worked out again, and what their verdict asks for.
[[gnu::noinline]] char* PutSingleShortest(const StoredValue& v, NumberStyle style, char* out) {
  single_texts::SingleDigits t;
  single_texts::SingleBounds b;
  const auto byte = static_cast<unsigned>(v.exponent + 152);
  switch (single_texts::ShortestOfSingle(static_cast<std::uint32_t>(v.mantissa), byte, t, b)) {
    case single_texts::Quick::kReadsBack:
      return PutSingleLaidOut(t, out);
    case single_texts::Quick::kNotGwBasic:
      return PutSearchedSingle(v, b, t, out);
    case single_texts::Quick::kUnsure:
      return PutUnsureSingle(v, t, out);
    case single_texts::Quick::kAskOthers:
      break;
  }
  return PutMagnitude(v, style, Historical{}, '!', out);
}

// Everything but the common case: zero, the list style, and the texts PutCommonSingle leaves.
template <bool kHistorical>
[[gnu::noinline]] std::size_t FormattedRareSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer) {
  const StoredValue v = SingleStored(bytes);
  if ((!kHistorical && style != NumberStyle::kShortest) || v.zero) return PutFloating<kHistorical>(v, style, '!', buffer);
  char* out = buffer + (v.negative ? 1 : 0);
  return static_cast<std::size_t>(PutSingleShortest(v, style, out) - buffer);
}

template <bool kHistorical>
[[gnu::noinline]] std::size_t FormattedSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer) {
  // The four bytes in file order are the word's: mantissa low, sign, exponent high.
  std::uint32_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes.data(), 4);
  } else {
    word = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  }
  if ((kHistorical || style == NumberStyle::kShortest) && word >= 0x1000000u) [[likely]] {
    buffer[0] = '-';  // written over when the value is positive
    char* out = buffer + ((word >> 23) & 1);
    if constexpr (kHistorical) {
      const StoredValue v{false, false, (word & 0x7FFFFFu) | 0x800000u, static_cast<int>(word >> 24) - 152, 24};
      if (char* end = SingleHistorical(v, out).end) return static_cast<std::size_t>(end - buffer);
    }
    if (char* end = single_texts::PutCommonSingle(word, out)) [[likely]] return static_cast<std::size_t>(end - buffer);
  }
  return FormattedRareSingle<kHistorical>(bytes, style, buffer);
}

template <bool kHistorical>
[[gnu::noinline]] std::size_t FormattedDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer) {
  return PutFloating<kHistorical>(DoubleStored(bytes), style, '#', buffer);
}

// The search for a double's digits from where the quick path left it.
[[gnu::noinline]] std::size_t SearchedFromQuickPath(const std::array<std::uint8_t, 8>& bytes, const DoubleSearch& search, char* buffer) {
  const StoredValue v = DoubleStored(bytes);
  const ReadBackInterval readBack = search.bounds.count != 0 ? ReadBackInterval(v, search.bounds) : ReadBackInterval(v);
  return static_cast<std::size_t>(PutSearched(v, readBack, search.from, '#', buffer + search.signs) - buffer);
}

bool IsHistorical(NumberStyle style) { return style == NumberStyle::kHistorical || style == NumberStyle::kHistoricalBare; }

}  // namespace

std::size_t FormatSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer) {
  return IsHistorical(style) ? FormattedSingle<true>(bytes, style, buffer) : FormattedSingle<false>(bytes, style, buffer);
}

std::size_t FormatDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer) {
  if (style != NumberStyle::kList) {
    std::optional<DoubleSearch> search;
    if (const std::size_t n = QuickDoubleText(bytes, IsHistorical(style), buffer, search); n != 0) return n;
    if (search) return SearchedFromQuickPath(bytes, *search, buffer);
  }
  return IsHistorical(style) ? FormattedDouble<true>(bytes, style, buffer) : FormattedDouble<false>(bytes, style, buffer);
}

}  // namespace klv
