#include "convert/double_texts.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"
#include "convert/gwbasic_digits.h"
#include "convert/gwbasic_reader.h"
#include "convert/numeric_constants.h"
#include "convert/shortest_digits.h"

namespace klv {

namespace {

using namespace gwbasic_digits;
using Bounds = ReadBackInterval::Bounds;

constexpr std::uint64_t kThreshold = 999999;

// A non-zero double as stored, the exponent byte last.
[[gnu::always_inline]] inline StoredValue Stored(const std::array<std::uint8_t, 8>& b) {
  StoredValue v;
  v.precision = 56;
  v.zero = false;
  v.negative = (b[6] & 0x80) != 0;
  v.mantissa = StoredDoubleMantissa(b);
  v.exponent = b[7] - 184;
  return v;
}

// What the historical steps make of a value from 2^-33 up: its text written, none due (it has
// an exponent or does not read back), or one the general path decides (GW-BASIC's reader then
// runs).
enum class Shortcut { kWritten, kNotDue, kAsk };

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
  // k is 40 or more without an integer part.
  const std::uint64_t decimals = integer != 0 ? WholeDecimals(fraction, k) : FractionOnlyDecimals(fraction, k);
  if (decimals == kDoublePlaces || !DoubleDecimalsReadBack(decimals, v, -v.exponent)) return Shortcut::kNotDue;
  // From 720575 up an odd last digit takes the digits past 2^56, where GW-BASIC's reader rounds.
  if (integer >= kDoubleExactIntegers && decimals % 2 != 0) return Shortcut::kAsk;
  end = PutDoubleHistoricalText(integer, decimals, out);
  return Shortcut::kWritten;
}

// Whether some multiple of 10^-11 lies within half a unit of the value's last place: fraction
// * 10^11, in units of 2^-shift, within half of 10^11 of a whole multiple of 2^shift. Where none
// does, no historical text reads back, whatever decimals its steps make.
[[gnu::always_inline]] inline bool HistoricalMayReadBack(const StoredValue& v) {
  const int shift = -v.exponent;  // 17 to 88 from 2^-33 to 2^40
  const u128 mask = (u128{1} << shift) - 1;
  const u128 rest = (u128{v.mantissa} & mask) * kDoublePlaces & mask;
  constexpr std::uint64_t kHalf = kDoublePlaces / 2;
  return rest <= kHalf || mask + 1 - rest <= kHalf;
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
  Significant t;
  Bounds b;
  if (!shortest_detail::UsualShortest<56, true>(v, scale, t, &b)) return 0;
  return PutShortest<kHistorical>(v, byte, t, b, buffer, out, search);
}

}  // namespace

std::size_t QuickDoubleText(const std::array<std::uint8_t, 8>& bytes, bool historical, char* buffer,
                            std::optional<DoubleSearch>& search) {
  return historical ? QuickText<true>(bytes, buffer, search) : QuickText<false>(bytes, buffer, search);
}

}  // namespace klv
