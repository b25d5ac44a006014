#pragma once
// Where a line's decoding wrote the "!" after a single constant, noted as it goes: a line too
// long for GW-BASIC's LOAD is then fitted from its own text (convert/loader_lines.h), without
// its record being decoded a second time. Fixed room, no allocation; a line with more singles
// than that is fitted the slow way.

#include <array>
#include <cstddef>
#include <cstdint>

namespace klv {

struct SuffixNotes {
  static constexpr std::size_t kKept = 128;
  struct Suffix {
    std::uint32_t end;       // the text's offset just past the "!"
    std::uint8_t length;     // the constant's text, its "!" included
    std::uint8_t follower;   // the record's byte after the constant (0x00 where none)
  };
  std::array<Suffix, kKept> suffixes;
  std::size_t count = 0;

  void Clear() { count = 0; }
  void Note(std::size_t end, std::size_t length, std::uint8_t follower) {
    if (count < kKept) {
      suffixes[count] = {static_cast<std::uint32_t>(end), static_cast<std::uint8_t>(length), follower};
    }
    ++count;
  }
  bool Overflowed() const { return count > kKept; }
};

}  // namespace klv
