#pragma once
// Decimal digits eight at a time in one 64-bit word, with multiplications on its lanes instead
// of a division per digit: the constants write up to twenty digits each, and a loop with a
// branch per digit pair was a fifth of their cost.

#include <cstdint>
#include <cstring>

namespace klv {

// The eight digits of n (below 10^8, leading zeros included) as ASCII, the first digit in the
// lowest byte: stored little-endian, the word is the text.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t n) {
  // Two lanes of four digits, the first four in the low lane; then each lane's hundreds and
  // tens split off the same way (x * 10486 >> 20 is x / 100 and x * 103 >> 10 is x / 10 in
  // the ranges the lanes hold).
  const std::uint64_t fours = n / 10000 | std::uint64_t{n % 10000} << 32;
  const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
  const std::uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000Full;
  const std::uint64_t ones = tens | (twos - tens * 10) << 8;
  return ones + 0x3030303030303030ull;
}

// The last count digits (0 to 8) of n below 10^8 stored at out; eight bytes are written.
inline void PutLastDigits(std::uint32_t n, int count, char* out) {
  const std::uint64_t word = count == 0 ? 0 : EightDigits(n) >> (8 * (8 - count));
  std::memcpy(out, &word, 8);
}

// How many of the eight digits of EightDigits' word are zeros at its end.
inline int TrailingZeroDigits(std::uint64_t word) {
  const std::uint64_t values = word - 0x3030303030303030ull;
  return values == 0 ? 8 : __builtin_clzll(values) / 8;
}

// How many of the eight digits of EightDigits' word are zeros at its front (8 for 0).
inline int LeadingZeroDigits(std::uint64_t word) {
  const std::uint64_t values = word - 0x3030303030303030ull;
  return values == 0 ? 8 : __builtin_ctzll(values) / 8;
}

// The count digits (1 to 20) of n stored at out, leading zeros included; 24 bytes are written.
inline void PutDigits(std::uint64_t n, int count, char* out) {
  if (count <= 8) {
    PutLastDigits(static_cast<std::uint32_t>(n), count, out);
    return;
  }
  const std::uint64_t low = n % 100000000;
  const std::uint64_t upper = n / 100000000;
  const std::uint64_t lowWord = EightDigits(static_cast<std::uint32_t>(low));
  if (count <= 16) {
    PutLastDigits(static_cast<std::uint32_t>(upper), count - 8, out);
    std::memcpy(out + count - 8, &lowWord, 8);
    return;
  }
  const std::uint64_t middleWord = EightDigits(static_cast<std::uint32_t>(upper % 100000000));
  PutLastDigits(static_cast<std::uint32_t>(upper / 100000000), count - 16, out);
  std::memcpy(out + count - 16, &middleWord, 8);
  std::memcpy(out + count - 8, &lowWord, 8);
}

}  // namespace klv
