/*
 * Converts single code page 437 bytes to Unicode and back. Going out, Cp437Glyph supplies the
 * character and AppendUtf8 encodes it, with runs below 0x80 copied as they are. Coming back,
 * UnicodeToCp437 does a binary search in kReverse, which is sorted by glyph at compile time.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace klv {

namespace {

// Glyph → byte pairs sorted by glyph, built once from the table so the two directions
// can never disagree.
struct ReverseEntry {
  char32_t glyph;
  std::uint8_t byte;
};

constexpr std::array<ReverseEntry, 255> BuildReverse() {
  std::array<ReverseEntry, 255> entries{};
  // Byte 0 has no entry, so byte b starts in slot b - 1 and 255 slots are enough.
  for (int b = 1; b < 256; ++b) {
    entries[b - 1] = {kCp437Glyphs[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(entries.begin(), entries.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.glyph < b.glyph; });
  return entries;
}

constexpr std::array<ReverseEntry, 255> kReverse = BuildReverse();

}  // namespace

std::optional<std::uint8_t> UnicodeToCp437(char32_t glyph) {
  if (glyph < 0x20 || glyph == 0x7F) return static_cast<std::uint8_t>(glyph);
  const auto* it = std::lower_bound(
      kReverse.begin(), kReverse.end(), glyph,
      [](const ReverseEntry& e, char32_t g) { return e.glyph < g; });
  // The search stops at the first glyph not below the one asked for, so a missing glyph lands on a
  // neighbour or on the end; both must be ruled out.
  if (it == kReverse.end() || it->glyph != glyph) return std::nullopt;
  return it->byte;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+2591, for example, becomes E2 96 91.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437GlyphUtf8(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, Cp437Glyph(byte));
  return out;
}

// Bytes below 0x80 are their own UTF-8: each run of them goes in with one append, its end found
// eight bytes at a time.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() + bytes.size() / 4);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = at;
    // A set top bit in any of the eight bytes ends the fast scan. The byte loop after it finds the
    // exact place, and also covers a tail shorter than eight bytes. Control bytes such as CR and
    // LF therefore pass through unchanged.
    for (std::uint64_t word = 0; end + 8 <= bytes.size(); end += 8) {
      std::memcpy(&word, bytes.data() + end, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + at, end - at);
    if (end == bytes.size()) break;
    AppendUtf8(out, Cp437Glyph(static_cast<std::uint8_t>(bytes[end])));
    at = end + 1;
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp437AsUtf8(out, bytes);
  return out;
}

}  // namespace klv
