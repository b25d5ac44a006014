// The converter's texts of single and double constants against those of the code before the
// power table (tests/reference_constants.cpp), which knew only correct rounding: where its text
// is one GW-BASIC's reader also gives back, the texts agree; every single at a stride in the normal run,
// every single of every exponent with KLV_EXHAUSTIVE=1 ctest -L exhaustive, and random
// doubles of every exponent; in both styles, and the read-back questions the texts rest on.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/decimal_digits.h"
#include "convert/digit_chunks.h"
#include "convert/gwbasic_reader.h"
#include "convert/numeric_constants.h"
#include "convert/shortest_digits.h"
#include "tests/reference_constants.h"
#include "tests/reference_shortest.h"

namespace klv {
namespace {

namespace before = reference_constants;

std::array<std::uint8_t, 4> SingleBytes(std::uint32_t bits, int exponentByte) {
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(exponentByte)};
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
    text += ' ';
  }
  return text;
}

// Whether GW-BASIC's reader stores the operand's bytes for its text (a sign aside).
template <std::size_t N>
bool GwReadsBack(std::string_view text, std::array<std::uint8_t, N> bytes) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  bytes[N - 2] &= 0x7F;
  const GwNumber n = ReadAsGwBasic(text);
  if (n.outcome != GwReadOutcome::kValue) return false;
  if constexpr (N == 4) {
    return n.type == GwNumberType::kSingle && n.single == bytes;
  } else {
    return n.type == GwNumberType::kDouble && n.dbl == bytes;
  }
}

// The first difference between the two texts of an operand, or "" when they agree. Where the
// text of before is one GW-BASIC reads as another value, the historical style may write
// another: the search for a text both readers give back is tested on its own.
template <std::size_t N, class Now, class Then>
std::string Difference(const std::array<std::uint8_t, N>& bytes, NumberStyle style, Now now, Then then) {
  char a[kFloatingBufferSize];
  char b[kFloatingBufferSize];
  const std::size_t na = now(bytes, style, a);
  const std::size_t nb = then(bytes, style, b);
  if (na == nb && std::memcmp(a, b, na) == 0) return {};
  if (style == NumberStyle::kHistorical && !GwReadsBack(std::string_view(b, nb), bytes)) return {};
  return Hex(bytes.data(), N) + (style == NumberStyle::kList ? "short: " : "exact: ") + std::string(a, na) +
         " where it was " + std::string(b, nb);
}

std::string SingleDifference(std::uint32_t bits, int exponentByte) {
  const auto bytes = SingleBytes(bits, exponentByte);
  for (const NumberStyle style : {NumberStyle::kHistorical, NumberStyle::kList}) {
    std::string d = Difference(bytes, style, FormatSingle, before::FormatSingle);
    if (!d.empty()) return d;
  }
  return {};
}

// Every exponent, the mantissa bits from first in steps of stride, on a few threads; the first
// difference found, or "".
std::string SweepSingles(std::uint32_t first, std::uint32_t stride) {
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<int> nextExponent{1};
  std::vector<std::string> found(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int e = nextExponent++; e <= 255 && found[t].empty(); e = nextExponent++) {
        for (std::uint32_t bits = first; bits < (1u << 23); bits += stride) {
          std::string d = SingleDifference(bits, e);
          if (!d.empty()) {
            found[t] = std::move(d);
            break;
          }
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& d : found) {
    if (!d.empty()) return d;
  }
  return {};
}

TEST(SingleSweep, EveryExponentAtAStrideGivesTheTextsOfBefore) {
  EXPECT_EQ(SweepSingles(0, 251), "");
  EXPECT_EQ(SweepSingles(250, 4093), "");
}

// The edges of each binade: its bottom, where the neighbour below is nearer, and its top.
TEST(SingleSweep, BinadeEdgesAndSignsGiveTheTextsOfBefore) {
  for (int e = 1; e <= 255; ++e) {
    for (const std::uint32_t bits : {0u, 1u, 2u, 3u, 0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu}) {
      for (const std::uint32_t sign : {0u, 0x800000u}) {
        ASSERT_EQ(SingleDifference(bits | sign, e), "");
      }
    }
  }
}

// Every single of every exponent: 2^31 values. Opt in with KLV_EXHAUSTIVE=1 ctest -L exhaustive.
TEST(ExhaustiveSweep, EverySingleGivesTheTextOfBefore) {
  if (std::getenv("KLV_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set KLV_EXHAUSTIVE=1 to sweep every single";
  EXPECT_EQ(SweepSingles(0, 1), "");
}

std::array<std::uint8_t, 8> RandomDouble(std::mt19937_64& random) {
  std::array<std::uint8_t, 8> bytes{};
  const std::uint64_t bits = random();
  for (std::size_t i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // Mostly every exponent alike; one in four near the mantissa's edges, where the neighbours
  // are nearest and ties happen.
  const std::uint64_t shape = random() % 8;
  if (shape == 0) bytes[0] = bytes[1] = bytes[2] = 0;
  if (shape == 1) bytes[0] = bytes[1] = bytes[2] = 0xFF;
  bytes[7] = static_cast<std::uint8_t>(1 + random() % 255);
  return bytes;
}

// A double's bytes for the 56-bit mantissa m (hidden bit included) times 2^(binary - 56).
std::array<std::uint8_t, 8> DoubleBytes(std::uint64_t m, int binary) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(m >> (8 * i));
  bytes[6] &= 0x7F;
  bytes[7] = static_cast<std::uint8_t>(binary + 128);
  return bytes;
}

// What people type, rounded to a double: short decimals over the fixed range and beyond.
std::array<std::uint8_t, 8> TypedDouble(std::mt19937_64& random) {
  const std::uint64_t digits = 1 + random() % 999999999 / (1 + random() % 100000);
  long double value = static_cast<long double>(digits);
  const int power = static_cast<int>(random() % 40) - 25;
  for (int i = 0; i < std::abs(power); ++i) value = power < 0 ? value / 10 : value * 10;
  int binary = 0;
  const long double fraction = std::frexp(value, &binary);
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::llroundl(std::ldexp(fraction, 56)));
  if (mantissa >> 56 != 0) {
    mantissa >>= 1;
    ++binary;
  }
  return DoubleBytes(mantissa, binary);
}

TEST(DoubleSweep, RandomDoublesOfEveryExponentGiveTheTextsOfBefore) {
  std::mt19937_64 random(22);
  for (int i = 0; i < 1000000; ++i) {
    const auto bytes = i % 4 == 3 ? TypedDouble(random) : RandomDouble(random);
    for (const NumberStyle style : {NumberStyle::kHistorical, NumberStyle::kList}) {
      ASSERT_EQ(Difference(bytes, style, FormatDouble, before::FormatDouble), "");
    }
  }
}

// Doubles at and next to multiples of 10^-11 from 2^-10 to 2^3, whose historical text may read
// back: its decimals are checked in 64 bits from 2^-6 up and in 128 below; just below a whole
// number the decimals carry into it. Each binade's bottom too, where the neighbour below is nearer.
TEST(DoubleSweep, NearMultiplesOfTheHistoricalDecimalsGiveTheTextsOfBefore) {
  std::mt19937_64 random(61);
  for (int i = 0; i < 300000; ++i) {
    const int binary = -9 + static_cast<int>(random() % 13);  // value in [2^(binary - 1), 2^binary)
    const long double low = std::ldexp(1.0L, binary - 1) * 1e11L;
    auto decimals = static_cast<std::uint64_t>(low + static_cast<long double>(random() % static_cast<std::uint64_t>(low)));
    if (i % 8 == 0) decimals = (decimals / 100000000000 + 1) * 100000000000 - 1 - random() % 4;
    int exponent = 0;
    const long double fraction = std::frexp(static_cast<long double>(decimals) / 1e11L, &exponent);
    const auto centre = static_cast<std::uint64_t>(std::llroundl(std::ldexp(fraction, 56)));
    for (const std::uint64_t m : {centre - 1, centre, centre + 1, std::uint64_t{1} << 55}) {
      if (m >> 55 != 1) continue;
      const auto bytes = DoubleBytes(m, exponent);
      ASSERT_EQ(Difference(bytes, NumberStyle::kHistorical, FormatDouble, before::FormatDouble), "");
    }
  }
}

StoredValue RandomStored(std::mt19937_64& random, int precision) {
  StoredValue v;
  v.zero = false;
  v.precision = precision;
  v.mantissa = (random() >> (64 - precision)) | (std::uint64_t{1} << (precision - 1));
  if (random() % 4 == 0) v.mantissa = std::uint64_t{1} << (precision - 1) | (random() % 4);
  v.exponent = static_cast<int>(1 + random() % 255) - 129 - (precision - 1);
  return v;
}

// The questions other code asks of the interval: its fewest digits, whether a place's multiple
// reads back, whether a decimal does; and a value rounded to a number of digits.
TEST(IntervalSweep, TheReadBackQuestionsGiveTheAnswersOfBefore) {
  std::mt19937_64 random(2022);
  for (int i = 0; i < 300000; ++i) {
    const StoredValue v = RandomStored(random, i % 2 == 0 ? 24 : 56);
    const ReadBackInterval now(v);
    const before::ReadBackInterval then(v);
    const Significant shortest = Trimmed(now.ShortestDecimal());
    const Significant shortestThen = Trimmed(then.ShortestDecimal());
    ASSERT_EQ(shortest.significand, shortestThen.significand) << v.mantissa << " * 2^" << v.exponent;
    ASSERT_EQ(shortest.firstExponent, shortestThen.firstExponent) << v.mantissa << " * 2^" << v.exponent;
    ASSERT_EQ(now.FirstExponent(), then.FirstExponent());
    const long place = shortest.firstExponent - static_cast<long>(random() % 22);
    ASSERT_EQ(now.HoldsMultipleOf(place), then.HoldsMultipleOf(place)) << place;
    // The shortest digits, one unit off either way, and longer.
    const long scale = shortest.count - 1 - shortest.firstExponent;
    for (const std::uint64_t d : {shortest.significand - 1, shortest.significand, shortest.significand + 1,
                                  shortest.significand * 10 + 5}) {
      const long s = d == shortest.significand * 10 + 5 ? scale + 1 : scale;
      ASSERT_EQ(now.Holds(d, s), then.Holds(d, s)) << d << "E" << -s;
      ASSERT_EQ(ReadsBackAs(d, s, v), before::ReadsBackAs(d, s, v)) << d << "E" << -s;
    }
    const int count = 1 + static_cast<int>(random() % 16);
    const Decimal rounded = RoundedDecimal(v.mantissa, v.exponent, count);
    const Decimal roundedThen = before::RoundedDecimal(v.mantissa, v.exponent, count);
    ASSERT_EQ(rounded.significand, roundedThen.significand) << count;
    ASSERT_EQ(rounded.exponent, roundedThen.exponent) << count;
  }
}

// Every number below 10^8 as its eight digits, and longer numbers with their leading zeros.
TEST(DigitChunks, EveryEightDigitNumberIsItsDigits) {
  for (std::uint32_t n = 0; n < 100000000; ++n) {
    std::uint64_t expected = 0;
    std::uint32_t rest = n;
    for (int i = 7; i >= 0; --i, rest /= 10) expected |= std::uint64_t{'0' + rest % 10} << (8 * i);
    ASSERT_EQ(EightDigits(n), expected) << n;
  }
}

// The zeros at the front of the word, for the fewest and the most numbers of each count of
// digits, and at its end.
TEST(DigitChunks, LeadingAndTrailingZerosOfTheWordAreCounted) {
  ASSERT_EQ(LeadingZeroDigits(EightDigits(0)), 8);
  for (int digits = 1; digits <= 8; ++digits) {
    const auto fewest = static_cast<std::uint32_t>(PowerOfTen(digits - 1));
    const auto most = static_cast<std::uint32_t>(PowerOfTen(digits) - 1);
    ASSERT_EQ(LeadingZeroDigits(EightDigits(fewest)), 8 - digits) << fewest;
    ASSERT_EQ(LeadingZeroDigits(EightDigits(most)), 8 - digits) << most;
    ASSERT_EQ(TrailingZeroDigits(EightDigits(fewest)), digits - 1) << fewest;
  }
}

TEST(DigitChunks, NumbersOfUpTo20DigitsAreTheirDigits) {
  std::mt19937_64 random(8);
  for (int i = 0; i < 200000; ++i) {
    const int count = 1 + static_cast<int>(random() % 20);
    const std::uint64_t n = count == 20 ? random() : random() % PowerOfTen(count);
    char out[32];
    PutDigits(n, count, out);
    std::string expected = std::to_string(n);
    expected.insert(0, static_cast<std::size_t>(count) - std::min(expected.size(), static_cast<std::size_t>(count)), '0');
    ASSERT_EQ(std::string(out, static_cast<std::size_t>(count)), expected.substr(expected.size() - static_cast<std::size_t>(count)));
    if (count >= 8) {
      const std::size_t zeros = expected.size() - expected.find_last_not_of('0') - 1;
      ASSERT_EQ(TrailingZeroDigits(EightDigits(static_cast<std::uint32_t>(n % 100000000))), std::min<std::size_t>(zeros, 8)) << n;
    }
  }
}

// The reciprocals' quotients at the edges where one is most easily off: each multiple of
// 10^j and its neighbours, the largest dividend, and random ones.
TEST(ShortestDigits, QuotientsByPowersOfTenAreExact) {
  std::mt19937_64 random(10);
  for (int j = 1; j <= 19; ++j) {
    const std::uint64_t power = PowerOfTen(j);
    std::vector<std::uint64_t> xs = {0, 1, power - 1, power, power + 1, UINT64_MAX, UINT64_MAX - 1};
    for (int i = 0; i < 20000; ++i) {
      const std::uint64_t multiple = power * (random() % (UINT64_MAX / power + 1));
      xs.insert(xs.end(), {multiple, multiple - 1, multiple + 1, random(), random() >> (random() % 64)});
    }
    for (const std::uint64_t x : xs) ASSERT_EQ(DividedByTenTo(x, j), x / power) << x << " / 10^" << j;
  }
}

// The table's products answer nearly every value themselves; the general interval is left the
// few whose interval is too narrow to read, and the ranges beyond the table.
TEST(ShortestDigits, TheTableAnswersNearlyEveryValueInItsRange) {
  std::mt19937_64 random(11);
  for (const int precision : {24, 56}) {
    int answered = 0;
    constexpr int kValues = 100000;
    for (int i = 0; i < kValues; ++i) {
      StoredValue v;
      v.zero = false;
      v.precision = precision;
      v.mantissa = (random() >> (64 - precision)) | (std::uint64_t{1} << (precision - 1));
      // 10^-30 to 10^9: inside the table for both.
      v.exponent = static_cast<int>(random() % 130) - 100 - (precision - 1);
      Significant fast;
      if (!ShortestSignificant(v, fast)) continue;
      ++answered;
      const Significant general = Trimmed(ReadBackInterval(v).ShortestDecimal());
      ASSERT_EQ(fast.significand, general.significand) << v.mantissa << " * 2^" << v.exponent;
      ASSERT_EQ(fast.count, general.count);
      ASSERT_EQ(fast.firstExponent, general.firstExponent);
    }
    EXPECT_GT(answered, kValues * 99 / 100) << precision << " bits";
  }
}

// The bounds the table's digits come with are the interval's own at their scale: the check of
// a text against GW-BASIC's reader takes them in its place.
TEST(ShortestDigits, TheDigitsComeWithTheIntervalsBoundsAtTheirScale) {
  std::mt19937_64 random(12);
  int given = 0;
  for (int i = 0; i < 200000; ++i) {
    const StoredValue v = RandomStored(random, i % 2 == 0 ? 24 : 56);
    Significant alone;
    Significant shortest;
    ReadBackInterval::Bounds b;
    const bool answered = ShortestSignificant(v, shortest, b);
    ASSERT_EQ(answered, ShortestSignificant(v, alone)) << v.mantissa << " * 2^" << v.exponent;
    if (!answered) continue;
    ASSERT_EQ(shortest.significand, alone.significand);
    ASSERT_EQ(shortest.firstExponent, alone.firstExponent);
    if (b.count == 0) continue;
    ++given;
    const ReadBackInterval::Bounds interval = ReadBackInterval(v).ScaledAt(b.scale);
    ASSERT_EQ(b.low, interval.low) << v.mantissa << " * 2^" << v.exponent << " at 10^" << b.scale;
    ASSERT_EQ(b.value, interval.value);
    ASSERT_EQ(b.high, interval.high);
    ASSERT_EQ(b.count, interval.count);
    ASSERT_EQ(b.lowExact, interval.lowExact);
    ASSERT_EQ(b.valueExact, interval.valueExact);
    ASSERT_EQ(b.highExact, interval.highExact);
    ASSERT_EQ(b.endsIncluded, interval.endsIncluded);
    // The shortest digits lie at or above that scale, inside those bounds.
    const long lift = shortest.firstExponent - shortest.count + 1 - b.scale;
    ASSERT_GE(lift, 0);
    ASSERT_LE(lift, 19);
    ASSERT_TRUE(ReadBackInterval::Inside(shortest.significand * PowerOfTen(static_cast<int>(lift)), b));
  }
  EXPECT_GT(given, 120000);
}


StoredValue StoredOf(std::uint64_t mantissa, int exponentByte, int precision) {
  StoredValue v;
  v.zero = false;
  v.precision = precision;
  v.mantissa = mantissa | (std::uint64_t{1} << (precision - 1));
  v.exponent = exponentByte - 129 - (precision - 1);
  return v;
}

// The first difference between the shortest digits (and, where they are given, their bounds)
// of now and of the table's first products, or "".
std::string ShortestDifference(const StoredValue& v) {
  Significant now;
  Significant then;
  ReadBackInterval::Bounds b;
  ReadBackInterval::Bounds c;
  const bool answered = ShortestSignificant(v, now, b);
  const auto where = [&] { return std::to_string(v.mantissa) + " * 2^" + std::to_string(v.exponent) + ": "; };
  if (answered != reference_shortest::ShortestSignificant(v, then, c)) return where() + "answered " + std::to_string(answered);
  Significant alone;
  if (ShortestSignificant(v, alone) != answered) return where() + "answered without bounds " + std::to_string(!answered);
  if (!answered) return {};
  for (const Significant& s : {now, alone}) {
    if (s.significand != then.significand || s.count != then.count || s.firstExponent != then.firstExponent) {
      return where() + std::to_string(s.significand) + " (" + std::to_string(s.count) + " digits, first at 10^" +
             std::to_string(s.firstExponent) + ") where it was " + std::to_string(then.significand) + " (" +
             std::to_string(then.count) + ", 10^" + std::to_string(then.firstExponent) + ")";
    }
  }
  if (b.count != c.count || (c.count != 0 && (b.low != c.low || b.value != c.value || b.high != c.high || b.scale != c.scale ||
                                              b.lowExact != c.lowExact || b.valueExact != c.valueExact ||
                                              b.highExact != c.highExact || b.endsIncluded != c.endsIncluded))) {
    return where() + "bounds " + std::to_string(b.low) + " " + std::to_string(b.value) + " " + std::to_string(b.high) +
           " at 10^" + std::to_string(b.scale) + " exact " + std::to_string(b.lowExact) + std::to_string(b.valueExact) +
           std::to_string(b.highExact) + " where they were " + std::to_string(c.low) + " " + std::to_string(c.value) + " " +
           std::to_string(c.high) + " at 10^" + std::to_string(c.scale) + " exact " + std::to_string(c.lowExact) +
           std::to_string(c.valueExact) + std::to_string(c.highExact) + ", " + std::to_string(c.count) + " digits";
  }
  return {};
}

// The mantissas where the products are most easily off: each binade's bottom, whose neighbour
// below is half as far, its top, the mantissa of all ones, and the neighbours of values with
// few digits (powers of ten and their simple multiples), whose digits end in zeros and whose
// interval ends can be exact ties.
std::vector<std::uint64_t> EdgeMantissas(int exponentByte, int precision) {
  const std::uint64_t hidden = std::uint64_t{1} << (precision - 1);
  std::vector<std::uint64_t> mantissas;
  for (std::uint64_t i = 0; i < 8; ++i) mantissas.insert(mantissas.end(), {i, hidden - 1 - i});
  for (int shift = 1; shift < precision - 1; ++shift) {
    const std::uint64_t half = std::uint64_t{1} << shift;
    mantissas.insert(mantissas.end(), {half, half - 1, half + 1, hidden - half});
  }
  // m * 2^exponent nearest k * 10^p, for small k and every p that reaches the binade.
  const int exponent = exponentByte - 129 - (precision - 1);
  for (int p = -45; p <= 40; ++p) {
    for (const long double k : {1.0L, 1.5L, 2.0L, 2.5L, 3.0L, 5.0L, 7.5L, 1.25L, 1.125L, 9.99L}) {
      const long double m = std::ldexp(k * std::pow(10.0L, p), -exponent);
      if (!(m >= static_cast<long double>(hidden) && m < 2.0L * static_cast<long double>(hidden))) continue;
      const auto nearest = static_cast<std::uint64_t>(std::llroundl(m));
      for (std::uint64_t d = 0; d < 3; ++d) {
        for (const std::uint64_t candidate : {nearest - d, nearest + d}) {
          if (candidate >= hidden && candidate < 2 * hidden) mantissas.push_back(candidate - hidden);
        }
      }
    }
  }
  return mantissas;
}

TEST(ShortestDigits, EdgesOfEveryExponentGiveTheDigitsAndBoundsOfBefore) {
  for (const int precision : {24, 56}) {
    for (int e = 1; e <= 255; ++e) {
      for (const std::uint64_t m : EdgeMantissas(e, precision)) ASSERT_EQ(ShortestDifference(StoredOf(m, e, precision)), "");
    }
  }
}

TEST(ShortestDigits, RandomValuesGiveTheDigitsAndBoundsOfBefore) {
  std::mt19937_64 random(13);
  for (int i = 0; i < 2000000; ++i) {
    const int precision = i % 2 == 0 ? 24 : 56;
    StoredValue v = RandomStored(random, precision);
    if (i % 3 == 0) {
      // Mostly the exponents of the usual range, where the products answer.
      v.exponent = static_cast<int>(0x50 + random() % 0x60) - 129 - (precision - 1);
    }
    ASSERT_EQ(ShortestDifference(v), "");
  }
  for (int i = 0; i < 500000; ++i) {
    const auto bytes = TypedDouble(random);
    std::uint64_t m = 0;
    for (std::size_t k = 0; k < 7; ++k) m |= std::uint64_t{bytes[k]} << (8 * k);
    ASSERT_EQ(ShortestDifference(StoredOf(m, bytes[7], 56)), "");
    // The same decimals rounded to a single.
    ASSERT_EQ(ShortestDifference(StoredOf(((m >> 31) + 1) >> 1 & 0x7FFFFF, bytes[7], 24)), "");
  }
}

// Every single of every exponent against the table's first products. Opt in as above.
TEST(ExhaustiveSweep, EverySingleGivesTheDigitsAndBoundsOfBefore) {
  if (std::getenv("KLV_EXHAUSTIVE") == nullptr) GTEST_SKIP() << "set KLV_EXHAUSTIVE=1 to sweep every single";
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<int> nextExponent{1};
  std::vector<std::string> found(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int e = nextExponent++; e <= 255 && found[t].empty(); e = nextExponent++) {
        for (std::uint32_t bits = 0; bits < (1u << 23) && found[t].empty(); ++bits) found[t] = ShortestDifference(StoredOf(bits, e, 24));
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (const std::string& d : found) EXPECT_EQ(d, "");
}

}  // namespace
}  // namespace klv
