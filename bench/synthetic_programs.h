#pragma once
// Tokenized programs made up for measuring: the corpus's own line records repeated, or lines
// that are nothing but single or double precision constants.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "convert/line_decoder.h"

namespace klv::bench {

using Bytes = std::vector<std::uint8_t>;

// The records of every complete tokenized program in dir, end links and padding left out.
inline Bytes CorpusRecords(const std::filesystem::path& dir) {
  Bytes records;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".BAS") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes[0] != kTokenizedMark) continue;
    MemorySource source(std::span<const std::uint8_t>(bytes).subspan(1), 1);
    std::string number;
    std::string line;
    for (;;) {
      const std::uint64_t start = source.Position();
      if (ReadLineLink(source) != LinkResult::kLine) break;
      if (!ReadWordNumber(source, number) || !DecodeLine(source, line)) break;
      records.insert(records.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(source.Position()));
    }
  }
  return records;
}

inline Bytes ProgramOfRecords(const Bytes& records, std::size_t minimumBytes) {
  Bytes program = {kTokenizedMark};
  if (records.empty()) return program;
  while (program.size() < minimumBytes) program.insert(program.end(), records.begin(), records.end());
  program.push_back(0x00);
  program.push_back(0x00);
  return program;
}

enum class ConstantKind { kSingle, kDouble };

// One operand in file order. Half are what people type (a few decimal digits, scaled by a power
// of ten from 1E-5 to 1E+6, rounded to the type's precision), half are any bit pattern with an
// exponent byte from 0x60 to 0xA0 (2^-33 to 2^31), and one in sixteen has any exponent at all.
inline Bytes RandomOperand(ConstantKind kind, std::mt19937_64& random) {
  const int size = kind == ConstantKind::kSingle ? 4 : 8;
  const int precision = kind == ConstantKind::kSingle ? 24 : 56;
  const std::uint64_t draw = random();
  std::uint64_t mantissa = 0;  // hidden bit included
  int exponentByte = 0;
  if (draw % 2 == 0) {
    const std::uint64_t digits = 1 + random() % 99999999 / (1 + random() % 100000);
    const int power = static_cast<int>(random() % 12) - 5 - static_cast<int>(random() % 4);
    long double value = static_cast<long double>(digits);
    for (int i = 0; i < (power < 0 ? -power : power); ++i) value = power < 0 ? value / 10 : value * 10;
    int binary = 0;
    const long double fraction = std::frexp(value, &binary);  // value = fraction * 2^binary, fraction in [0.5, 1)
    mantissa = static_cast<std::uint64_t>(std::llroundl(std::ldexp(fraction, precision)));
    if (mantissa >> precision != 0) {
      mantissa >>= 1;
      ++binary;
    }
    exponentByte = binary + 128;
  } else {
    mantissa = (random() & ((std::uint64_t{1} << (precision - 1)) - 1)) | (std::uint64_t{1} << (precision - 1));
    exponentByte = draw % 32 == 1 ? 1 + static_cast<int>(random() % 255) : 0x60 + static_cast<int>(random() % 0x41);
  }
  Bytes operand(static_cast<std::size_t>(size));
  for (int i = 0; i < size - 1; ++i) operand[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  operand[static_cast<std::size_t>(size - 2)] &= 0x7F;  // the hidden bit's place holds the sign
  if (random() % 8 == 0) operand[static_cast<std::size_t>(size - 2)] |= 0x80;
  operand[static_cast<std::size_t>(size - 1)] = static_cast<std::uint8_t>(exponentByte);
  return operand;
}

// Lines of PRINT and twenty constants separated by commas, until minimumBytes.
inline Bytes ConstantsProgram(ConstantKind kind, std::size_t minimumBytes, std::uint64_t seed = 2026) {
  std::mt19937_64 random(seed);
  Bytes program = {kTokenizedMark};
  std::uint16_t lineNumber = 10;
  while (program.size() < minimumBytes) {
    program.insert(program.end(), {0x01, 0x01, static_cast<std::uint8_t>(lineNumber), static_cast<std::uint8_t>(lineNumber >> 8), kPrintToken});
    for (int i = 0; i < 20; ++i) {
      if (i != 0) program.push_back(',');
      program.push_back(kind == ConstantKind::kSingle ? 0x1D : 0x1F);
      const Bytes operand = RandomOperand(kind, random);
      program.insert(program.end(), operand.begin(), operand.end());
    }
    program.push_back(0x00);
    lineNumber = static_cast<std::uint16_t>(lineNumber == 65530 ? 10 : lineNumber + 10);
  }
  program.push_back(0x00);
  program.push_back(0x00);
  return program;
}

}  // namespace klv::bench
