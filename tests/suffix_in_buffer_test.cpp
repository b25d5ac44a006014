// The decoder's quick answer to whether a constant's suffix changes nothing, against
// SuffixChangesNothing reading the whole text: for texts of every kind, with the buffer's bytes
// past the text set to what would mislead a test that read them, and for the texts the writers
// give random singles and doubles in every style.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "convert/numeric_constants.h"
#include "convert/suffix_in_buffer.h"

namespace klv {
namespace {

// The text at the start of a writer's buffer, the rest filled with filler.
bool QuickAnswer(std::string_view text, char filler) {
  std::array<char, kFloatingBufferSize> buffer;
  buffer.fill(filler);
  std::memcpy(buffer.data(), text.data(), text.size());
  return SuffixChangesNothingInBuffer(buffer.data(), text.size());
}

struct Case {
  std::string_view text;
  bool changesNothing;
};

constexpr Case kCases[] = {
    {"1.5!", true},        {"-1.5!", true},       {"1000!", false},      {"-1000!", false},
    {"32767!", false},     {"32768!", true},      {"-32768!", true},     {"99999!", true},
    {"100000!", true},     {"1234567!", true},    {"12345678!", false},  {"123456.7!", true},
    {"1234567.!", true},   {"12345678.!", false}, {"1234567.8!", false}, {".0001!", true},
    {".01234567!", true},  {".012345678!", false}, {"-.5!", true},       {"0!", false},
    {"0#", false},         {"1E+10", false},      {"1.5E-07", false},    {"1D+10", false},
    {"9.999995D+05", false}, {"1.5#", false},     {"1234567#", false},   {"12345678#", true},
    {"1234567.#", false},  {"1234567.8#", true},  {"-12345678#", true},  {".12345678#", true},
    {".1234567#", false},  {".001234567#", false}, {".0012345678#", true}, {"123456789012345.6#", true},
    {"-1234567890123456.#", true}, {"5", false},  {"!", false},          {"-!", false},
    {"0.5!", true},        {"00032768!", true},   {".!", true},          {".000!", true},
};

TEST(SuffixInBuffer, AgreesWithTheWholeReadingOnEveryKindOfText) {
  for (const Case& c : kCases) {
    EXPECT_EQ(SuffixChangesNothing(c.text.data(), c.text.size()), c.changesNothing) << c.text;
    for (const char filler : {'.', '0', '9', '-', '\0', '!'}) {
      EXPECT_EQ(QuickAnswer(c.text, filler), c.changesNothing) << c.text << " followed by '" << filler << "'";
    }
  }
}

// Random bytes of every exponent, as the decoder writes them in each style.
TEST(SuffixInBuffer, AgreesOnTheWritersTexts) {
  std::mt19937_64 random(20261225);
  constexpr NumberStyle kStyles[] = {NumberStyle::kShortest, NumberStyle::kHistoricalBare, NumberStyle::kHistorical,
                                     NumberStyle::kList};
  int dropped = 0;
  for (int round = 0; round < 60000; ++round) {
    const std::uint64_t bits = random();
    std::array<std::uint8_t, 4> single{};
    std::array<std::uint8_t, 8> dbl{};
    std::memcpy(single.data(), &bits, 4);
    std::memcpy(dbl.data(), &bits, 8);
    // Exponents near the fixed range most of the time, where the suffixes are.
    const auto exponent = static_cast<std::uint8_t>(round % 3 == 0 ? bits >> 56 : 0x78 + (bits >> 56) % 0x20);
    single[3] = exponent;
    dbl[7] = exponent;
    for (const NumberStyle style : kStyles) {
      char buffer[kFloatingBufferSize];
      std::size_t n = FormatSingle(single, style, buffer);
      bool whole = SuffixChangesNothing(buffer, n);
      ASSERT_EQ(SuffixChangesNothingInBuffer(buffer, n), whole) << std::string(buffer, n);
      dropped += whole ? 1 : 0;
      n = FormatDouble(dbl, style, buffer);
      whole = SuffixChangesNothing(buffer, n);
      ASSERT_EQ(SuffixChangesNothingInBuffer(buffer, n), whole) << std::string(buffer, n);
      dropped += whole ? 1 : 0;
    }
  }
  EXPECT_GT(dropped, 10000);  // the sweep reaches the texts whose suffix goes
}

// Whole values on both sides of 32768, and 7 and 8 digits, as the writers lay them out.
TEST(SuffixInBuffer, AgreesAroundTheBoundaries) {
  for (const double value : {32767.0, 32768.0, -32768.0, 1000.0, 99999.0, 1e5, 1234567.0, 12345678.0, 0.01, 0.1,
                             1.5, 999999.0, 1e6, 16777216.0, 0.0001}) {
    for (const NumberStyle style : {NumberStyle::kShortest, NumberStyle::kHistoricalBare}) {
      // The value's MBF bytes: IEEE's with the exponent biased by 129 and the sign beside it.
      const float f = static_cast<float>(value);
      std::uint32_t ieee = 0;
      std::memcpy(&ieee, &f, 4);
      const std::uint32_t exponent = ((ieee >> 23) & 0xFF) + 2;
      const std::uint32_t mbf = (exponent << 24) | ((ieee >> 31) << 23) | (ieee & 0x7FFFFF);
      std::array<std::uint8_t, 4> bytes{};
      std::memcpy(bytes.data(), &mbf, 4);
      char buffer[kFloatingBufferSize];
      const std::size_t n = FormatSingle(bytes, style, buffer);
      EXPECT_EQ(SuffixChangesNothingInBuffer(buffer, n), SuffixChangesNothing(buffer, n)) << std::string(buffer, n);
    }
  }
}

}  // namespace
}  // namespace klv
