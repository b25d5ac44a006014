#pragma once
// The longest line GW-BASIC's LOAD of a text program reads: 255 characters, the line number
// included; a longer one is "Line buffer overflow" and stops the load. A line's text is made to
// fit by leaving off the "!" suffixes that change nothing, and one that still does not fit is
// written whole and reported.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/noted_lines.h"
#include "convert/suffix_notes.h"

namespace klv {

inline constexpr std::size_t kLongestLoadedLine = 255;

// line: a line's kHistorical text without its CR LF, its tokens' text from bodyStart on; tokens:
// the record's bytes that text was decoded from (after the line number, to its 0x00). Where the
// line is longer than a loader reads, fitted gets it with redundant "!" suffixes left off, from
// the left, until it fits, and the result is true; where they are too few to make it fit, or
// the line fits already, fitted is untouched and the result false: such a line is written whole. Only the suffixes the decoder wrote for a single constant are
// left off (SuffixChangesNothing), and none before a character that would join the digits.
bool FitForLoader(std::span<const std::uint8_t> tokens, std::string_view line, std::size_t bodyStart,
                  std::string& fitted);

// The same fitting from the "!" the line's decoding noted, in place: line is the line's text as
// FitForLoader takes it, where notes' offsets are lineOffset on; kFitted leaves the fitted text
// in line's first `fitted` characters, exactly FitForLoader's. kAsk where the notes cannot tell
// (too many singles, or a "!" whose digits run into the text before it): FitForLoader then can.
enum class NotedFit : std::uint8_t { kFitted, kWhole, kAsk };
NotedFit FitNotedLine(std::span<char> line, std::size_t bodyStart, std::size_t lineOffset, const SuffixNotes& notes,
                      std::size_t& fitted);

// The lines of one program longer than a loader reads: the first ones with their length.
struct LongLine {
  std::uint16_t line = 0;
  std::size_t length = 0;
};
using LongLines = NotedLines<LongLine>;

// "is 259 characters; GW-BASIC loads at most 255".
std::string LongLineText(std::size_t length);

}  // namespace klv
