#pragma once
// Whether a file holds a GW-BASIC program, judged by its bytes alone: for files whose name says
// nothing (DESSIN.3D, TREK.PRG), so that a picture or a UTF-16 text that happens to start with
// 0xFF is not taken for one.

#include <cstddef>
#include <cstdint>
#include <span>

namespace klv {

enum class ContentKind : std::uint8_t { kTokenized, kProtected, kNotProgram };

// GW-BASIC's program segment is 64 KiB; twice that leaves room for the padding some copies carry
// after the end link. A program's records end within this many bytes of the file's start.
inline constexpr std::size_t kLargestProgramFile = 128 * 1024;

// head: the file's first bytes (kLargestProgramFile of them will do). A program starts with 0xFF
// (0xFE protected, decrypted here), and its records decode whole up to the end link that SAVE
// always writes, numbered upwards, each link pointing just past its record as SAVE writes them.
ContentKind JudgeContent(std::span<const std::uint8_t> head);

}  // namespace klv
