#pragma once
// A single constant's fewest digits, GW-BASIC's verdict on them and their layout, in one pass of
// 64-bit arithmetic for the exponents of the shortest digits' usual table (10^-18 to 10^10).
// Nearly every single the numbers writer meets is settled here; what is not (an end of the
// interval within a unit, a text GW-BASIC reads as another value, digits past eight) is
// handed back to the general path, which gives the same answer for these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"
#include "convert/shortest_digits.h"

namespace klv::single_texts {

using u128 = unsigned __int128;

// How far the quick pass got.
enum class Quick : std::uint8_t {
  kReadsBack,   // both readers give back the digits
  kNotGwBasic,  // correct rounding does, GW-BASIC's reader does not: the search takes over
  kUnsure,      // within a unit of an end: GW-BASIC's reader itself decides
  kAskOthers,   // out of this pass's reach: the general path decides
};

// The value and the midpoints to its neighbours in units of 10^scale: their integer parts, and
// whether the ends were cut.
struct SingleBounds {
  std::uint64_t low;
  std::uint64_t value;
  std::uint64_t high;
  int scale;
  int count;  // digits of value
  bool lowExact;
  bool highExact;
  bool even;  // ends included
};

// GW-BASIC's verdict on a text whose digits, rounded to 24 bits as "!" rounds them, are c units
// of the bounds: it reads back from the midpoint below (included) to the one above (excluded),
// and its error in scaling them stays below a unit, so only a unit from an end is in doubt.
[[gnu::always_inline]] inline Quick GwVerdictAt(std::uint64_t c, const SingleBounds& b) {
  if (c < b.low || c >= b.high + 2) return Quick::kNotGwBasic;
  if (c == b.low || (c == b.low + 1 && !b.lowExact)) return Quick::kUnsure;
  if (c == b.high || (c == b.high + 1 && !b.highExact)) return Quick::kUnsure;
  return c < b.high ? Quick::kReadsBack : Quick::kNotGwBasic;
}

// Every usual single scale keeps whole numbers in units of at most 1 (scale 0 or below), no
// exponent near the ends of MBF's range (where GW-BASIC's reader may overflow or underflow)
// and an interval at least 10 units wide, so the verdict's products stay small (asserted where
// the table is made).
constexpr bool UsualScalesFit(const std::array<shortest_detail::UsualScale, 256>& scales) {
  for (std::size_t byte = 0; byte < 256; ++byte) {
    const shortest_detail::UsualScale& s = scales[byte];
    if (!s.usual) continue;
    if (byte <= 2 || byte >= 254 || s.scale > 0 || s.wide < 2 || s.digits > 11) return false;
  }
  return true;
}

// n rounded to 24 bits, half up, as "!" rounds the digits GW-BASIC accumulated.
[[gnu::always_inline]] inline std::uint64_t RoundedTo24Bits(std::uint64_t n) {
  const int length = 64 - __builtin_clzll(n | 1);
  if (length <= 24) return n;
  const int drop = length - 24;
  return ((n >> (drop - 1)) + 1) >> 1 << drop;
}

// Whether a value of count significant digits, the first at 10^first, is written fixed: from
// 0.01 to 999999 (999999.5 and up takes an exponent) and any of more than 7 digits, which with
// an exponent would read as a double.
[[gnu::always_inline]] inline bool SingleFixed(std::uint64_t digits, int count, int first) {
  if (count > 7) return true;
  if (first < -2 || first > 5) return false;
  return first < 5 || count < 7 || digits / 10 != 999999;
}

// Significant digits without trailing zeros, as Significant: count of them, the first at
// 10^first.
struct SingleDigits {
  std::uint64_t digits;
  int count;
  int first;
};

// The digits GW-BASIC accumulates for t's text (a fixed whole number's zeros included) rounded
// to 24 bits, in units of the bounds. Up to seven digits and below 2^24 they are t's own.
[[gnu::always_inline]] inline std::uint64_t GwUnits(const SingleDigits& t, const SingleBounds& b) {
  const int last = t.first - t.count + 1;
  const bool whole = last >= 0 && SingleFixed(t.digits, t.count, t.first);
  const std::uint64_t n = whole ? t.digits * kTens64[static_cast<std::size_t>(last)] : t.digits;
  const int lift = (whole ? 0 : last) - b.scale;
  return RoundedTo24Bits(n) * kTens64[static_cast<std::size_t>(lift)];
}

// Where both single passes start: the bounds of m * 2^(byte - 152) (hidden bit included) for
// its usual scale s, and the multiple of 10^wide the interval holds, if any.
struct UsualStart {
  SingleBounds b;
  int wide;               // the interval's width in digits
  std::uint64_t lowIn;    // which integer ends correct rounding reads back: ties to even
  std::uint64_t highIn;
  std::uint64_t finer;    // 10^(wide - 1)
  std::uint64_t tenths;   // the value in units of finer
  bool multiple;          // a multiple of 10^wide lies in the interval:
  std::uint64_t digits;   // its digits, the value's prefix or one more
  std::uint64_t units;    // and its value in the bounds' units
};

[[gnu::always_inline]] inline UsualStart StartOfUsual(const shortest_detail::UsualScale& s, std::uint64_t m) {
  // The value and the midpoints to its neighbours times 10^-scale: the high words of the
  // mantissa at the top of a word (4m << 38) times the table's factor.
  const bool bottom = m == (std::uint64_t{1} << 23);
  const std::uint64_t top = m << 40;
  const std::uint64_t five = s.five;
  const unsigned right = s.right;
  const auto scaled = [five, right](std::uint64_t x) { return static_cast<std::uint64_t>((u128{x} * five) >> 64) >> right; };
  const std::uint64_t value = scaled(top);
  const std::uint64_t low = scaled(top - (std::uint64_t{bottom ? 1u : 2u} << 38));
  const std::uint64_t high = scaled(top + (std::uint64_t{2} << 38));
  const bool even = (m & 1) == 0;
  const bool lowExact = s.shift + (bottom ? 1 : 0) <= 1;
  const bool highExact = s.shift <= 1;
  const int count = s.digits + (value >= s.valueTen ? 1 : 0);
  const int wide = s.wide + (high - low >= s.wideTen ? 1 : 0);
  const std::uint64_t lowIn = lowExact & even;
  const std::uint64_t highIn = !highExact | even;
  const std::uint64_t finer = kTens64[static_cast<std::size_t>(wide - 1)];
  const std::uint64_t power = finer * 10;
  const std::uint64_t tenths = shortest_detail::DividedByTenFor<24>(value, wide - 1);
  const std::uint64_t prefix = tenths / 10;
  const std::uint64_t under = prefix * power;
  const bool downIn = under + lowIn > low;
  return {{low, value, high, s.scale, count, lowExact, highExact, even},
          wide,
          lowIn,
          highIn,
          finer,
          tenths,
          downIn || under + power - highIn < high,
          prefix + (downIn ? 0 : 1),
          under + (downIn ? 0 : power)};
}

// The shortest digits of mantissa * 2^(byte - 152) (hidden bit included), as
// shortest_detail::UsualShortest finds them, the bounds they were read off, and GW-BASIC's
// verdict on their text.
[[gnu::always_inline]] inline Quick ShortestOfSingle(std::uint32_t mantissa, unsigned byte, SingleDigits& out,
                                                     SingleBounds& b) {
  const shortest_detail::UsualScale& s = shortest_detail::kSingleUsualScales[byte];
  if (!s.usual) [[unlikely]] return Quick::kAskOthers;
  const std::uint64_t m = mantissa;
  const UsualStart u = StartOfUsual(s, m);
  b = u.b;
  const std::uint64_t value = u.b.value, low = u.b.low, high = u.b.high, lowIn = u.lowIn, highIn = u.highIn;
  const std::uint64_t finer = u.finer, tenths = u.tenths;
  const int count = u.b.count, wide = u.wide;
  std::uint64_t candidate = 0;  // the text's value in the bounds' units
  if (!u.multiple) [[unlikely]] {
    // No multiple of 10^wide: of the two multiples of 10^(wide - 1) around the value the
    // nearer, else the other; neither ends in 0.
    const bool valueExact = __builtin_ctzll(m) + 2 >= s.shift;
    const auto pick = shortest_detail::PickFiner(tenths, finer, value, low, high, lowIn, highIn, valueExact);
    if (pick == shortest_detail::FinerPick::kNone) return Quick::kAskOthers;
    const bool up = pick == shortest_detail::FinerPick::kUp;
    const std::uint64_t down = tenths * finer;
    out = {tenths + (up ? 1 : 0), count - wide + 1, count - 1 + s.scale};
    candidate = down + (up ? finer : 0);
  } else {
    const std::uint64_t digits = u.digits;
    candidate = u.units;
    auto word = static_cast<std::uint32_t>(digits);  // below 10^9 + 1
    if (word % 10 == 0) {
      // The digits end in zeros; the prefix may have carried to 10^(count - wide).
      const int carry = digits == kTens64[static_cast<std::size_t>(count - wide)] ? 1 : 0;
      const int zeros = shortest_detail::StripZeros(word);
      out = {word, count - wide + carry - zeros, count - 1 + carry + s.scale};
    } else {
      out = {digits, count - wide, count - 1 + s.scale};
    }
  }
  if (out.count > 7) candidate = GwUnits(out, u.b);
  if (candidate + u.b.lowExact >= low + 2 && candidate < high) [[likely]] return Quick::kReadsBack;
  return GwVerdictAt(candidate, u.b);
}

// The candidates of n digits (prefix: the value's first n digits) to try, nearest the value
// first: from eight digits on "!" rounds them to 24 bits, half up, first; for each multiple of
// that step next to the value, the digits that round to it nearest the value.
inline int SearchCandidates(std::uint64_t prefix, int n, std::uint64_t (&out)[6]) {
  if (n <= 7) {
    out[0] = prefix;
    out[1] = prefix + 1;
    out[2] = prefix - 1;
    return prefix > 1 ? 3 : 2;
  }
  const int length = 64 - __builtin_clzll(prefix);
  const std::uint64_t step = length > 24 ? std::uint64_t{1} << (length - 24) : 1;
  const std::uint64_t start = prefix / step * step;
  int count = 0;
  for (const std::uint64_t grid : {start, start + step, start - step}) {
    if (grid < step) continue;
    const std::uint64_t least = grid - step / 2;
    const std::uint64_t most = grid + (step + 1) / 2 - 1;
    out[count++] = prefix < least ? least : prefix > most ? most : prefix;
    out[count++] = prefix + 1 < least ? least : prefix + 1 > most ? most : prefix + 1;
  }
  return count;
}

// The fewest digits from t's count up that both readers give back, nearest the value first,
// no exact tie, as the numbers writer searches them, while the bounds have the digits: kReadsBack
// with them in t; kUnsure where GW-BASIC's reader must decide one, kAskOthers past the bounds.
[[gnu::noinline]] inline Quick SearchSingle(const SingleBounds& b, SingleDigits& t) {
  for (int n = t.count; n <= b.count && n <= 12; ++n) {
    const int dropped = b.count - n;
    const std::uint64_t power = kTens64[static_cast<std::size_t>(dropped)];
    std::uint64_t candidates[6];
    const int count = SearchCandidates(b.value / power, n, candidates);
    for (int i = 0; i < count; ++i) {
      const std::uint64_t k = candidates[i];
      // The same candidate twice (a step of 1 clamps both to the grid) has the same verdict.
      if (k == 0 || (i > 0 && k == candidates[i - 1])) continue;
      const std::uint64_t c = k * power;  // at most the value's digits and one more
      const bool tie = (c == b.low && b.lowExact) || (c == b.high && b.highExact);
      const bool aboveLow = c > b.low || (c == b.low && b.lowExact && b.even);
      const bool belowHigh = c < b.high || (c == b.high && (!b.highExact || b.even));
      if (tie || !aboveLow || !belowHigh) continue;
      // Trailing zeros off: the text of fewer digits.
      std::uint64_t digits = k;
      int last = b.scale + dropped;
      const int length = DecimalDigitCount(k);
      int kept = length;
      while (kept > 1 && digits % 10 == 0) {
        digits /= 10;
        --kept;
      }
      const SingleDigits text{digits, kept, length - 1 + last};
      const Quick verdict = GwVerdictAt(GwUnits(text, b), b);
      if (verdict == Quick::kNotGwBasic) continue;
      if (verdict == Quick::kReadsBack) t = text;
      return verdict;
    }
  }
  return Quick::kAskOthers;
}

// Nine digits laid out as PutSingleDigits does, from a copy of them in a buffer.
[[gnu::noinline]] inline char* PutNineDigits(const SingleDigits& t, char* out) {
  char digits[24];
  digits[0] = static_cast<char>('0' + t.digits / 100000000);
  const std::uint64_t rest = EightDigits(static_cast<std::uint32_t>(t.digits % 100000000));
  std::memcpy(digits + 1, &rest, 8);
  std::memset(digits + 9, '0', 15);
  const int point = t.first + 1;  // digits before the decimal point
  if (point <= 0) {
    if (point < -39) return nullptr;
    *out++ = '.';
    std::memset(out, '0', 40);
    out += -point;
    std::memcpy(out, digits, 9);
    out += 9;
  } else if (point >= 9) {
    if (point > 24) return nullptr;
    std::memcpy(out, digits, 24);
    out += point;
  } else {
    std::memcpy(out, digits, 9);
    out[point] = '.';
    std::memcpy(out + point + 1, digits + point, 9 - point);
    out += 10;
  }
  *out++ = '!';
  return out;
}

// The text of count digits (1 to 8), the first at 10^first, whose ASCII word (the first digit
// in the lowest byte) is word, as the numbers writer lays them out (PutLaidOut with "!"); null
// for long runs of zeros. Writes up to 26 bytes from out.
[[gnu::always_inline]] inline char* PutSingleWord(std::uint64_t word, int count, int first, char* out) {
  constexpr std::uint64_t kZeros = 0x3030303030303030ull;
  // Fixed from 0.01 to 999999 (999999.5 and up, "999999" and a seventh digit at 10^5 and up,
  // takes an exponent) and with eight digits.
  const bool fixed = count > 7 || (first >= -2 && first <= 5 &&
                                   (first < 5 || count < 7 || (word & 0xFFFFFFFFFFFFull) != 0x393939393939ull));
  if (fixed) {
    const int point = first + 1;  // digits before the decimal point
    if (point <= 0) {
      if (point < -16) return nullptr;
      out[0] = '.';
      std::memcpy(out + 1, &kZeros, 8);
      std::memcpy(out + 9, &kZeros, 8);
      out += 1 - point;
      std::memcpy(out, &word, 8);
      out += count;
    } else if (point >= count) {
      if (point - count > 8) return nullptr;
      std::memcpy(out, &word, 8);
      std::memcpy(out + count, &kZeros, 8);
      out += point;
    } else {
      std::memcpy(out, &word, 8);
      out[point] = '.';
      const std::uint64_t tail = word >> (8 * point);
      std::memcpy(out + point + 1, &tail, 8);
      out += count + 1;
    }
    *out++ = '!';
    return out;
  }
  // d.dddE+nn: the first digit, the point and the rest in one word (at most seven digits).
  const std::uint64_t laid = count > 1 ? (word & 0xFF) | (std::uint64_t{'.'} << 8) | ((word >> 8) << 16) : word;
  std::memcpy(out, &laid, 8);
  out += count > 1 ? count + 1 : 1;
  const int magnitude = first < 0 ? -first : first;
  if (magnitude >= 100) return nullptr;
  out[0] = 'E';
  out[1] = first < 0 ? '-' : '+';
  std::memcpy(out + 2, &kDigitPairs[magnitude * 2], 2);
  return out + 4;
}

// The text of the digits as the numbers writer lays them out, for up to nine digits and short
// runs of zeros; null for the rest. Writes up to 26 bytes from out, 50 for nine digits.
[[gnu::always_inline]] inline char* PutSingleDigits(const SingleDigits& t, char* out) {
  if (t.count > 8) [[unlikely]] return t.count == 9 ? PutNineDigits(t, out) : nullptr;
  const std::uint64_t word = EightDigits(static_cast<std::uint32_t>(t.digits)) >> (8 * (8 - t.count));
  return PutSingleWord(word, t.count, t.first, out);
}

// ShortestOfSingle and PutSingleDigits for the common case alone, in the fewest steps: the
// exponent in the usual table, a multiple of 10^wide in the interval, at most eight digits,
// both readers giving them back; the zeros the digits end in are found in their ASCII word.
// Null for every other case, which ShortestOfSingle then takes in full.
[[gnu::always_inline]] inline char* PutCommonSingle(std::uint32_t word, char* out) {
  const shortest_detail::UsualScale& s = shortest_detail::kSingleUsualScales[word >> 24];
  if (!s.usual) [[unlikely]] return nullptr;
  const std::uint64_t m = (word & 0x7FFFFFu) | 0x800000u;
  const UsualStart u = StartOfUsual(s, m);
  const std::uint64_t value = u.b.value, low = u.b.low, high = u.b.high, lowIn = u.lowIn, highIn = u.highIn;
  const std::uint64_t finer = u.finer, tenths = u.tenths;
  const int count = u.b.count, wide = u.wide;
  std::uint64_t digits = 0;
  std::uint64_t candidate = 0;
  int length = 0;
  int carry = 0;
  if (!u.multiple) {
    // No multiple of 10^wide: of the two multiples of 10^(wide - 1) around the value the
    // nearer, else the other; neither ends in 0.
    const bool valueExact = __builtin_ctzll(m) + 2 >= s.shift;
    const auto pick = shortest_detail::PickFiner(tenths, finer, value, low, high, lowIn, highIn, valueExact);
    if (pick == shortest_detail::FinerPick::kNone) [[unlikely]] return nullptr;
    const bool up = pick == shortest_detail::FinerPick::kUp;
    digits = tenths + (up ? 1 : 0);
    candidate = tenths * finer + (up ? finer : 0);
    length = count - wide + 1;
  } else {
    digits = u.digits;
    candidate = u.units;
    // The prefix's digits, or one more where it carried to 10^(count - wide).
    length = count - wide;
    carry = digits >= kTens64[static_cast<std::size_t>(length)] ? 1 : 0;
    length += carry;
  }
  if (length > 8) [[unlikely]] return nullptr;
  const std::uint64_t ascii = EightDigits(static_cast<std::uint32_t>(digits));
  const int zeros = TrailingZeroDigits(ascii);
  const int kept = length - zeros;
  const int first = count - 1 + carry + s.scale;
  // GW-BASIC's verdict as in ShortestOfSingle: eight digits keep no zeros (the digits are t's).
  std::uint64_t units = candidate;
  if (kept > 7) units = GwUnits({digits, kept, first}, u.b);
  if (units + u.b.lowExact < low + 2 || units >= high) [[unlikely]] return nullptr;
  return PutSingleWord(ascii >> (8 * (8 - length)), kept, first, out);
}

}  // namespace klv::single_texts
