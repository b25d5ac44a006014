#include "convert/numeric_constants.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/gwbasic_reader.h"
#include "convert/line_decoder.h"
#include "tests/exact_readers.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::CorrectlyRoundedAs;
using test::GwBasicReadsAs;
using test::Hex;
using test::RoundToBits;
using test::TextValue;

// The text a token stream (without its closing 0x00) decodes to, CR LF removed.
std::string TokenText(Bytes tokens) {
  tokens.push_back(0x00);
  MemorySource source(tokens);
  std::string text;
  EXPECT_TRUE(DecodeLine(source, text)) << Hex(tokens);
  EXPECT_TRUE(source.AtEnd()) << Hex(tokens);
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

std::string SingleText(const Bytes& b, NumberStyle style = NumberStyle::kHistorical) {
  std::string text;
  AppendSingleValue({b.at(0), b.at(1), b.at(2), b.at(3)}, style, text);
  return text;
}

std::string DoubleText(const Bytes& b, NumberStyle style = NumberStyle::kHistorical) {
  std::string text;
  AppendDoubleValue({b.at(0), b.at(1), b.at(2), b.at(3), b.at(4), b.at(5), b.at(6), b.at(7)}, style, text);
  return text;
}

std::string ConstantText(const Bytes& operand, NumberStyle style = NumberStyle::kHistorical) {
  return operand.size() == 4 ? SingleText(operand, style) : DoubleText(operand, style);
}

struct TextCase {
  Bytes bytes;
  std::string text;
};

TEST(NumericConstants, IntegerTokens) {
  const TextCase cases[] = {
      {{0x0E, 0x0A, 0x00}, "10"},
      {{0x1C, 0x00, 0x01}, "256"},
      {{0x1C, 0xFF, 0xFF}, "65535"},
      {{0x0F, 0xFF}, "255"},
      {{0x0F, 0x00}, "0"},
      {{0x11}, "0"},
      {{0x1A}, "9"},
      {{0x0C, 0x00, 0x00}, "&H0000"},
      {{0x0C, 0x34, 0x12}, "&H1234"},
      {{0x0C, 0xFF, 0x00}, "&H00FF"},
      {{0x0C, 0xCD, 0xAB}, "&HABCD"},
      {{0x0B, 0x08, 0x00}, "&O10"},
      {{0x0B, 0x0F, 0x00}, "&O17"},
      {{0x0B, 0xFF, 0xFF}, "&O177777"},
      {{0x0B, 0x00, 0x80}, "&O100000"},
      {{0x0B, 0x00, 0x00}, "&O0"},  // all digits blanked would leave "&O" alone
      {{0x0B, 0x01, 0x00}, "&O1"},
      // Operand bytes are data: their 0x00 does not end the line.
      {{0x1C, 0x00, 0x00, 0x41}, "0A"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(TokenText(c.bytes), c.text) << Hex(c.bytes);
}

TEST(NumericConstants, LineNumbersAreUnsigned) {
  const Bytes bytes = {0xFF, 0xFF, 0x0A, 0x00, 0x00, 0x01};
  MemorySource source(bytes);
  std::string number = "old";
  ASSERT_TRUE(ReadWordNumber(source, number));
  EXPECT_EQ(number, "65535");
  ASSERT_TRUE(ReadWordNumber(source, number));
  EXPECT_EQ(number, "10");
  ASSERT_TRUE(ReadWordNumber(source, number));
  EXPECT_EQ(number, "256");
  EXPECT_FALSE(ReadWordNumber(source, number));  // nothing left to read
}

// The historical text where it reads back as the stored value: it is kept as it always was.
TEST(NumericConstants, HistoricalTextsThatKeepTheirValueStand) {
  const TextCase cases[] = {
      {{0x00, 0x00, 0x40, 0x81}, "1.50000005!"},
      {{0xD0, 0x0F, 0x49, 0x82}, "3.14159017!"},
      {{0x00, 0x00, 0x60, 0x83}, "7!"},
      {{0x00, 0x50, 0x43, 0x91}, "100000!"},
      {{0xF0, 0x23, 0x74, 0x94}, "999999!"},
      {{0xC3, 0xF5, 0x48, 0x82}, "3.14000015!"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x81}, "1.5#"},
      {{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x0C, 0x81}, "1.1#"},
      {{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}, ".1#"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}, ".5#"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x83}, "5.#"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x87}, "100.#"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ConstantText(c.bytes), c.text) << Hex(c.bytes);
    // Through the decoder, with the token in front.
    Bytes tokens;
    tokens.reserve(c.bytes.size() + 1);
    tokens.push_back(c.bytes.size() == 4 ? 0x1D : 0x1F);
    for (const std::uint8_t b : c.bytes) tokens.push_back(b);
    EXPECT_EQ(TokenText(tokens), c.text) << Hex(tokens);
  }
}

// Above 999999 the historical text has an exponent with a suffix after it, which GW-BASIC does not
// read: the fewest digits are written in its own notation, E for a single and D for a double,
// without a suffix. A single of more than 7 digits keeps the fixed layout: with an exponent it
// would be read as a double.
TEST(NumericConstants, ValuesAboveTheFixedRangeTakeGwBasicsNotation) {
  const TextCase cases[] = {
      {{0x00, 0x24, 0x74, 0x94}, "1E+06"},             // historical " 1.0000000000E+06!"
      {{0xAC, 0xE9, 0x23, 0xA2}, "1.1E+10"},           // " 1.1000000512E+10!"
      {{0xA3, 0x79, 0x6B, 0x9B}, "123456790!"},        // " 1.2345679200E+08!": 8 digits
      {{0x00, 0x00, 0x00, 0x00, 0xF8, 0x23, 0x74, 0x94}, "9.999995D+05"},  // " 9.9999950000E+05#"
      {{0x00, 0x00, 0x00, 0x00, 0x3A, 0xB4, 0x16, 0x95}, "1.23456725D+06"},
      {{0x00, 0x00, 0x00, 0x00, 0x3A, 0xB4, 0x96, 0x95}, "-1.23456725D+06"},
      {{0x00, 0x24, 0xF4, 0x94}, "-1E+06"},
      {{0xFF, 0xFF, 0x7F, 0xFF}, "170141170000000000000000000000000000000!"},
      {{0x99, 0x76, 0x16, 0xFF}, "1E+38"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, "1.7014118346046923D+38"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ConstantText(c.bytes), c.text) << Hex(c.bytes);
}

// A value from 100000 to 999999 with a fraction is written in fixed layout; its six integer
// digits once sent it to the scientific form.
TEST(NumericConstants, SixIntegerDigitsWithAFractionStayFixed) {
  const TextCase cases[] = {
      {{0xFD, 0x87, 0xF4, 0xDB, 0x6A, 0x6B, 0x50, 0x94}, "853686.6787#"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x74, 0x94}, "999936.#"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ConstantText(c.bytes), c.text) << Hex(c.bytes);
}

// Where the historical text would read back as another number, the shortest text that gives the
// stored value is written instead. Each row shows the historical text it replaces.
TEST(NumericConstants, TextsThatWouldChangeTheValueAreReplaced) {
  struct Case {
    Bytes bytes;
    std::string historical;
    std::string text;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x80}, ".50000005!", ".5!"},
      {{0xCD, 0xCC, 0x4C, 0x7D}, ".10000005!", ".1!"},
      {{0x17, 0xB7, 0x51, 0x6E}, ".00000313!", "3.125E-06"},
      {{0x6F, 0x12, 0x03, 0x77}, ".00100005!", "1E-03"},
      {{0x0A, 0xD7, 0x23, 0x7A}, ".01000005!", ".01!"},
      // GW-BASIC rounds the digits of these to 24 bits, half up, before it scales them:
      // 1275000064 and 200000000, one unit off. The texts written read back under both readers.
      {{0x00, 0x00, 0x4C, 0x84}, "12.75000005!", "12.75!"},
      {{0x00, 0x00, 0x20, 0x81}, "1.25000005!", "1.25!"},
      {{0xFF, 0xFF, 0x7F, 0x81}, "1.99999993!", "1.99999988!"},
      {{0x00, 0x40, 0x00, 0x81}, "1.00195318!", "1.0019531!"},
      {{0x88, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0x49, 0x82}, "3.14159265359#", "3.14159265358979#"},
      {{0x7B, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x2A, 0x7F}, ".33333333333#", ".333333333333333#"},
      {{0xB6, 0xF3, 0xFD, 0xD4, 0x78, 0xE9, 0x76, 0x87}, "123.45599999989#", "123.456#"},
      // 40-bit scaling gives ...901; the stored value needs one more digit.
      {{0x00, 0x00, 0x60, 0x0D, 0x07, 0xF7, 0x37, 0xA2}, " 1.2345678901E+10#", "1.23456789015D+10"},
      // The fraction rounds up to 1 at 11 decimals and the carry would be lost ("1.#"); this value
      // needs 18 digits, more than 17 can tell apart with a 56-bit mantissa.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, "1.#", "1.99999999999999997#"},
      {{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, "1.#", "1.999999999998181#"},
      // Tiny values: all decimals round to zero.
      {{0x00, 0x00, 0x00, 0x01}, ".!", "2.938736E-39"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, ".#", "2.9387358770557188D-39"},
  };
  for (const Case& c : cases) {
    const std::string text = ConstantText(c.bytes);
    EXPECT_EQ(text, c.text) << Hex(c.bytes);
    EXPECT_NE(text, c.historical) << Hex(c.bytes);
  }
}

TEST(NumericConstants, ZeroAndSign) {
  const TextCase cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "0!"},                          // historical "!"
      {{0x12, 0x34, 0x80, 0x00}, "0!"},                          // exponent 0 is zero, sign or not
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0#"},  // historical ".#"
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "0#"},
      {{0x00, 0x00, 0x80, 0x81}, "-1!"},
      {{0x00, 0x00, 0xC0, 0x81}, "-1.50000005!"},
      {{0x00, 0x00, 0x80, 0x80}, "-.5!"},
      {{0x17, 0xB7, 0xD1, 0x6E}, "-3.125E-06"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x83}, "-5.#"},
      {{0x7B, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x7F}, "-.333333333333333#"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ConstantText(c.bytes), c.text) << Hex(c.bytes);
}

TEST(NumericConstants, ShortNumbersRoundAsListDoes) {
  const TextCase cases[] = {
      {{0xC3, 0xF5, 0x48, 0x82}, "3.14!"},
      {{0x00, 0x00, 0x40, 0x81}, "1.5!"},
      {{0x00, 0x00, 0x60, 0x83}, "7!"},
      {{0xCD, 0xCC, 0x4C, 0x7D}, ".1!"},
      {{0x00, 0x24, 0x74, 0x94}, "1E+06"},
      {{0xA3, 0x79, 0x6B, 0x9B}, "1.234568E+08"},  // half up at the 7th digit
      {{0x6F, 0x12, 0x03, 0x77}, "1E-03"},
      {{0xFD, 0x87, 0xF4, 0xDB, 0x6A, 0x6B, 0x50, 0x94}, "853686.6787#"},
      {{0x00, 0x00, 0xC0, 0x81}, "-1.5!"},
      {{0x00, 0x00, 0x00, 0x00}, "0!"},
      {{0x88, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0x49, 0x82}, "3.14159265358979#"},
      {{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x0C, 0x81}, "1.1#"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x83}, "5.#"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81}, "2.#"},  // the carry is kept
      {{0x00, 0x00, 0x60, 0x0D, 0x07, 0xF7, 0x37, 0xA2}, "1.23456789015D+10"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ConstantText(c.bytes, NumberStyle::kList), c.text) << Hex(c.bytes);
}

// Whether a text reads as the type it was written for: a suffix without an exponent, or an
// exponent without a suffix whose letter gives the type (a single's digits at most 7).
bool ReadsAsItsType(const std::string& text, char suffix) {
  const std::size_t exponent = text.find_first_of("ED");
  if (exponent == std::string::npos) return text.back() == suffix;
  if (text.back() == '!' || text.back() == '#') return false;
  if (suffix == '#') return text[exponent] == 'D';
  const std::size_t digits = text.find_first_of("123456789");
  std::size_t count = 0;
  for (std::size_t i = digits; i < exponent; ++i) count += text[i] != '.' ? 1 : 0;
  return text[exponent] == 'E' && count <= 7;
}

void RoundTo56Bits(const mpq_class& q, mpz_class& mantissa, long& exponent) { RoundToBits(q, 56, mantissa, exponent); }

TEST(NumericConstants, RandomSinglesReadBackAsTheirValue) {
  std::mt19937 random(1234);
  for (int i = 0; i < 20000; ++i) {
    const auto r = random();
    // Exponents 3 and up stay in the normal range of an IEEE single, which strtof reads exactly.
    const Bytes b = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                     static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(3 + random() % 253)};
    const std::string text = SingleText(b);
    ASSERT_TRUE(ReadsAsItsType(text, '!')) << text;
    const std::string number = text.back() == '!' ? text.substr(0, text.size() - 1) : text;
    const bool negative = number[0] == '-';
    const float read = std::strtof(number.c_str(), nullptr);
    const int mantissa = 0x800000 | ((b[2] & 0x7F) << 16) | (b[1] << 8) | b[0];
    const float stored = std::ldexp(static_cast<float>(mantissa), b[3] - 152);
    ASSERT_EQ(read, negative ? -stored : stored) << Hex(b) << " -> " << text;
    ASSERT_EQ(negative, (b[2] & 0x80) != 0) << Hex(b);
  }
}

TEST(NumericConstants, RandomDoublesReadBackAsTheirValue) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t r = random();
    Bytes b(8);
    for (int k = 0; k < 7; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(r >> (8 * k));
    b[7] = static_cast<std::uint8_t>(1 + random() % 255);
    // Many programs hold doubles typed with few digits: make some mantissas short.
    if (i % 3 == 0) b[0] = b[1] = b[2] = 0;
    const std::string text = DoubleText(b);
    ASSERT_TRUE(ReadsAsItsType(text, '#')) << text;
    mpz_class mantissa;
    long exponent = 0;
    RoundTo56Bits(TextValue(text), mantissa, exponent);
    std::uint64_t expected = 0x80u | (b[6] & 0x7Fu);
    for (int k = 5; k >= 0; --k) expected = (expected << 8) | b[static_cast<std::size_t>(k)];
    ASSERT_EQ(mantissa.get_str(16), mpz_class(std::to_string(expected)).get_str(16)) << Hex(b) << " -> " << text;
    ASSERT_EQ(exponent, b[7] - 129 - 55) << Hex(b) << " -> " << text;
    ASSERT_EQ(text[0] == '-', (b[6] & 0x80) != 0) << Hex(b);
  }
}

// Every text of n digits, n from..to, that correct rounding reads back as b (strictly inside the
// interval), written as GW-BASIC reads it: a single of more than seven digits fixed with "!", the
// rest with an exponent letter of its type.
// nearest: how many texts of each length to take on each side of the value (the value's own
// truncation counting as below), nearest first; all of them by default.
std::vector<std::string> TextsReadingBack(const Bytes& b, int from, int to,
                                          std::size_t nearest = std::numeric_limits<std::size_t>::max()) {
  const bool single = b.size() == 4;
  Bytes magnitude = b;
  if (magnitude.size() >= 4) magnitude[magnitude.size() - 2] &= 0x7F;
  mpz_class mantissa;
  long exponent = 0;
  // The text written reads back as b: its rounding is the stored value.
  RoundToBits(TextValue(ConstantText(magnitude)), single ? 24 : 56, mantissa, exponent);
  mpq_class unit(1);
  if (exponent >= 0) unit *= mpq_class(mpz_class(1) << static_cast<mp_bitcnt_t>(exponent));
  else unit /= mpq_class(mpz_class(1) << static_cast<mp_bitcnt_t>(-exponent));
  const mpq_class value = mpq_class(mantissa) * unit;
  const mpq_class half = unit / 2;
  const mpq_class low = value - (mantissa == (mpz_class(1) << (single ? 23 : 55)) ? half / 2 : half);
  const mpq_class high = value + half;
  std::vector<std::string> texts;
  const long first = static_cast<long>(std::floor(std::log10(mpq_class(value).get_d())));
  for (int n = from; n <= to; ++n) {
    const long p = n - 1 - first;  // K * 10^-p has n digits
    mpz_class ten;
    mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(p)));
    const mpq_class scale = p >= 0 ? mpq_class(ten) : mpq_class(1) / mpq_class(ten);
    mpq_class lowK = low * scale;
    mpq_class highK = high * scale;
    mpz_class k;
    mpz_fdiv_q(k.get_mpz_t(), lowK.get_num_mpz_t(), lowK.get_den_mpz_t());
    const mpq_class valueK = value * scale;
    mpz_class centre;
    mpz_fdiv_q(centre.get_mpz_t(), valueK.get_num_mpz_t(), valueK.get_den_mpz_t());
    // An end exactly on a midpoint is a tie, which GW-BASIC rounds up: never written.
    std::vector<mpz_class> below;
    std::vector<mpz_class> above;
    for (++k; mpq_class(k) < highK; ++k) {
      // A last zero is never written: the text of fewer digits is tried as such.
      if (mpz_divisible_ui_p(k.get_mpz_t(), 10) != 0) continue;
      (k <= centre ? below : above).push_back(k);
    }
    std::reverse(below.begin(), below.end());
    if (below.size() > nearest) below.resize(nearest);
    if (above.size() > nearest) above.resize(nearest);
    below.insert(below.end(), above.begin(), above.end());
    for (const mpz_class& kept : below) {
      const mpz_class& k = kept;
      std::string digits = k.get_str();
      if (single && n > 7) {
        const long point = static_cast<long>(digits.size()) - p;
        if (point <= 0) digits = "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        else if (point >= static_cast<long>(digits.size())) digits += std::string(static_cast<std::size_t>(point) - digits.size(), '0');
        else digits.insert(static_cast<std::size_t>(point), ".");
        texts.push_back(digits + "!");
      } else {
        texts.push_back(digits + (single ? "E" : "D") + std::to_string(-p));
      }
    }
  }
  return texts;
}

// Random singles and doubles at every exponent, a third of them with short mantissas as typed
// constants have: each text reads back under correct rounding, and under GW-BASIC's reader too
// but for the values where no text of up to 12 digits (single) or 19 (double) does. There the
// text correct rounding reads back is written. Those are 12 singles and 5,225 doubles of these
// 100,000 each, every one of more digits than seven (single) or sixteen (double); for the first
// of them each such text is tried here, one by one.
TEST(NumericConstants, RandomConstantsReadBackUnderBothReaders) {
  std::mt19937_64 random(2026);
  std::vector<Bytes> notForGwBasic;
  std::size_t singles = 0;
  for (int i = 0; i < 200000; ++i) {
    Bytes b(i % 2 == 0 ? 4 : 8);
    const std::uint64_t r = random();
    for (std::size_t k = 0; k + 1 < b.size(); ++k) b[k] = static_cast<std::uint8_t>(r >> (8 * k));
    b.back() = static_cast<std::uint8_t>(1 + random() % 255);
    if (i % 6 < 2) b[0] = b[1] = 0;
    const std::string text = ConstantText(b);
    ASSERT_TRUE(CorrectlyRoundedAs(text, b)) << Hex(b) << " -> " << text;
    if (GwBasicReadsAs(text, b)) continue;
    std::size_t digits = 0;
    for (const char c : text.substr(0, text.find_first_of("ED"))) digits += c >= '0' && c <= '9' ? 1 : 0;
    const std::size_t zeros = text.find_first_not_of("-.0");
    digits -= std::count(text.begin(), text.begin() + static_cast<long>(zeros), '0');
    // A double's text below 2^56 within 10^24 is correct rounding to GW-BASIC too.
    const std::size_t letter = text.find('D');
    const long q = letter == std::string::npos ? 0 : std::stol(text.substr(letter + 1)) - static_cast<long>(digits) + 1;
    EXPECT_TRUE(digits > (b.size() == 4 ? 7u : 16u) || q < -24 || q > 24) << Hex(b) << " -> " << text;
    singles += b.size() == 4 ? 1 : 0;
    notForGwBasic.push_back(b);
  }
  EXPECT_EQ(singles, 12u);
  EXPECT_EQ(notForGwBasic.size() - singles, 5225u);
  std::size_t doublesTried = 0;
  for (const Bytes& b : notForGwBasic) {
    const bool single = b.size() == 4;
    if (!single && ++doublesTried > 100) continue;
    for (const std::string& text : TextsReadingBack(b, single ? 1 : 17, single ? 12 : 19)) {
      EXPECT_FALSE(GwBasicReadsAs(text, b)) << Hex(b) << ": " << text << " reads back under both";
    }
  }
}

}  // namespace
}  // namespace klv
