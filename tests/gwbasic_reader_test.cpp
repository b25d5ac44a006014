// GW-BASIC's own reader of number texts: the stored bytes of real programs read back from the
// digits their authors typed, ties rounded half up, agreement with correct rounding on short
// texts, and the texts of today's conversion that GW-BASIC would read as another value.

#include "convert/gwbasic_reader.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/decimal_digits.h"
#include "convert/line_decoder.h"
#include "convert/numeric_constants.h"
#include "convert/protection.h"
#include "convert/record_scanner.h"
#include "convert/tokenizer.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::Hex;

template <class Operand>
Bytes Led(std::uint8_t lead, const Operand& operand) {
  Bytes b(operand.size() + 1, lead);
  std::copy(operand.begin(), operand.end(), b.begin() + 1);
  return b;
}

// A stored constant as bytes with its lead byte: 1D and 4 bytes, 1F and 8, or the integer forms
// as the tokenizer writes them (11-1A, 0F and a byte, 1C and a word).
Bytes StoredBytes(const GwNumber& n) {
  if (n.type == GwNumberType::kDouble) return Led(0x1F, n.dbl);
  if (n.type == GwNumberType::kSingle) return Led(0x1D, n.single);
  if (n.integer <= 9) return {static_cast<std::uint8_t>(0x11 + n.integer)};
  if (n.integer <= 255) return {0x0F, static_cast<std::uint8_t>(n.integer)};
  return {0x1C, static_cast<std::uint8_t>(n.integer & 0xFF), static_cast<std::uint8_t>(n.integer >> 8)};
}

Bytes GwBytes(const std::string& text) {
  const GwNumber n = ReadAsGwBasic(text);
  EXPECT_EQ(n.outcome, GwReadOutcome::kValue) << text;
  return StoredBytes(n);
}

// The same text under correct rounding: the project's tokenizer, which reads in GMP. Empty when
// it finds the constant out of range.
Bytes CorrectlyRoundedBytes(const std::string& text) {
  const TokenizedLine line = TokenizeLine("10 X=" + text);
  if (!line.complete) return {};
  // X, =, the constant, the closing 0x00.
  return Bytes(line.tokens.begin() + 2, line.tokens.end() - 1);
}


// A constant of a corpus program.
struct CorpusConstant {
  std::uint16_t line = 0;
  bool isDouble = false;
  Bytes operand;
};

// The single and double constants of one record (from its link on), walked token by token as
// the decoder reads them: strings, comments and DATA carry none. The offset past the record,
// or 0 at the end link or a record cut short.
std::size_t CollectConstants(const Bytes& b, std::size_t start, std::vector<CorpusConstant>& out) {
  if (b.size() < start + 4 || (b[start] == 0 && b[start + 1] == 0)) return 0;
  const auto line = static_cast<std::uint16_t>(b[start + 2] | b[start + 3] << 8);
  std::size_t at = start + 4;
  const auto next = [&]() -> int { return at < b.size() ? b[at] : -1; };
  const auto toLineEnd = [&]() -> std::size_t {
    while (at < b.size() && b[at] != 0x00) ++at;
    return at < b.size() ? at + 1 : 0;
  };
  const auto skipString = [&]() -> bool {  // after the opening quote; true at the line's end
    while (at < b.size() && b[at] != kQuote && b[at] != 0x00) ++at;
    if (at >= b.size()) return true;
    return b[at++] == 0x00;
  };
  while (at < b.size()) {
    const std::uint8_t token = b[at++];
    const decoder_detail::TokenClass c = decoder_detail::kTokenClasses[token];
    switch (c) {
      case decoder_detail::TokenClass::kEnd: return at;
      case decoder_detail::TokenClass::kQuote:
        if (skipString()) return at <= b.size() && b[at - 1] == 0x00 ? at : 0;
        break;
      case decoder_detail::TokenClass::kRem: return toLineEnd();
      case decoder_detail::TokenClass::kColon:
        if (next() == kElseToken) ++at;
        else if (next() == kRemToken) return toLineEnd();
        break;
      case decoder_detail::TokenClass::kData:
        for (;;) {
          if (at >= b.size()) return 0;
          const std::uint8_t d = b[at++];
          if (d == 0x00) return at;
          if (d == kColon) break;
          if (d == kQuote && skipString()) return b[at - 1] == 0x00 ? at : 0;
        }
        if (next() == kRemToken) return toLineEnd();
        if (next() == kElseToken) ++at;
        break;
      case decoder_detail::TokenClass::kWhile:
        if (next() == kWhileFollower) ++at;
        break;
      case decoder_detail::TokenClass::kPrefix:
        if (next() >= 0 && IsPrefixedKeyword(static_cast<std::uint8_t>(next()))) ++at;
        break;
      default: {
        const std::size_t size = decoder_detail::OperandSize(c);
        if (at + size > b.size()) return 0;
        if (size >= 4) out.push_back({line, size == 8, Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + size))});
        at += size;
      }
    }
  }
  return 0;
}

struct ProgramConstants {
  std::string name;
  std::vector<CorpusConstant> constants;
};

// Every tokenized or protected program of a folder with its constants; the walk is checked
// against the record scanner's count of constants, record by record.
std::vector<ProgramConstants> ConstantsOfPrograms(const std::filesystem::path& dir) {
  std::vector<ProgramConstants> programs;
  std::set<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) paths.insert(entry.path());
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.filename().string();
    if (path.extension() != ".BAS" || name.rfind("made__", 0) == 0) continue;
    Bytes bytes = test::ReadHostBytes(path);
    if (bytes.empty()) continue;
    if (bytes[0] == kProtectedMark) bytes = Unprotect(bytes);
    if (bytes.empty() || bytes[0] != kTokenizedMark) continue;
    ProgramConstants program{name, {}};
    std::size_t at = 1;
    for (;;) {
      std::size_t scanned = 0;
      const std::size_t before = program.constants.size();
      const std::size_t end = CollectConstants(bytes, at, program.constants);
      const std::size_t scannerEnd = RecordEnd(bytes, at, scanned);
      EXPECT_EQ(end, scannerEnd) << name << " at " << at;
      if (end == 0 || end != scannerEnd) break;
      EXPECT_EQ(program.constants.size() - before, scanned) << name << " at " << at;
      at = end;
    }
    programs.push_back(std::move(program));
  }
  return programs;
}

StoredValue Stored(const CorpusConstant& c) {
  const Bytes& b = c.operand;
  StoredValue v;
  v.precision = c.isDouble ? 56 : 24;
  const std::size_t top = b.size() - 1;
  v.negative = (b[top - 1] & 0x80) != 0;
  if (b[top] == 0) return v;
  v.zero = false;
  std::uint64_t m = 0x80u | (b[top - 1] & 0x7Fu);
  for (std::size_t i = top - 1; i-- > 0;) m = (m << 8) | b[i];
  v.mantissa = m;
  v.exponent = b[top] - 129 - (v.precision - 1);
  return v;
}

// Today's text of the constant, as the conversion writes it.
std::string KlvText(const CorpusConstant& c) {
  std::string text;
  const Bytes& b = c.operand;
  if (c.isDouble) AppendDoubleValue({b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}, NumberStyle::kHistorical, text);
  else AppendSingleValue({b[0], b[1], b[2], b[3]}, NumberStyle::kHistorical, text);
  return text;
}

// The value's shortest text that reads back under correct rounding, in the exponent form
// ("468E-1"), and its number of digits.
std::string ShortestText(const CorpusConstant& c, int& digits) {
  const Significant s = Trimmed(ReadBackInterval(Stored(c)).ShortestDecimal());
  digits = s.count;
  return std::to_string(s.significand) + (c.isDouble ? "D" : "E") + std::to_string(s.firstExponent - (s.count - 1));
}

Bytes WithLead(const CorpusConstant& c) {
  return Led(c.isDouble ? 0x1F : 0x1D, c.operand);
}

struct StoredCase {
  std::string text;
  Bytes stored;  // lead byte and operand
};

// Constants of the corpus written as their authors surely typed them (the value's shortest
// digits), with the bytes GW-BASIC stored for them in those programs.
TEST(GwBasicReader, GivesTheStoredBytesOfTypedConstants) {
  const std::vector<StoredCase> cases = {
      {"46.8", {0x1D, 0x33, 0x33, 0x3B, 0x86}},  // TYPEDEMO
      {"3.14159", {0x1D, 0xD0, 0x0F, 0x49, 0x82}},  // EARHART
      {".0785398", {0x1D, 0x7A, 0xD9, 0x20, 0x7D}},  // BALL
      {"513.89", {0x1D, 0xF6, 0x78, 0x00, 0x8A}},  // NEPTUNE
      {"2.5E-03", {0x1D, 0x0A, 0xD7, 0x23, 0x78}},  // MORTGAGE
      {"1.09E-06", {0x1D, 0x1D, 0x4C, 0x12, 0x6D}},  // TYPEDEMO
      {".025", {0x1D, 0xCD, 0xCC, 0x4C, 0x7B}},  // AUTORACE
      {".086", {0x1D, 0xC5, 0x20, 0x30, 0x7D}},  // APP
      {".333", {0x1D, 0xFA, 0x7E, 0x2A, 0x7F}},  // EARHART
      {".667", {0x1D, 0x83, 0xC0, 0x2A, 0x80}},  // EARHART
      {".985", {0x1D, 0xF6, 0x28, 0x7C, 0x80}},  // EARHART
      {"1.03", {0x1D, 0x0A, 0xD7, 0x03, 0x81}},  // APP
      {"1.6", {0x1D, 0xCD, 0xCC, 0x4C, 0x81}},  // EARHART
      {"3.2", {0x1D, 0xCD, 0xCC, 0x4C, 0x82}},  // APP, MARCO
      {"3.68", {0x1D, 0x1F, 0x85, 0x6B, 0x82}},  // RoboRat
      {"4.9", {0x1D, 0xCD, 0xCC, 0x1C, 0x83}},  // EARHART
      {"7.55", {0x1D, 0x9A, 0x99, 0x71, 0x83}},  // AUTORACE
      {"30.5", {0x1D, 0x00, 0x00, 0x74, 0x85}},  // NEPTUNE
      {"36.8", {0x1D, 0x33, 0x33, 0x13, 0x86}},  // MUSIC
      {"36400", {0x1D, 0x00, 0x30, 0x0E, 0x90}},  // ART: above 32767, a single
      {"32768", {0x1D, 0x00, 0x00, 0x00, 0x90}},  // AUTORACE
      {"65635", {0x1D, 0x80, 0x31, 0x00, 0x91}},  // HONGKONG
      {"112000", {0x1D, 0x00, 0xC0, 0x5A, 0x91}},  // WDGRAF
      {"999999", {0x1D, 0xF0, 0x23, 0x74, 0x94}},  // WHIZACT
      {"3489!", {0x1D, 0x00, 0x10, 0x5A, 0x8C}},  // TYPEDEMO
      {"35#", {0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x86}},  // TYPEDEMO
      {"1#", {0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81}},  // MORTGAGE
      {"3.1415926#", {0x1F, 0x4F, 0xC2, 0x96, 0x68, 0xDA, 0x0F, 0x49, 0x82}},  // PIECHART
      // TYPEDEMO: below 10^-38 the power is divided out in two steps.
      {"3.569D-39", {0x1F, 0xAB, 0x26, 0xD1, 0x07, 0xAE, 0x73, 0x1B, 0x01}},
      {"1.094327263526D-04", {0x1F, 0xE4, 0x69, 0xAF, 0x62, 0x3F, 0x7F, 0x65, 0x73}},  // TYPEDEMO
      {"7.89876543211234D+10", {0x1F, 0xB9, 0xFC, 0x88, 0xA5, 0x3F, 0x20, 0x13, 0xA5}},  // TYPEDEMO
  };
  for (const StoredCase& c : cases) EXPECT_EQ(Hex(GwBytes(c.text)), Hex(c.stored)) << c.text;
}

// The math pack's table of powers of ten, as its source lists it (octal, low byte first): 1Dk
// is 1 times the table's 10^k, so each must come out as the entry. Every entry is 10^k
// correctly rounded to 56 bits.
TEST(GwBasicReader, PowersOfTenAreTheMathPacksTable) {
  const std::vector<std::array<std::uint8_t, 8>> table = {
      {0, 0, 0, 0, 0, 0, 0, 0201},  // 10^0
      {0, 0, 0, 0, 0, 0, 040, 0204},  // 10^1
      {0, 0, 0, 0, 0, 0, 0110, 0207},  // 10^2
      {0, 0, 0, 0, 0, 0, 0172, 0212},  // 10^3
      {0, 0, 0, 0, 0, 0100, 034, 0216},  // 10^4
      {0, 0, 0, 0, 0, 0120, 0103, 0221},  // 10^5
      {0, 0, 0, 0, 0, 044, 0164, 0224},  // 10^6
      {0, 0, 0, 0, 0200, 0226, 030, 0230},  // 10^7
      {0, 0, 0, 0, 040, 0274, 076, 0233},  // 10^8
      {0, 0, 0, 0, 050, 0153, 0156, 0236},  // 10^9
      {0, 0, 0, 0, 0371, 02, 025, 0242},  // 10^10
      {0, 0, 0, 0100, 0267, 0103, 072, 0245},  // 10^11
      {0, 0, 0, 020, 0245, 0324, 0150, 0250},  // 10^12
      {0, 0, 0, 052, 0347, 0204, 021, 0254},  // 10^13
      {0, 0, 0200, 0364, 040, 0346, 065, 0257},  // 10^14
      {0, 0, 0240, 061, 0251, 0137, 0143, 0262},  // 10^15
      {0, 0, 04, 0277, 0311, 033, 016, 0266},  // 10^16
      {0, 0, 0305, 056, 0274, 0242, 061, 0271},  // 10^17
      {0, 0100, 0166, 072, 0153, 013, 0136, 0274},  // 10^18
      {0, 0350, 0211, 04, 043, 0307, 012, 0300},  // 10^19
      {0, 0142, 0254, 0305, 0353, 0170, 055, 0303},  // 10^20
      {0200, 0172, 027, 0267, 046, 0327, 0130, 0306},  // 10^21
      {0220, 0254, 0156, 062, 0170, 0206, 07, 0312},  // 10^22
      {0264, 0127, 012, 077, 026, 0150, 051, 0315},  // 10^23
      {0241, 0355, 0314, 0316, 033, 0302, 0123, 0320},  // 10^24
      {0205, 024, 0100, 0141, 0121, 0131, 04, 0324},  // 10^25
      {0246, 031, 0220, 0271, 0245, 0157, 045, 0327},  // 10^26
      {017, 040, 0364, 047, 0217, 0313, 0116, 0332},  // 10^27
      {012, 0224, 0370, 0170, 071, 077, 01, 0336},  // 10^28
      {014, 0271, 066, 0327, 07, 0217, 041, 0341},  // 10^29
      {0117, 0147, 04, 0315, 0311, 0362, 0111, 0344},  // 10^30
      {043, 0201, 0105, 0100, 0174, 0157, 0174, 0347},  // 10^31
      {0266, 0160, 053, 0250, 0255, 0305, 035, 0353},  // 10^32
      {0343, 0114, 066, 022, 031, 067, 0105, 0356},  // 10^33
      {034, 0340, 0303, 0126, 0337, 0204, 0166, 0361},  // 10^34
      {021, 0154, 072, 0226, 013, 023, 032, 0365},  // 10^35
      {026, 07, 0311, 0173, 0316, 0227, 0100, 0370},  // 10^36
      {0333, 0110, 0273, 032, 0302, 0275, 0160, 0373},  // 10^37
      {0211, 015, 0265, 0120, 0231, 0166, 026, 0377},  // 10^38
  };
  for (std::size_t k = 0; k < table.size(); ++k) {
    const GwNumber n = ReadAsGwBasic("1D" + std::to_string(k));
    EXPECT_EQ(Hex(Bytes(n.dbl.begin(), n.dbl.end())), Hex(Bytes(table[k].begin(), table[k].end()))) << "10^" << k;
  }
}

struct TwiceRoundedCase {
  std::string text;
  std::string landsOn;  // the decimal that GW-BASIC's double rounding gives, read correctly
  Bytes stored;         // what the program held, and today's text stands for
};

// Today's texts of eight or nine digits with "!": the digits are a double, rounded half up to
// 24 bits before the decimal point is applied, and the single is then rounded again. The
// integer N rounded to 24 bits is worked out by hand in each comment.
TEST(GwBasicReader, RoundsEightAndNineDigitSinglesTwice) {
  const std::vector<TwiceRoundedCase> cases = {
      // 125000005 has 27 bits: 15625000.625 units of 8, up to 125000008
      {"1.25000005!", "1.25000008", {0x1D, 0x00, 0x00, 0x20, 0x81}},
      // 32000001 has 25 bits: 16000000.5 units of 2, half up to 32000002
      {"3.2000001!", "3.2000002", {0x1D, 0xCD, 0xCC, 0x4C, 0x82}},
      {"1.7000001!", "1.7000002", {0x1D, 0x9A, 0x99, 0x59, 0x81}},
      // 3050000005 has 32 bits: 11914062.52 units of 256, up to 3050000128
      {"30.50000005!", "30.50000128", {0x1D, 0x00, 0x00, 0x74, 0x85}},
      // 627999978 has 30 bits: 9812499.66 units of 64, up to 628000000
      {"6.27999978!", "6.28", {0x1D, 0xC2, 0xF5, 0x48, 0x83}},
  };
  for (const TwiceRoundedCase& c : cases) {
    const Bytes gw = GwBytes(c.text);
    EXPECT_EQ(Hex(gw), Hex(CorrectlyRoundedBytes(c.landsOn + "!"))) << c.text;
    EXPECT_NE(Hex(gw), Hex(c.stored)) << c.text;
    EXPECT_EQ(Hex(CorrectlyRoundedBytes(c.text)), Hex(c.stored)) << c.text;  // correct rounding keeps it
  }
}

// A decimal exactly halfway between two singles: GW-BASIC rounds it up, correct rounding to the
// even neighbour. 33554450 is 8388612.5 units of 4 above 2^25; 134217700 is 16777212.5 units
// of 8 below 2^27.
TEST(GwBasicReader, RoundsASingleTieHalfUp) {
  const std::vector<StoredCase> up = {
      {"3355445E1", {0x1D, 0x05, 0x00, 0x00, 0x9A}},
      {"33554450!", {0x1D, 0x05, 0x00, 0x00, 0x9A}},  // eight digits: the "!" rounds the double
      {"1342177E2", {0x1D, 0xFD, 0xFF, 0x7F, 0x9B}},
      {"134217.7E3", {0x1D, 0xFD, 0xFF, 0x7F, 0x9B}},
  };
  for (const StoredCase& c : up) EXPECT_EQ(Hex(GwBytes(c.text)), Hex(c.stored)) << c.text;
  EXPECT_EQ(Hex(CorrectlyRoundedBytes("3355445E1")), Hex(Bytes{0x1D, 0x04, 0x00, 0x00, 0x9A}));
  EXPECT_EQ(Hex(CorrectlyRoundedBytes("1342177E2")), Hex(Bytes{0x1D, 0xFC, 0xFF, 0x7F, 0x9B}));
  // An odd lower neighbour: both go up to the even one.
  EXPECT_EQ(Hex(GwBytes("3355443E1")), Hex(CorrectlyRoundedBytes("3355443E1")));
}

struct OutcomeCase {
  std::string text;
  GwReadOutcome outcome;
  Bytes stored;
};

// Types from the digits and the type characters; Overflow and underflow at the range's ends.
TEST(GwBasicReader, TypesAndTheEndsOfTheRange) {
  const Bytes largestSingle{0x1D, 0xFF, 0xFF, 0x7F, 0xFF};
  const Bytes largestDouble{0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
  const Bytes zeroSingle{0x1D, 0, 0, 0, 0};
  const std::vector<OutcomeCase> cases = {
      {"32767", GwReadOutcome::kValue, {0x1C, 0xFF, 0x7F}},
      {"007", GwReadOutcome::kValue, {0x18}},
      {"1000%", GwReadOutcome::kValue, {0x1C, 0xE8, 0x03}},
      {"1000!", GwReadOutcome::kValue, {0x1D, 0x00, 0x00, 0x7A, 0x8A}},
      {"5.", GwReadOutcome::kValue, {0x1D, 0x00, 0x00, 0x20, 0x83}},
      {"1e2", GwReadOutcome::kValue, {0x1D, 0x00, 0x00, 0x48, 0x87}},
      {"1E", GwReadOutcome::kValue, {0x1D, 0x00, 0x00, 0x00, 0x81}},
      {"1d0", GwReadOutcome::kValue, {0x1F, 0, 0, 0, 0, 0, 0, 0x00, 0x81}},
      {"12345678", GwReadOutcome::kValue, {0x1F, 0, 0, 0, 0, 0x4E, 0x61, 0x3C, 0x98}},
      {"1.0000000E1", GwReadOutcome::kValue, {0x1F, 0, 0, 0, 0, 0, 0, 0x20, 0x84}},  // eight digits: a double
      {"1E39", GwReadOutcome::kOverflow, largestSingle},
      {"1D39", GwReadOutcome::kOverflow, largestDouble},
      {"2E38", GwReadOutcome::kOverflow, largestSingle},  // the product overflows
      {".1E39", GwReadOutcome::kValue, CorrectlyRoundedBytes(".1E39")},
      {"0E99", GwReadOutcome::kValue, zeroSingle},  // zero is no Overflow
      {"1E-39", GwReadOutcome::kValue, zeroSingle},  // below 2^-128
      {"3E-39", GwReadOutcome::kValue, CorrectlyRoundedBytes("3E-39")},
      {"9999999E-77", GwReadOutcome::kValue, zeroSingle},  // past two divisions
      {"1E-99999", GwReadOutcome::kValue, zeroSingle},
  };
  for (const OutcomeCase& c : cases) {
    const GwNumber n = ReadAsGwBasic(c.text);
    EXPECT_EQ(n.outcome, c.outcome) << c.text;
    EXPECT_EQ(Hex(StoredBytes(n)), Hex(c.stored)) << c.text;
  }
  for (const std::string text : {"", ".", "1.5%", "40000%", "1E5%", "1!!", "1.2.3", "E5"}) {
    EXPECT_EQ(ReadAsGwBasic(text).outcome, GwReadOutcome::kSyntaxError) << text;
  }
}

// Whether digits * 10^scale lies exactly halfway between two singles: 2^(24 - p) times it is
// an odd integer, p its binary order of magnitude (2^p <= value < 2^(p+1)).
bool IsSingleTie(std::uint64_t digits, int scale) {
  mpz_class num = digits;
  mpz_class den = 1;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(scale)));
  if (scale >= 0) num *= power;
  else den = power;
  long p = static_cast<long>(mpz_sizeinbase(num.get_mpz_t(), 2)) - static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2));
  const auto below = [&](long e) {  // value < 2^e
    return e >= 0 ? num < mpz_class(den << static_cast<mp_bitcnt_t>(e)) : mpz_class(num << static_cast<mp_bitcnt_t>(-e)) < den;
  };
  while (below(p)) --p;
  while (!below(p + 1)) ++p;
  const long shift = 24 - p;
  if (shift >= 0) num <<= static_cast<mp_bitcnt_t>(shift);
  else den <<= static_cast<mp_bitcnt_t>(-shift);
  if (!mpz_divisible_p(num.get_mpz_t(), den.get_mpz_t())) return false;
  const mpz_class q = num / den;
  return mpz_odd_p(q.get_mpz_t()) != 0;
}

// A text of up to seven digits: exponent form, or the point placed among the digits (leading
// zeros after it as needed), with or without "!".
std::string TextOf(std::uint64_t digits, int scale, int count, std::mt19937_64& random) {
  std::string d = std::to_string(digits);
  const int form = static_cast<int>(random() % 4);
  std::string text;
  if (form < 2 || scale > 7 - count || scale < -12) {
    text = d + (random() % 2 ? "E" : "e") + std::to_string(scale);
  } else if (scale >= 0) {
    text = d + std::string(static_cast<std::size_t>(scale), '0') + ".";
  } else if (-scale < count) {
    text = d.substr(0, d.size() + scale) + "." + d.substr(d.size() + scale);
  } else {
    text = "." + std::string(static_cast<std::size_t>(-scale - count), '0') + d;
  }
  return form == 3 && text.find_first_of("Ee") == std::string::npos ? text + "!" : text;
}

// Texts of at most seven digits at every exponent read as under correct rounding, but at exact
// ties; out of range both give up (correct rounding fails, GW-BASIC says Overflow).
TEST(GwBasicReader, AgreesWithCorrectRoundingOnShortTextsButAtTies) {
  std::mt19937_64 random(20);
  int ties = 0;
  int tiesRoundedUp = 0;
  int overflows = 0;
  for (int i = 0; i < 100000; ++i) {
    const int count = 1 + static_cast<int>(random() % 7);
    const std::uint64_t low = PowerOfTen(count - 1);
    const std::uint64_t digits = low + random() % (PowerOfTen(count) - low);
    const int scale = -46 + static_cast<int>(random() % 86) - (count - 1);
    const std::string text = TextOf(digits, scale, count, random);
    const GwNumber gw = ReadAsGwBasic(text);
    const Bytes correct = CorrectlyRoundedBytes(text);
    if (correct.empty()) {
      EXPECT_EQ(gw.outcome, GwReadOutcome::kOverflow) << text;
      ++overflows;
      continue;
    }
    ASSERT_EQ(gw.outcome, GwReadOutcome::kValue) << text;
    const Bytes mine = StoredBytes(gw);
    if (IsSingleTie(digits, scale) && correct[0] == 0x1D) {
      ++ties;
      if (mine != correct) ++tiesRoundedUp;
      continue;
    }
    EXPECT_EQ(Hex(mine), Hex(correct)) << text;
  }
  EXPECT_GT(ties, 0);
  EXPECT_GT(tiesRoundedUp, 0);
  EXPECT_GT(overflows, 0);
  std::cout << "ties " << ties << ", of them rounded otherwise " << tiesRoundedUp << ", overflows " << overflows << "\n";
}

// A double of up to 16 digits (below 2^56) with a decimal exponent within 24 takes one rounded
// operation on exact operands, since 10^24 and below are exact in 56 bits: correct rounding.
TEST(GwBasicReader, ReadsShortDoublesWithSmallExponentsAsCorrectRoundingDoes) {
  std::mt19937_64 random(24);
  for (int i = 0; i < 20000; ++i) {
    const int count = 1 + static_cast<int>(random() % 16);
    const std::uint64_t low = PowerOfTen(count - 1);
    const std::uint64_t digits = low + random() % (PowerOfTen(count) - low);
    const int scale = -24 + static_cast<int>(random() % 49);
    const std::string text = std::to_string(digits) + (random() % 2 ? "D" : "d") + std::to_string(scale);
    const Bytes correct = CorrectlyRoundedBytes(text);
    if (correct.empty()) {  // above the largest double
      EXPECT_EQ(ReadAsGwBasic(text).outcome, GwReadOutcome::kOverflow) << text;
      continue;
    }
    EXPECT_EQ(Hex(GwBytes(text)), Hex(correct)) << text;
  }
}

struct CorpusCount {
  int singles = 0;
  int doubles = 0;
  int shortSingles = 0;         // whose shortest text has at most six digits
  int shortSinglesReadBack = 0;
  int singlesOff = 0;           // today's text reads back as another value under GW-BASIC
  int doublesOff = 0;
  std::set<std::string> programsOff;
  std::map<std::size_t, int> offByDigits;
};

// Every constant of the programs of dir: its shortest text and today's text under GW-BASIC's
// reader. Today's texts that land elsewhere must be singles of eight or nine digits with "!".
CorpusCount CheckCorpus(const std::filesystem::path& dir) {
  CorpusCount count;
  for (const ProgramConstants& program : ConstantsOfPrograms(dir)) {
    for (const CorpusConstant& c : program.constants) {
      const Bytes stored = WithLead(c);
      if (Stored(c).negative) continue;  // no typed constant carries a sign
      (c.isDouble ? count.doubles : count.singles)++;
      int digits = 0;
      const std::string shortest = ShortestText(c, digits);
      if (!c.isDouble && digits <= 6) {
        ++count.shortSingles;
        const bool back = StoredBytes(ReadAsGwBasic(shortest)) == stored;
        EXPECT_TRUE(back) << program.name << " line " << c.line << ": " << shortest;
        count.shortSinglesReadBack += back ? 1 : 0;
      }
      const std::string today = KlvText(c);
      if (StoredBytes(ReadAsGwBasic(today)) == stored) continue;
      (c.isDouble ? count.doublesOff : count.singlesOff)++;
      count.programsOff.insert(program.name);
      std::size_t significant = 0;
      bool started = false;
      for (const char ch : today) {
        if (ch == 'E' || ch == 'D') break;
        started = started || (ch >= '1' && ch <= '9');
        significant += started && ch >= '0' && ch <= '9' ? 1 : 0;
      }
      // The historical form: eight digits and more, fixed, with "!".
      EXPECT_TRUE(!c.isDouble && today.back() == '!' && significant >= 8 && significant <= 10)
          << program.name << " line " << c.line << ": " << today;
      count.offByDigits[significant]++;
    }
  }
  std::cout << dir.string() << ": " << count.singles << " singles, " << count.doubles << " doubles; "
            << count.shortSinglesReadBack << " of " << count.shortSingles
            << " singles of at most six digits read back; today's text reads otherwise for " << count.singlesOff
            << " singles and " << count.doublesOff << " doubles in " << count.programsOff.size() << " programs (by digits:";
  for (const auto& [digits, n] : count.offByDigits) std::cout << " " << digits << ": " << n;
  std::cout << ")\n";
  return count;
}

TEST(GwBasicReader, CorpusSinglesOfAtMostSixDigitsReadBack) {
  const CorpusCount count = CheckCorpus(test::CorpusDir());
  EXPECT_GT(count.shortSingles, 200);
  EXPECT_EQ(count.shortSinglesReadBack, count.shortSingles);
  EXPECT_GT(count.doubles, 0);
}

TEST(GwBasicReader, SharedCorpusSinglesOfAtMostSixDigitsReadBack) {
  const std::filesystem::path dir = test::SharedCorpusDir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared corpus at " << dir;
  const CorpusCount count = CheckCorpus(dir);
  EXPECT_EQ(count.shortSinglesReadBack, count.shortSingles);
}

// The text of a number taken apart, written out as an author would type it.
std::string TextOfDigits(const GwDigits& d) {
  std::string digits = std::to_string(d.digits);
  const bool exponent = d.mark == 'E' || d.mark == 'D';
  std::string text;
  if (!exponent && d.power < 0) {
    const auto places = static_cast<std::size_t>(-d.power);
    if (digits.size() < places) digits.insert(0, places - digits.size(), '0');
    text = digits.substr(0, digits.size() - places) + "." + digits.substr(digits.size() - places);
  } else {
    text = digits + (d.point ? "." : "");
  }
  if (d.mark != 0) text += d.mark;
  if (exponent) text += std::to_string(d.power);
  return text;
}

GwDigits RandomDigits(std::mt19937_64& random) {
  GwDigits d;
  const int count = 1 + static_cast<int>(random() % 20);
  d.digits = random() % (count == 20 ? UINT64_MAX : PowerOfTen(count));
  if (random() % 4 == 0) d.digits -= d.digits % PowerOfTen(static_cast<int>(random() % 8));  // trailing zeros
  if (random() % 8 == 0) d.digits = random() % 100000;
  constexpr std::array<char, 5> kMarks = {0, '!', '#', 'E', 'D'};
  d.mark = kMarks[random() % kMarks.size()];
  d.point = random() % 2 == 0;
  if (d.mark == 'E' || d.mark == 'D') {
    d.power = static_cast<int>(random() % 100) - 55;
  } else if (d.point) {
    d.power = -static_cast<int>(random() % 40);
  }
  return d;
}

// The digits' own path answers as the text's does: every type, ties of the division's rounding,
// texts of eight or more digits with "!", out of range both ways, and texts past 2^56.
TEST(GwBasicReader, DigitsGiveWhatTheirTextGives) {
  std::mt19937_64 random(2056);
  for (int i = 0; i < 400000; ++i) {
    const GwDigits d = RandomDigits(random);
    const std::string text = TextOfDigits(d);
    const GwNumber fromText = ReadAsGwBasic(text);
    const GwNumber fromDigits = ReadDigitsAsGwBasic(d);
    ASSERT_EQ(fromDigits.outcome, fromText.outcome) << text;
    ASSERT_EQ(fromDigits.type, fromText.type) << text;
    ASSERT_EQ(StoredBytes(fromDigits), StoredBytes(fromText)) << text;
    if (fromText.outcome != GwReadOutcome::kValue || fromText.type == GwNumberType::kInteger) continue;
    std::array<std::uint8_t, 4> single = fromText.single;
    std::array<std::uint8_t, 8> dbl = fromText.dbl;
    const bool isSingle = fromText.type == GwNumberType::kSingle;
    EXPECT_EQ(GwReadsBackAs(d, single), isSingle) << text;
    EXPECT_EQ(GwReadsBackAs(d, dbl), !isSingle) << text;
    single[0] ^= 1;
    dbl[0] ^= 1;
    EXPECT_FALSE(GwReadsBackAs(d, single)) << text;
    EXPECT_FALSE(GwReadsBackAs(d, dbl)) << text;
  }
}

// The quotient's rounding where it is closest: a power of ten divided by itself and its
// neighbours, and digits that are a power of two's multiple of the divisor.
TEST(GwBasicReader, DigitsAtTheDivisionsEdgesGiveWhatTheirTextGives) {
  for (int k = 1; k <= 38; ++k) {
    for (const char mark : {'E', 'D'}) {
      for (std::uint64_t digits : {PowerOfTen(std::min(k, 16)), PowerOfTen(std::min(k, 16)) - 1, PowerOfTen(std::min(k, 16)) + 1,
                                   std::uint64_t{1} << 55, (std::uint64_t{1} << 56) - 1, std::uint64_t{5}, std::uint64_t{3}}) {
        const GwDigits d{digits, -k, mark, false};
        const std::string text = TextOfDigits(d);
        ASSERT_EQ(StoredBytes(ReadDigitsAsGwBasic(d)), StoredBytes(ReadAsGwBasic(text))) << text;
      }
    }
  }
  EXPECT_EQ(ReadDigitsAsGwBasic({5, 3, 0, false}).outcome, GwReadOutcome::kSyntaxError);
  EXPECT_EQ(ReadDigitsAsGwBasic({5, -3, '!', false}).outcome, GwReadOutcome::kSyntaxError);
}

}  // namespace
}  // namespace klv
