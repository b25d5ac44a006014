#pragma once
// SuffixChangesNothing for a constant the decoder has just written on its stack, decided from
// the text's length, its first character and where its point lies, since the default style asks
// it of every constant. The writers' texts have one shape: an optional "-", digits with at most
// one ".", the suffix; whatever else (a "0" first, a single's zero) is read the whole way.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/line_number_places.h"
#include "convert/numeric_constants.h"

namespace klv {

namespace suffix_detail {

// Whether one of the first length (at most 8) characters at text is a "."; the 8 are read.
[[gnu::always_inline]] inline bool PointAmong8(const char* text, std::size_t length) {
  std::uint64_t word = 0;
  std::memcpy(&word, text, 8);
  const std::uint64_t x = word ^ 0x2E2E2E2E2E2E2E2Eull;
  // The lowest byte flagged is a true "."; those above it may be borrows.
  const std::uint64_t flagged = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
  return flagged != 0 && static_cast<std::size_t>(std::countr_zero(flagged)) / 8 < length;
}

}  // namespace suffix_detail

// The same answer as SuffixChangesNothing(buffer, n) for a text as FormatSingle and FormatDouble
// write it, at the start of their buffer of kFloatingBufferSize characters (up to 9 are read).
// Out of line: inlined, it costs the historical style, which never asks, in the decoder's loop.
[[gnu::noinline]] inline bool SuffixChangesNothingInBuffer(const char* buffer, std::size_t n) {
  static_assert(kFloatingBufferSize >= 9);
  if constexpr (std::endian::native != std::endian::little) return SuffixChangesNothing(buffer, n);
  if (n < 2) return false;
  const char suffix = buffer[n - 1];
  if (suffix != '!' && suffix != '#') return false;  // an exponent's last digit
  const std::size_t start = buffer[0] == '-' ? 1 : 0;
  if (n - 1 <= start) return false;
  const std::size_t length = n - 1 - start;  // the digits and the point
  const char first = buffer[start];
  if (first >= '1' && first <= '9') {
    // Every digit counts; the point, where there is one, does not.
    if (suffix == '#') return length > 8 || (length == 8 && !suffix_detail::PointAmong8(buffer + start, length));
    if (length > 8) return false;
    const bool point = suffix_detail::PointAmong8(buffer + start, length);
    const std::size_t digits = length - (point ? 1 : 0);
    if (digits > 7) return false;
    if (point) return true;
    // A whole value above 32767.
    return digits > 5 || (digits == 5 && std::memcmp(buffer + start, "32767", 5) > 0);
  }
  if (first == '.') {
    std::size_t at = start + 1;
    while (at + 1 < n && buffer[at] == '0') ++at;
    if (buffer[at] < '1' || buffer[at] > '9') return SuffixChangesNothing(buffer, n);
    const std::size_t digits = n - 1 - at;
    return suffix == '#' ? digits >= 8 : digits <= 7;
  }
  return SuffixChangesNothing(buffer, n);
}

// Whether the bare text of a constant whose suffix changes nothing would be a line number, were
// it written after `before` (GOTO 40000): only a whole number of at most six characters can be.
[[gnu::always_inline]] inline bool BareIsLineNumber(const char* buffer, std::size_t n, const char* begin, const char* at) {
  if (n > 7) [[likely]] return false;
  return BareReadAsLineNumber(std::string_view(begin, static_cast<std::size_t>(at - begin)), buffer, n);
}

}  // namespace klv
