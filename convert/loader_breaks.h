#pragma once
// Bytes a program's line may hold (in a string, a comment, DATA) that no loader reads as part
// of the line: a carriage return or a line feed ends the line there, a Ctrl-Z ends the whole
// text. The conversion keeps them, since they are the program's, and says where they are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/noted_lines.h"

namespace klv {

inline constexpr std::uint8_t kCarriageReturnByte = 13;
inline constexpr std::uint8_t kLineFeedByte = 10;
inline constexpr std::uint8_t kCtrlZByte = 26;

inline bool IsLoaderBreak(std::uint8_t b) { return b == kCarriageReturnByte || b == kLineFeedByte || b == kCtrlZByte; }

// The first such byte of a line's text (without its closing CR LF). A block at a time, the last
// block overlapping the ones before: lines rarely hold control bytes at all, so most lines cost
// a few blocks and no byte loop.
inline std::optional<std::uint8_t> LoaderBreakIn(std::string_view text) {
  std::size_t n = 0;
#if defined(__SSE2__)
  // Sixteen bytes compared with the three at once.
  const auto breaksAt = [&text](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kCarriageReturnByte)),
                                                    _mm_cmpeq_epi8(block, _mm_set1_epi8(kLineFeedByte))),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8(kCtrlZByte)));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  };
  if (text.size() >= 16) {
    // Up to 64 bytes in four blocks, the later ones moved back to end at the text's end, with
    // no branch on the length: most lines are that long, and a loop's end would be guessed
    // wrong for every other length.
    const std::size_t last = text.size() - 16;
    const unsigned any = breaksAt(0) | breaksAt(std::min<std::size_t>(16, last)) |
                         breaksAt(std::min<std::size_t>(32, last)) | breaksAt(std::min<std::size_t>(48, last));
    if (any == 0) {
      if (text.size() <= 64) [[likely]] return std::nullopt;
      for (n = 64; n + 16 <= text.size(); n += 16) {
        if (breaksAt(n) != 0) break;
      }
      if (n + 16 > text.size() && breaksAt(last) == 0) return std::nullopt;
    } else {
      n = 0;
    }
    // There is one: the first, a block at a time from where it may be.
    for (; n + 16 <= text.size(); n += 16) {
      if (const unsigned found = breaksAt(n); found != 0) return static_cast<std::uint8_t>(text[n + static_cast<std::size_t>(__builtin_ctz(found))]);
    }
    const unsigned found = breaksAt(last);
    return static_cast<std::uint8_t>(text[last + static_cast<std::size_t>(__builtin_ctz(found))]);
  }
#endif
  // Eight bytes at a time: a word with no byte below 27 holds none of them.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto anyBelow27 = [&text](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    return ((word - kOnes * (kCtrlZByte + 1)) & ~word & kHighs) != 0;
  };
  if (text.size() >= 8) {
    while (n + 8 < text.size() && !anyBelow27(n)) n += 8;
    if (n + 8 >= text.size()) {
      n = text.size() - 8;
      if (!anyBelow27(n)) return std::nullopt;
    }
  }
  for (; n < text.size(); ++n) {
    const auto b = static_cast<std::uint8_t>(text[n]);
    if (IsLoaderBreak(b)) return b;
  }
  return std::nullopt;
}

// "a carriage return (byte 13), which a loader reads as a line end", and so on.
inline std::string LoaderBreakText(std::uint8_t b) {
  if (b == kCtrlZByte) return "a Ctrl-Z (byte 26), which a loader reads as the end of the text";
  return std::string(b == kCarriageReturnByte ? "a carriage return (byte 13)" : "a line feed (byte 10)") +
         ", which a loader reads as a line end";
}

// The lines of one program that hold such a byte: the first ones with their byte, and how many.
struct LoaderBreak {
  std::uint16_t line = 0;
  std::uint8_t byte = 0;
};
using LoaderBreaks = NotedLines<LoaderBreak>;

}  // namespace klv
