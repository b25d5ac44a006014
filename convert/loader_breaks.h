#pragma once
// Bytes a program's line may hold (in a string, a comment, DATA) that no loader reads as part
// of the line: a carriage return or a line feed ends the line there, a Ctrl-Z ends the whole
// text. The conversion keeps them, since they are the program's, and says where they are.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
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

// How many bytes of text are at most 26, the three among them: fewer comparisons than for the
// three alone, and a program's text rarely holds any other such byte. Sixteen bytes at a time,
// four blocks to a step, the matches counted in byte lanes summed before any can overflow.
inline std::size_t CountBytesUpToCtrlZ(std::string_view text) {
  std::size_t count = 0;
  std::size_t n = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(kCtrlZByte));
  const auto low = [&text, &top](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    return _mm_cmpeq_epi8(_mm_min_epu8(block, top), block);  // -1 where the byte is at most 26
  };
  constexpr std::size_t kStep = 64;
  while (text.size() - n >= kStep) {
    // 63 steps add at most 252 to a lane.
    const std::size_t steps = std::min<std::size_t>((text.size() - n) / kStep, 63);
    __m128i lanes = _mm_setzero_si128();
    for (std::size_t i = 0; i < steps; ++i, n += kStep) {
      const __m128i pairs = _mm_add_epi8(_mm_add_epi8(low(n), low(n + 16)), _mm_add_epi8(low(n + 32), low(n + 48)));
      lanes = _mm_sub_epi8(lanes, pairs);
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; n < text.size(); ++n) count += static_cast<std::uint8_t>(text[n]) <= kCtrlZByte ? 1 : 0;
  return count;
}

// The number a decoded line starts with.
inline std::uint16_t LineNumberOf(std::string_view line) {
  unsigned n = 0;
  for (std::size_t i = 0; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    n = n * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return static_cast<std::uint16_t>(n);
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

// The decoded lines in text (each ending where ends says, with its own CR LF) that hold such a
// byte, noted in order. A batch whose only bytes up to 26 are its lines' CR LF holds none, so
// most batches are counted once and no line is searched.
inline void NoteLoaderBreaks(std::string_view text, std::span<const std::uint32_t> ends, LoaderBreaks& breaks) {
  if (CountBytesUpToCtrlZ(text) == 2 * ends.size()) return;
  std::size_t start = 0;
  for (const std::uint32_t end : ends) {
    // The line's own bytes, before its CR LF: the number and its blank hold none.
    const std::string_view line = text.substr(start, end - start);
    if (const auto b = LoaderBreakIn(line.substr(0, line.size() - 2))) breaks.Note({LineNumberOf(line), *b});
    start = end;
  }
}

}  // namespace klv
