#pragma once
// Where the line records of a tokenized program end, found without writing any text: the
// conversion job cuts a long program into runs of whole records at these places and decodes
// the runs side by side. It follows the decoder's own reading of every token, operand, string,
// comment and DATA text; the job still checks each run's end against the decoder's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace klv {

// The offset just past the 0x00 that closes the record starting at `start` (its link and line
// number included), or 0 when the bytes end first or the record's link is the end link.
// Adds the single and double precision constants met to `constants`.
std::size_t RecordEnd(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t& constants);

struct RecordRuns {
  // Offsets that cut the bytes into runs of whole records, each run at least the size asked
  // for but the last: cuts[0] is 0 and every later cut is where a record starts. The last cut
  // is where the records stop being complete (the end link, or a record past the bytes).
  std::vector<std::size_t> cuts;
  // The single and double precision constants in them: the costly part of decoding.
  std::size_t constants = 0;
};
RecordRuns CutIntoRuns(std::span<const std::uint8_t> bytes, std::size_t runSize);

}  // namespace klv
