// Writes a tokenized program holding every single of one exponent byte: all 2^23 mantissas,
// positive, then every 97th of them negative, twenty to a line of PRINT, for comparing the
// numbers writer of two builds text for text.
//
//   single_exponent_program BYTE PATH        (BYTE from 1 to 255)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "convert/line_decoder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: single_exponent_program BYTE PATH\n");
    return 2;
  }
  const long byte = std::strtol(argv[1], nullptr, 10);
  if (byte < 1 || byte > 255) {
    std::fprintf(stderr, "single_exponent_program: the exponent byte is from 1 to 255\n");
    return 2;
  }
  std::vector<std::uint8_t> program = {klv::kTokenizedMark};
  std::uint16_t lineNumber = 10;
  int onLine = 0;
  const auto put = [&](std::uint32_t mantissa, bool negative) {
    if (onLine == 0) {
      program.insert(program.end(), {0x01, 0x01, static_cast<std::uint8_t>(lineNumber),
                                     static_cast<std::uint8_t>(lineNumber >> 8), klv::kPrintToken});
    } else {
      program.push_back(',');
    }
    // File order: mantissa low, middle, sign with the top seven bits, exponent.
    program.insert(program.end(), {0x1D, static_cast<std::uint8_t>(mantissa), static_cast<std::uint8_t>(mantissa >> 8),
                                   static_cast<std::uint8_t>(((mantissa >> 16) & 0x7F) | (negative ? 0x80 : 0)),
                                   static_cast<std::uint8_t>(byte)});
    if (++onLine == 20) {
      program.push_back(0x00);
      onLine = 0;
      lineNumber = static_cast<std::uint16_t>(lineNumber == 65530 ? 10 : lineNumber + 10);
    }
  };
  for (std::uint32_t m = 0; m < (1u << 23); ++m) put(m, false);
  for (std::uint32_t m = 0; m < (1u << 23); m += 97) put(m, true);
  if (onLine != 0) program.push_back(0x00);
  program.push_back(0x00);
  program.push_back(0x00);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
  if (!out) {
    std::fprintf(stderr, "single_exponent_program: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
