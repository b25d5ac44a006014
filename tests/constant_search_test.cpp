// The search for a constant's text that both readers give back, against the capped search it
// replaced (tests/reference_search.cpp): uncapped, that one tries every candidate of each length
// in its order, and the search by the reading's order must take the same text; with its caps, it
// takes the same text or none where the new one finds one, which both readers then give back.
// And the facts the search rests on: GW-BASIC's reading is monotone in the digits up to
// 10 * 2^56, and within each run of ten texts sharing their head beyond.

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/gwbasic_reader.h"
#include "convert/numeric_constants.h"
#include "tests/exact_readers.h"
#include "tests/reference_search.h"

namespace klv {
namespace {

using u128 = unsigned __int128;
using test::Bytes;

Bytes Of(const std::array<std::uint8_t, 8>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

std::array<std::uint8_t, 8> RandomDouble(std::mt19937_64& random) {
  std::array<std::uint8_t, 8> bytes{};
  const std::uint64_t bits = random();
  for (std::size_t i = 0; i < 7; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // One in eight at each edge of the mantissa, where the neighbours are nearest and ties happen.
  const std::uint64_t shape = random() % 8;
  if (shape == 0) bytes[0] = bytes[1] = bytes[2] = 0;
  if (shape == 1) bytes[0] = bytes[1] = bytes[2] = 0xFF;
  bytes[7] = static_cast<std::uint8_t>(1 + random() % 255);
  return bytes;
}

// The significant digits of a constant's text.
std::size_t DigitCount(const std::string& text) {
  std::size_t digits = 0;
  bool leading = true;
  for (const char c : text.substr(0, text.find_first_of("ED#"))) {
    if (c < '0' || c > '9') continue;
    leading = leading && c == '0';
    digits += leading ? 0 : 1;
  }
  return digits;
}

// Of 100,000 random doubles of every exponent, in both styles: the text is the uncapped
// reference's every time; against the capped one, the same wherever that one found a text both
// readers give back, and otherwise one both readers give back where it could, or the same.
TEST(ConstantSearch, TakesTheTextOfEveryCandidateTriedInOrder) {
  std::mt19937_64 random(1226);
  int newlyFound = 0;
  int stillNone = 0;
  int noneBefore = 0;
  int shorter = 0;
  for (int i = 0; i < 100000; ++i) {
    const auto bytes = RandomDouble(random);
    for (const NumberStyle style : {NumberStyle::kShortest, NumberStyle::kHistorical}) {
      char now[kFloatingBufferSize];
      char capped[kFloatingBufferSize];
      char uncapped[kFloatingBufferSize];
      const std::string textNow(now, FormatDouble(bytes, style, now));
      reference_search::SetCaps(8, 4);
      const std::string textCapped(capped, reference_search::FormatDouble(bytes, style, capped));
      reference_search::SetCaps(1 << 30, 1 << 30);
      const std::string textUncapped(uncapped, reference_search::FormatDouble(bytes, style, uncapped));
      ASSERT_EQ(textNow, textUncapped) << test::Hex(Of(bytes));
      ASSERT_TRUE(test::CorrectlyRoundedAs(textNow, Of(bytes))) << test::Hex(Of(bytes)) << " -> " << textNow;
      const bool both = test::GwBasicReadsAs(textNow, Of(bytes));
      const bool bothBefore = test::GwBasicReadsAs(textCapped, Of(bytes));
      if (textNow != textCapped) {
        ASSERT_TRUE(both) << test::Hex(Of(bytes)) << " -> " << textNow << " where it was " << textCapped;
        // Where the caps let the search past a text both readers give back, it found a longer one.
        if (bothBefore) {
          ASSERT_LT(DigitCount(textNow), DigitCount(textCapped)) << test::Hex(Of(bytes)) << " -> " << textNow << " where it was " << textCapped;
          ++shorter;
        }
      }
      if (style != NumberStyle::kShortest) continue;
      noneBefore += bothBefore ? 0 : 1;
      stillNone += both ? 0 : 1;
      newlyFound += both && !bothBefore ? 1 : 0;
    }
  }
  std::printf("of 100000 random doubles: %d had no text both readers give back, now %d (%d found); "
              "%d texts of fewer digits in both styles\n", noneBefore, stillNone, newlyFound, shorter);
  EXPECT_EQ(stillNone + newlyFound, noneBefore);
  EXPECT_LT(stillNone, noneBefore);
}

// A single's search is unchanged, and so are its texts: of 1,000,000 random singles of every
// exponent, in both styles, each is the text of before, where GW-BASIC's reader ran on the long
// fixed texts of values from 2^56 up that the digits now settle.
TEST(ConstantSearch, SinglesKeepTheirTexts) {
  std::mt19937_64 random(1227);
  reference_search::SetCaps(8, 4);
  for (int i = 0; i < 1000000; ++i) {
    const std::uint64_t bits = random();
    std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                         static_cast<std::uint8_t>(bits >> 16),
                                         static_cast<std::uint8_t>(1 + random() % 255)};
    // Half of them from 2^56 up, where a text of eight or more digits is written fixed with all
    // the zeros of its whole number.
    if (i % 2 == 0) bytes[3] = static_cast<std::uint8_t>(129 + 56 + random() % 71);
    if (i % 3 == 0) bytes[0] = 0;
    for (const NumberStyle style : {NumberStyle::kShortest, NumberStyle::kHistorical}) {
      char now[kFloatingBufferSize];
      char before[kFloatingBufferSize];
      const std::string textNow(now, FormatSingle(bytes, style, now));
      const std::string textBefore(before, reference_search::FormatSingle(bytes, style, before));
      ASSERT_EQ(textNow, textBefore);
    }
  }
}

// The singles at the edges of the shortest digits' common case, of every exponent, in every
// style: each binade's ends, and the mantissas nearest the values where the digits change
// their count or layout (powers of ten, where the last digit carries; 0.01; 999999.5; 2^24,
// from where "!" rounds the digits; 32767.5), each with its neighbours.
TEST(ConstantSearch, SinglesAtTheCommonCasesEdgesKeepTheirTexts) {
  std::vector<long double> edges = {0.01L, 999999.5L, 1e6L, 16777216.0L, 32767.5L, 32768.0L, 9999999.5L};
  for (int k = -40; k <= 39; ++k) edges.push_back(std::pow(10.0L, static_cast<long double>(k)));
  int tried = 0;
  for (int e = 1; e <= 255; ++e) {
    // The value of mantissa bits b is (2^23 + b) * 2^(e - 152).
    const long double unit = std::ldexp(1.0L, e - 152);
    std::vector<std::uint32_t> mantissas = {0, 1, 2, 3, 0x7FFFFC, 0x7FFFFD, 0x7FFFFE, 0x7FFFFF};
    for (const long double edge : edges) {
      const long double nearest = std::round(edge / unit) - 8388608.0L;
      if (nearest < -3 || nearest > 8388610.0L) continue;  // not in this binade
      for (long b = static_cast<long>(nearest) - 3; b <= static_cast<long>(nearest) + 3; ++b) {
        if (b >= 0 && b < 8388608) mantissas.push_back(static_cast<std::uint32_t>(b));
      }
    }
    for (const std::uint32_t bits : mantissas) {
      for (const std::uint32_t sign : {0u, 0x800000u}) {
        const std::uint32_t m = bits | sign;
        const std::array<std::uint8_t, 4> bytes = {static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(m >> 8),
                                                   static_cast<std::uint8_t>(m >> 16), static_cast<std::uint8_t>(e)};
        for (const NumberStyle style :
             {NumberStyle::kShortest, NumberStyle::kHistorical, NumberStyle::kHistoricalBare, NumberStyle::kList}) {
          char now[kFloatingBufferSize];
          char before[kFloatingBufferSize];
          const std::string textNow(now, FormatSingle(bytes, style, now));
          const std::string textBefore(before, reference_search::FormatSingle(bytes, style, before));
          ASSERT_EQ(textNow, textBefore) << "exponent " << e << ", mantissa bits " << m;
          ++tried;
        }
      }
    }
  }
  EXPECT_GT(tried, 255 * 64);
}

// GW-BASIC's reading of N * 10^q as a double, as bytes that order as the values do.
std::array<std::uint8_t, 8> Reading(u128 n, int q) {
  std::string digits;
  for (; n != 0; n /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
  const GwNumber read = ReadAsGwBasic(digits + "D" + std::to_string(q));
  std::array<std::uint8_t, 8> ordered{};
  // Overflow above every double.
  if (read.outcome == GwReadOutcome::kOverflow) return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 8; ++i) ordered[i] = read.dbl[7 - i];
  return ordered;
}

int RandomPower(std::mt19937_64& random) { return static_cast<int>(random() % 120) - 80; }

// Below 10 * 2^56 a greater text never reads lower, at every power of ten the reader takes; past
// it, not across a head, but within one.
TEST(ConstantSearch, TheReadingIsMonotoneInTheDigitsUpTo10Times2To56) {
  std::mt19937_64 random(57);
  constexpr std::uint64_t kRoundedOnce = 10 * (std::uint64_t{1} << 56);
  for (int i = 0; i < 200000; ++i) {
    const int q = RandomPower(random);
    const std::uint64_t n = 1 + random() % (kRoundedOnce - 2) / (i % 2 == 0 ? 1 : 1 + random() % 1000000);
    ASSERT_LE(Reading(n, q), Reading(n + 1, q)) << n << "D" << q;
    const std::uint64_t head = kRoundedOnce / 10 + random() % (UINT64_MAX / 10 - kRoundedOnce / 10);
    const std::uint64_t digit = random() % 9;
    ASSERT_LE(Reading(head * 10 + digit, q), Reading(head * 10 + digit + 1, q)) << head << digit << "D" << q;
  }
  // 72057594037927940 and ...41 both accumulate to ...40; ten times that is rounded to a
  // multiple of 16, to which a last 9 adds a unit, a last 0 nothing.
  EXPECT_GT(Reading(720575940379279409, 0), Reading(720575940379279410, 0));
}

// GW-BASIC's reader against its own reading of texts, for digits it accumulates exactly: every
// power of ten, doubles on either side of the reading, and the ends of the range.
TEST(ConstantSearch, TheReadersOrderIsThatOfItsReading) {
  std::mt19937_64 random(38);
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t n = 1 + (random() >> (8 + random() % 56));
    const int q = RandomPower(random);
    const std::array<std::uint8_t, 8> read = Reading(n, q);
    // The double compared: the reading itself, a neighbour of it, or one at random.
    std::uint64_t mantissa = (std::uint64_t{read[1] | 0x80u} << 48);
    for (std::size_t k = 2; k < 8; ++k) mantissa |= std::uint64_t{read[k]} << (8 * (7 - k));
    int exponentByte = read[0];
    const int shape = static_cast<int>(random() % 4);
    if (shape == 1 && mantissa > (std::uint64_t{1} << 55)) --mantissa;
    if (shape == 2 && mantissa < (std::uint64_t{1} << 56) - 1) ++mantissa;
    if (shape == 3) {
      mantissa = (random() >> 8) | (std::uint64_t{1} << 55);
      exponentByte = static_cast<int>(1 + random() % 255);
    }
    if (exponentByte == 0) exponentByte = 1;
    std::array<std::uint8_t, 8> target{};
    target[0] = static_cast<std::uint8_t>(exponentByte);
    for (std::size_t k = 1; k < 8; ++k) target[k] = static_cast<std::uint8_t>(mantissa >> (8 * (7 - k)));
    target[1] &= 0x7F;
    const GwOrder expected = read < target ? GwOrder::kBelow : read > target ? GwOrder::kAbove : GwOrder::kEqual;
    ASSERT_EQ(GwDoubleOrder(n, q, mantissa, exponentByte - 184), expected) << n << "D" << q << " against " << mantissa
                                                                            << " * 2^" << exponentByte - 184;
  }
}

}  // namespace
}  // namespace klv
