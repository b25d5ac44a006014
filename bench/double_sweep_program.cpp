// Writes a tokenized program of double constants for comparing two builds' texts of them:
//
//   double_sweep_program PATH COUNT [SEED]
//
// COUNT constants in lines of PRINT and twenty of them: any bit pattern of every exponent byte,
// the exponent bytes next to the range's ends, the bottoms and tops of binades, decimals as
// typed (1 to 19 digits, 10^-40 to 10^38), and the values a step or a few from where the texts
// change their form or their reading: 10^k, 2^k, 999999, 999999.5, 720575, 0.01, 10^-11 and
// 2^-33.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include "convert/keyword_table.h"
#include "convert/line_decoder.h"

namespace {

struct Double {
  std::uint64_t mantissa = 0;  // 56 bits, the top one set
  int byte = 0;                // exponent byte, 0 for zero
};

// x (positive) rounded to 56 bits; a byte outside 1..255 is left for the caller to skip.
Double Near(long double x) {
  int binary = 0;
  const long double fraction = std::frexp(x, &binary);  // x = fraction * 2^binary, fraction in [0.5, 1)
  auto mantissa = static_cast<std::uint64_t>(std::llroundl(std::ldexp(fraction, 56)));
  if (mantissa >> 56 != 0) {
    mantissa >>= 1;
    ++binary;
  }
  return {mantissa, binary + 128};
}

// d moved by steps units of its last place, across binades.
Double Stepped(Double d, long steps) {
  std::int64_t m = static_cast<std::int64_t>(d.mantissa) + steps;
  while (m >= (std::int64_t{1} << 56)) {
    m = (m + 1) >> 1;
    ++d.byte;
  }
  while (m < (std::int64_t{1} << 55)) {
    m <<= 1;
    --d.byte;
  }
  d.mantissa = static_cast<std::uint64_t>(m);
  return d;
}

long double PowerOfTen(int k) {
  long double p = 1;
  for (int i = 0; i < (k < 0 ? -k : k); ++i) p *= 10;
  return k < 0 ? 1 / p : p;
}

Double Draw(std::mt19937_64& random) {
  const std::uint64_t top = std::uint64_t{1} << 55;
  const auto any = [&] { return (random() & (top - 1)) | top; };
  switch (random() % 10) {
    case 0:
    case 1:
    case 2:
      return {any(), 1 + static_cast<int>(random() % 255)};
    case 3: {
      constexpr int kEnds[] = {1, 2, 3, 4, 252, 253, 254, 255};
      return {any(), kEnds[random() % 8]};
    }
    case 4: {
      // Binade bottoms and tops, and mantissas with a run of ones or zeros at either end.
      const int byte = 1 + static_cast<int>(random() % 255);
      const int bits = static_cast<int>(random() % 56);
      const std::uint64_t low = (std::uint64_t{1} << bits) - 1;
      switch (random() % 4) {
        case 0: return {top | (random() % 4), byte};
        case 1: return {(2 * top - 1) - (random() % 4), byte};
        case 2: return {top | (any() & low), byte};
        default: return {(2 * top - 1) & ~(any() & low), byte};
      }
    }
    case 5:
    case 6: {
      // A decimal as typed: 1 to 19 digits.
      const int digits = 1 + static_cast<int>(random() % 19);
      const std::uint64_t n = 1 + random() % static_cast<std::uint64_t>(PowerOfTen(digits) - 1);
      return Stepped(Near(static_cast<long double>(n) * PowerOfTen(static_cast<int>(random() % 79) - 40)),
                     static_cast<long>(random() % 5) - 2);
    }
    default: {
      constexpr long double kMarks[] = {999999.0L, 999999.5L, 720575.0L, 0.01L, 1e-11L, 1.0L, 1e6L, 1e7L, 1e16L, 1e17L};
      long double x = 0;
      switch (random() % 3) {
        case 0: x = PowerOfTen(static_cast<int>(random() % 79) - 40); break;
        case 1: x = std::ldexp(1.0L, static_cast<int>(random() % 250) - 125); break;
        default: x = kMarks[random() % 10] * (random() % 4 == 0 ? std::ldexp(1.0L, static_cast<int>(random() % 3) - 1) : 1); break;
      }
      if (random() % 6 == 0) x = std::ldexp(1.0L, -33 - static_cast<int>(random() % 3));
      const long spread = random() % 2 == 0 ? 3 : 1 << 20;
      return Stepped(Near(x), static_cast<long>(random() % (2 * spread + 1)) - spread);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: double_sweep_program PATH COUNT [SEED]\n");
    return 2;
  }
  const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
  std::mt19937_64 random(argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 2612);
  std::vector<std::uint8_t> program = {klv::kTokenizedMark};
  std::uint16_t lineNumber = 10;
  for (std::uint64_t written = 0; written < count;) {
    program.insert(program.end(), {0x01, 0x01, static_cast<std::uint8_t>(lineNumber), static_cast<std::uint8_t>(lineNumber >> 8),
                                   klv::kPrintToken});
    for (int i = 0; i < 20 && written < count; ++i, ++written) {
      Double d = Draw(random);
      if (d.byte < 1 || d.byte > 255) d = {d.mantissa, random() % 16 == 0 ? 0 : 129};
      if (i != 0) program.push_back(',');
      program.push_back(0x1F);
      for (int b = 0; b < 7; ++b) program.push_back(static_cast<std::uint8_t>(d.mantissa >> (8 * b)));
      program.back() = static_cast<std::uint8_t>((program.back() & 0x7F) | (random() % 4 == 0 ? 0x80 : 0));
      program.push_back(static_cast<std::uint8_t>(d.byte));
    }
    program.push_back(0x00);
    lineNumber = static_cast<std::uint16_t>(lineNumber == 65530 ? 10 : lineNumber + 10);
  }
  program.push_back(0x00);
  program.push_back(0x00);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
  if (!out) {
    std::fprintf(stderr, "double_sweep_program: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %llu constants, %zu bytes\n", argv[1], static_cast<unsigned long long>(count), program.size());
  return 0;
}
