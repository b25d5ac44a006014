#include "convert/double_texts.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"
#include "convert/gwbasic_reader.h"
#include "convert/numeric_constants.h"
#include "convert/shortest_digits.h"

namespace klv {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;
using Bounds = ReadBackInterval::Bounds;

constexpr std::uint64_t kThreshold = 999999;
// What the historical steps add to a fraction with an integer part before rounding it to 11
// decimals in their 40-bit real, in units of 2^-80.
constexpr std::uint64_t kAddend = 604462909807;
constexpr std::uint64_t kPlaces = 100000000000;  // 10^11
// Below this integer part the historical digits, 11 decimals, stay below 2^56.
constexpr std::uint64_t kExactIntegers = 720575;
constexpr u128 kExactDigits = u128{1} << 56;

constexpr int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// A non-zero double as stored: the seven mantissa bytes in file order are the low bytes of one
// word, the sign in the top bit of the seventh, the exponent byte last.
[[gnu::always_inline]] inline StoredValue Stored(const std::array<std::uint8_t, 8>& b) {
  StoredValue v;
  v.precision = 56;
  v.zero = false;
  v.negative = (b[6] & 0x80) != 0;
  std::uint64_t m = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&m, b.data(), 8);
    m = (m & 0x007FFFFFFFFFFFFFull) | (std::uint64_t{1} << 55);
  } else {
    m = 0x80u | (b[6] & 0x7Fu);
    for (int i = 5; i >= 0; --i) m = (m << 8) | b[static_cast<std::size_t>(i)];
  }
  v.mantissa = m;
  v.exponent = b[7] - 184;
  return v;
}

// What the historical steps make of a value from 2^-33 up: its text written, none due (it has
// an exponent or does not read back), or one the general path decides (GW-BASIC's reader then
// runs).
enum class Shortcut { kWritten, kNotDue, kAsk };

// x rounded to 40 significant bits, half up, as the 6-byte real rounds a sum.
[[gnu::always_inline]] inline u128 RoundedTo40Bits(u128 x) {
  const int bits = BitLength(x);
  if (bits <= 40) return x;
  const int shift = bits - 40;
  return ((x >> (shift - 1)) + 1) >> 1 << shift;
}

// Whether decimals * 10^-11 lies between the midpoints to the value's neighbours (ends included
// for an even mantissa), the value's fraction being fractionBits * 2^-shift: in units of
// 10^-11 * 2^-shift the difference is within half of 10^11. Up to a shift of 61 the difference,
// within 2^52.6 + 0.65 * 2^61, is its own 64-bit remainder.
[[gnu::always_inline]] inline bool DecimalsReadBack(std::uint64_t decimals, const StoredValue& v, int shift) {
  const bool even = (v.mantissa & 1) == 0;
  const bool bottom = v.mantissa == std::uint64_t{1} << 55;
  if (shift <= 61) {
    const std::uint64_t fractionBits = v.mantissa & ((std::uint64_t{1} << shift) - 1);
    const auto difference = static_cast<std::int64_t>((decimals << shift) - fractionBits * kPlaces);
    constexpr auto up = static_cast<std::int64_t>(kPlaces / 2);
    const std::int64_t down = bottom ? up / 2 : up;
    return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
  }
  const u128 fractionBits = shift < 64 ? v.mantissa & ((std::uint64_t{1} << shift) - 1) : u128{v.mantissa};
  const auto power = static_cast<i128>(kPlaces);
  const i128 difference = static_cast<i128>(u128{decimals} << (shift + 2)) - static_cast<i128>(fractionBits * 4) * power;
  const i128 up = 2 * power;
  const i128 down = (bottom ? 1 : 2) * power;
  return (difference > -down || (difference == -down && even)) && (difference < up || (difference == up && even));
}

// The integer's digits (below 10^6), "." and the 11 decimals without their trailing zeros, "#".
[[gnu::always_inline]] inline char* PutHistoricalText(std::uint64_t integer, std::uint64_t decimals, char* out) {
  if (integer != 0) {
    const std::uint64_t whole = EightDigits(static_cast<std::uint32_t>(integer));
    const int lead = LeadingZeroDigits(whole);
    const std::uint64_t head = whole >> (8 * lead);
    std::memcpy(out, &head, 8);
    out += 8 - lead;
  }
  const auto high = static_cast<std::uint32_t>(decimals / 100000000);
  const auto low = static_cast<std::uint32_t>(decimals % 100000000);
  const std::uint64_t highWord = EightDigits(high);
  const std::uint64_t lowWord = EightDigits(low);
  const std::uint64_t highDigits = highWord >> 40;
  out[0] = '.';
  std::memcpy(out + 1, &highDigits, 8);
  std::memcpy(out + 4, &lowWord, 8);
  const int used = low != 0 ? 11 - TrailingZeroDigits(lowWord) : high != 0 ? 3 - TrailingZeroDigits(highWord) : 0;
  out += 1 + used;
  *out++ = '#';
  return out;
}

// The historical steps for a value from 2^-33 to 2^40 (k = 168 - exponent byte from 1 to 72), in
// units of 2^-80: its 6-byte real is its first 40 bits, and a fraction of 1/2 or more is 40
// binary places above the addend, which then changes nothing. A carry of the decimals into the
// integer part is lost, as the historical steps lose it: no text is then due.
Shortcut PutHistorical(const StoredValue& v, char* out, char*& end) {
  const std::uint64_t mantissa = v.mantissa >> 16;
  const int k = -(v.exponent + 16);
  const std::uint64_t integer = k < 64 ? mantissa >> k : 0;
  const std::uint64_t fraction = k < 64 ? mantissa & ((std::uint64_t{1} << k) - 1) : mantissa;
  if (integer > kThreshold || (integer == kThreshold && fraction != 0)) return Shortcut::kNotDue;
  std::uint64_t decimals = 0;
  if (integer != 0) {
    const u128 scaled = u128{fraction} << (80 - k);
    const u128 rounded = fraction >= (std::uint64_t{1} << (k - 1)) ? scaled : RoundedTo40Bits(scaled + kAddend);
    decimals = static_cast<std::uint64_t>((rounded * kPlaces + (u128{1} << 79)) >> 80);
  } else {
    // k is 40 or more: the quotient by 2^(k - 1), rounded half up, from the 2^39th part.
    const auto part = static_cast<std::uint64_t>((u128{fraction} * kPlaces) >> 39);
    decimals = ((part >> (k - 40)) + 1) >> 1;
  }
  if (decimals == kPlaces || !DecimalsReadBack(decimals, v, -v.exponent)) return Shortcut::kNotDue;
  // From 720575 up an odd last digit takes the digits past 2^56, where GW-BASIC's reader rounds.
  if (integer >= kExactIntegers && decimals % 2 != 0) return Shortcut::kAsk;
  end = PutHistoricalText(integer, decimals, out);
  return Shortcut::kWritten;
}

// Whether some multiple of 10^-11 lies within half a unit of the value's last place: fraction
// * 10^11, in units of 2^-shift, within half of 10^11 of a whole multiple of 2^shift. Where none
// does, no historical text reads back, whatever decimals its steps make.
[[gnu::always_inline]] inline bool HistoricalMayReadBack(const StoredValue& v) {
  const int shift = -v.exponent;  // 17 to 88 from 2^-33 to 2^40
  const u128 mask = (u128{1} << shift) - 1;
  const u128 rest = (u128{v.mantissa} & mask) * kPlaces & mask;
  constexpr std::uint64_t kHalf = kPlaces / 2;
  return rest <= kHalf || mask + 1 - rest <= kHalf;
}

// Fixed layout from 0.01 to 999999; the digits of 999999.5 start where those of 853686.6787 do
// but lie above.
[[gnu::always_inline]] inline bool InFixedRange(const Significant& t) {
  if (t.firstExponent < -2 || t.firstExponent > 5) return false;
  if (t.firstExponent < 5) return true;
  return t.count <= 6 || t.significand / kTens64[static_cast<std::size_t>(t.count - 6)] != 999999;
}

// x rounded to 56 significant bits, to nearest, ties to even, as GW-BASIC's math rounds.
constexpr u128 RoundedTo56Bits(u128 x) {
  const int length = BitLength(x);
  if (length <= 56) return x;
  const int shift = length - 56;
  u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept << shift;
}

// The digits of n as GW-BASIC's reader accumulates them: exact below 2^56; the digit that takes
// them past it is added and the sum rounded to 56 bits (up to 2^57 an odd sum by one, to the
// even half), and each digit after that multiplies by ten and adds, each step rounded.
u128 AccumulatedPastOnce(std::uint64_t n);
[[gnu::always_inline]] inline u128 AccumulatedDigits(std::uint64_t n) {
  if (n < kExactDigits) return n;
  if (n < 2 * kExactDigits) return n % 2 == 0 ? n : (n >> 1) % 2 == 0 ? n - 1 : n + 1;
  if (n < 10 * kExactDigits) return RoundedTo56Bits(n);
  return AccumulatedPastOnce(n);
}
u128 AccumulatedPastOnce(std::uint64_t n) {
  const std::uint64_t head = n / 10;
  const auto digit = static_cast<unsigned>(n - head * 10);
  const u128 times = RoundedTo56Bits(AccumulatedDigits(head) * 10);
  return digit != 0 ? RoundedTo56Bits(times + digit) : times;
}

// 10^k in GW-BASIC's table, rounded to 56 bits: mantissa * 2^exponent.
struct TablePower {
  std::uint64_t mantissa;
  int exponent;
};
constexpr int kLargestTablePower = 38;
constexpr std::array<TablePower, kLargestTablePower + 1> kTablePowers = [] {
  std::array<TablePower, kLargestTablePower + 1> powers{};
  u128 five = 1;
  for (int k = 0; k <= kLargestTablePower; ++k) {
    const int length = BitLength(five);
    const int shift = length > 56 ? length - 56 : 0;
    const u128 rounded = RoundedTo56Bits(five) >> shift;
    powers[static_cast<std::size_t>(k)] = {static_cast<std::uint64_t>(rounded), k + shift};
    five *= 5;
  }
  return powers;
}();

// Whether the accumulated digits times or divided by 10^power from the table, rounded once to
// 56 bits, to nearest, ties to even, give v: the exact product or quotient must lie between the
// midpoints to v's neighbours, compared in integers without dividing.
bool ScaledDigitsReadBack(u128 digits, long power, const StoredValue& v) {
  const int length = BitLength(digits);
  const int shift = length > 56 ? length - 56 : 0;
  const u128 a = digits >> shift;  // exact: the digits hold 56 bits
  const TablePower& p = kTablePowers[static_cast<std::size_t>(power < 0 ? -power : power)];
  // The midpoints as (4m - 2 or 1) and (4m + 2), in units of 2^(exponent - 2).
  const u128 low = u128{v.mantissa} * 4 - (v.mantissa == std::uint64_t{1} << 55 ? 1 : 2);
  const u128 high = u128{v.mantissa} * 4 + 2;
  const bool even = (v.mantissa & 1) == 0;
  // power >= 0: a * p * 2^(shift + p.exponent) against the midpoints * 2^(v.exponent - 2);
  // power < 0: a * 2^shift / (p * 2^p.exponent) against them, both sides times p.
  const u128 left = power >= 0 ? a * p.mantissa : a;
  const int leftExponent = power >= 0 ? shift + p.exponent : shift - p.exponent;
  const u128 lowRight = power >= 0 ? low : low * p.mantissa;
  const u128 highRight = power >= 0 ? high : high * p.mantissa;
  // By the place of the top bit, then with the one of the larger exponent shifted down to the
  // other's, which keeps it below 2^116.
  const auto compare = [&](u128 right) {
    const int ex = leftExponent;
    const int ey = v.exponent - 2;
    const int tx = BitLength(left) + ex;
    const int ty = BitLength(right) + ey;
    if (tx != ty) return tx < ty ? -1 : 1;
    const u128 x = ex > ey ? left << (ex - ey) : left;
    const u128 y = ey > ex ? right << (ey - ex) : right;
    return x < y ? -1 : x > y ? 1 : 0;
  };
  const int againstLow = compare(lowRight);
  const int againstHigh = compare(highRight);
  return (againstLow > 0 || (againstLow == 0 && even)) && (againstHigh < 0 || (againstHigh == 0 && even));
}

// The shortest digits of a value in the usual range (convert/shortest_digits.h): value * 10^n
// and the midpoints to its neighbours as the high words of one product each, then the digits
// read off the interval's width. Kept in locals, so that the checks below need no memory.
struct Shortest {
  Significant digits;
  Bounds bounds;
};
[[gnu::always_inline]] inline bool UsualShortest(const StoredValue& v, const shortest_detail::UsualScale& s, Shortest& out) {
  constexpr int spare = 6;  // 4m << spare fills the word
  const std::uint64_t m = v.mantissa;
  const bool bottom = m == std::uint64_t{1} << 55;
  const std::uint64_t top = m << 8;
  const auto scaled = [&s](std::uint64_t x) { return static_cast<std::uint64_t>((u128{x} * s.five) >> 64) >> s.right; };
  const std::uint64_t value = scaled(top);
  const std::uint64_t low = scaled(top - ((bottom ? std::uint64_t{1} : 2) << spare));
  const std::uint64_t high = scaled(top + (std::uint64_t{2} << spare));
  const bool even = (m & 1) == 0;
  const bool lowExact = s.shift + (bottom ? 1 : 0) <= 1;
  const bool highExact = s.shift <= 1;
  const bool valueExact = __builtin_ctzll(m) + 2 >= s.shift;
  const int count = s.digits + (value >= s.valueTen ? 1 : 0);
  const int wide = s.wide + (high - low >= s.wideTen ? 1 : 0);
  out.bounds = {low, value, high, s.scale, count, lowExact, valueExact, highExact, even};
  // A multiple c at or below the value reads back when c + lowIn > low, one above it when
  // c - highIn < high. The interval holds at most one multiple of 10^wide.
  const std::uint64_t lowIn = lowExact & even;
  const std::uint64_t highIn = !highExact | even;
  const std::uint64_t finer = kTens64[static_cast<std::size_t>(wide - 1)];
  const std::uint64_t power = finer * 10;
  const std::uint64_t tenths = DividedByTenTo(value, wide - 1);
  const std::uint64_t prefix = tenths / 10;
  const std::uint64_t under = prefix * power;
  const bool downIn = under + lowIn > low;
  if (!downIn && under + power - highIn >= high) [[unlikely]] {
    // None: of the two multiples of 10^(wide - 1) around the value the nearer, else the other.
    const std::uint64_t down = tenths * finer;
    const std::uint64_t rest = value - down;
    const std::uint64_t half = finer / 2;
    const bool downNearer = rest < half || (rest == half && valueExact && tenths % 2 == 0);
    const bool finerDownIn = down + lowIn > low;
    const bool finerUpIn = down + finer - highIn < high;
    if (!finerDownIn && !finerUpIn) return false;
    out.digits = {tenths + ((finerUpIn && (!downNearer || !finerDownIn)) ? 1 : 0), count - wide + 1, count - 1 + s.scale};
    return true;
  }
  std::uint64_t digits = prefix + (downIn ? 0 : 1);
  if (digits % 10 == 0) [[unlikely]] {
    // The digits end in zeros; the prefix may have carried to 10^(count - wide).
    const int carry = digits == kTens64[static_cast<std::size_t>(count - wide)] ? 1 : 0;
    const int zeros = shortest_detail::StripZeros(digits);
    out.digits = {digits, count - wide + carry - zeros, count - 1 + carry + s.scale};
    return true;
  }
  out.digits = {digits, count - wide, count - 1 + s.scale};
  return true;
}

// GW-BASIC's reading of the text of the shortest digits t, which correct rounding reads back:
// the value, another, or unsettled here. Its digits are those of the text, trailing zeros of a
// fixed whole number included; with the power exact (10^24 at most) and the digits too, it is
// correct rounding's reading; otherwise the accumulated digits are scaled by the table's power.
enum class Reading { kValue, kOther, kAsk };
[[gnu::always_inline]] inline Reading GwReading(const StoredValue& v, const Significant& t, const Bounds& b) {
  const long last = t.firstExponent - t.count + 1;
  std::uint64_t n = t.significand;
  long q = last;
  if (last >= 0 && InFixedRange(t)) [[unlikely]] {
    if (last > 19) return Reading::kAsk;
    const u128 whole = u128{n} * kTens64[static_cast<std::size_t>(last)];
    if (whole > UINT64_MAX) return Reading::kAsk;
    n = static_cast<std::uint64_t>(whole);
    q = 0;
  }
  // With the power exact, digits below 2^56, or below 2^57 and even, are read as correct
  // rounding reads them.
  const bool exactPower = q >= -24 && q <= 24;
  if (exactPower && (n < kExactDigits || (n < 2 * kExactDigits && n % 2 == 0))) return Reading::kValue;
  const u128 digits = AccumulatedDigits(n);
  // Beyond the table the reader divides twice.
  if (q < -kLargestTablePower || q > kLargestTablePower) {
    return GwDoubleOrder(digits, static_cast<int>(q), v.mantissa, v.exponent) == GwOrder::kEqual ? Reading::kValue : Reading::kOther;
  }
  if (exactPower && digits <= UINT64_MAX) {
    const long lift = q - b.scale;
    if (lift < 0) return Reading::kAsk;
    if (lift > 19) return Reading::kOther;
    const u128 c = digits * kTens64[static_cast<std::size_t>(lift)];
    return c <= UINT64_MAX && ReadBackInterval::Inside(static_cast<std::uint64_t>(c), b) ? Reading::kValue : Reading::kOther;
  }
  return ScaledDigitsReadBack(digits, q, v) ? Reading::kValue : Reading::kOther;
}

// The count digits (1 to 20) of n at out; 24 bytes are written.
[[gnu::always_inline]] inline void PutSignificand(std::uint64_t n, int count, char* out) {
  if (count <= 8) {
    const std::uint64_t word = EightDigits(static_cast<std::uint32_t>(n)) >> (8 * (8 - count));
    std::memcpy(out, &word, 8);
    return;
  }
  if (count > 16) {
    const std::uint64_t head = n / 10000000000000000;
    n -= head * 10000000000000000;
    const int lead = count - 16;
    if (lead == 1) {
      *out = static_cast<char>('0' + head);
    } else {
      const std::uint64_t word = EightDigits(static_cast<std::uint32_t>(head)) >> (8 * (8 - lead));
      std::memcpy(out, &word, 8);
    }
    out += lead;
    count = 16;
  }
  const std::uint64_t upper = n / 100000000;
  const std::uint64_t highWord = EightDigits(static_cast<std::uint32_t>(upper)) >> (8 * (16 - count));
  const std::uint64_t lowWord = EightDigits(static_cast<std::uint32_t>(n - upper * 100000000));
  std::memcpy(out, &highWord, 8);
  std::memcpy(out + count - 8, &lowWord, 8);
}

// Fixed with "#" (the point after a whole number's zeros), or with "D" and the exponent, which
// takes no suffix. The digits are written once, a little ahead where a point goes among them.
[[gnu::always_inline]] inline char* PutLaidOut(const Significant& t, char* out) {
  const int count = t.count;
  if (!InFixedRange(t)) {
    PutSignificand(t.significand, count, out + 1);
    out[0] = out[1];
    out[1] = '.';
    out += count == 1 ? 1 : count + 1;
    out[0] = 'D';
    out[1] = t.firstExponent < 0 ? '-' : '+';
    const auto magnitude = static_cast<std::uint32_t>(std::labs(t.firstExponent));  // below 100 for a double
    std::memcpy(out + 2, &kDigitPairs[magnitude * 2], 2);
    return out + 4;
  }
  const int point = static_cast<int>(t.firstExponent) + 1;  // digits before the point: -1 to 6
  if (point <= 0) {
    out[0] = '.';
    out[1] = '0';
    PutSignificand(t.significand, count, out + 1 - point);
    out += 1 - point + count;
  } else if (point >= count) {
    PutSignificand(t.significand, count, out);
    std::memset(out + count, '0', 8);
    out[point] = '.';
    out += point + 1;
  } else {
    // The first point digits (at most 6) moved back over the byte before them, "." after them.
    PutSignificand(t.significand, count, out + 1);
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t ahead = 0;
      std::uint64_t placed = 0;
      std::memcpy(&ahead, out + 1, 8);
      std::memcpy(&placed, out, 8);
      const std::uint64_t moved = (std::uint64_t{1} << (8 * point)) - 1;
      const std::uint64_t dot = std::uint64_t{0xFF} << (8 * point);
      const std::uint64_t word = (ahead & moved) | (placed & ~(moved | dot)) | (std::uint64_t{'.'} << (8 * point));
      std::memcpy(out, &word, 8);
    } else {
      for (int i = 0; i < point; ++i) out[i] = out[i + 1];
      out[point] = '.';
    }
    out += count + 1;
  }
  *out++ = '#';
  return out;
}

// The text of t, the shortest digits of v (after its sign at out), read off bounds b: the
// historical text where it is due and reads back, otherwise t's where GW-BASIC reads it as v;
// 0 where the search (set up in search) or the general path decides.
template <bool kHistorical>
[[gnu::always_inline]] inline std::size_t PutShortest(const StoredValue& v, int byte, const Significant& t, const Bounds& b,
                                                      char* buffer, char* out, std::optional<DoubleSearch>& search) {
  // Below 2^-33 (byte 96) the general path tries a historical text, a multiple of 10^-11,
  // where one reads back: then the shortest digits end at 10^-11 or above.
  if (kHistorical && byte < 96 && t.firstExponent - t.count + 1 >= -11) return 0;
  const Reading reading = GwReading(v, t, b);
  if (reading == Reading::kValue) [[likely]] return static_cast<std::size_t>(PutLaidOut(t, out) - buffer);
  if (reading == Reading::kOther) {
    // The search reads its candidates off bounds of 19 digits or fewer.
    search.emplace(DoubleSearch{t, b, static_cast<std::size_t>(out - buffer)});
    if (b.count > 19) search->bounds.count = 0;
  }
  return 0;
}

// Outside the usual scales: the wider products, else the read-back interval, find the digits.
template <bool kHistorical>
[[gnu::noinline]] std::size_t PutUnusual(const StoredValue& v, int byte, char* buffer, char* out,
                                         std::optional<DoubleSearch>& search) {
  Significant t;
  Bounds b;
  if (!shortest_detail::WiderShortest(v, t, &b)) {
    const ReadBackInterval readBack(v);
    t = Trimmed(readBack.ShortestDecimal());
    b = readBack.Scaled();
  }
  return PutShortest<kHistorical>(v, byte, t, b, buffer, out, search);
}

template <bool kHistorical>
[[gnu::always_inline]] inline std::size_t QuickText(const std::array<std::uint8_t, 8>& bytes, char* buffer,
                                                    std::optional<DoubleSearch>& search) {
  const int byte = bytes[7];
  if (byte == 0) {
    buffer[0] = '0';
    buffer[1] = '#';
    return 2;
  }
  // Next to the range's ends GW-BASIC's reader may overflow or underflow.
  if (byte <= 2 || byte >= 254) return 0;
  const StoredValue v = Stored(bytes);
  char* out = buffer;
  if (v.negative) *out++ = '-';
  // From 2^-33 to 2^40 (bytes 96 to 167) the historical text, where one may read back.
  if (kHistorical && byte >= 96 && byte < 168 && HistoricalMayReadBack(v)) {
    char* end = nullptr;
    const Shortcut shortcut = PutHistorical(v, out, end);
    if (shortcut == Shortcut::kWritten) return static_cast<std::size_t>(end - buffer);
    if (shortcut == Shortcut::kAsk) return 0;
  }
  const shortest_detail::UsualScale& scale = shortest_detail::kDoubleUsualScales[static_cast<std::size_t>(byte)];
  if (!scale.usual) [[unlikely]] return PutUnusual<kHistorical>(v, byte, buffer, out, search);
  Shortest shortest;
  if (!UsualShortest(v, scale, shortest)) return 0;
  return PutShortest<kHistorical>(v, byte, shortest.digits, shortest.bounds, buffer, out, search);
}

}  // namespace

std::size_t QuickDoubleText(const std::array<std::uint8_t, 8>& bytes, bool historical, char* buffer,
                            std::optional<DoubleSearch>& search) {
  return historical ? QuickText<true>(bytes, buffer, search) : QuickText<false>(bytes, buffer, search);
}

}  // namespace klv
