#include "convert/loader_lines.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/line_decoder.h"
#include "convert/line_number_places.h"

namespace klv {

namespace {

// Whether the text has at least wanted "!" that could be suffixes that change nothing, judged by
// the digits before each alone: the decoder leaves off no more than those. Such a constant's
// text is at most nine characters before its "!" (.01234567!).
bool HasPossibleDrops(std::string_view text, std::size_t wanted) {
  constexpr std::size_t kLongest = 9;
  std::size_t count = 0;
  for (std::size_t at = text.find('!'); at != std::string_view::npos && count < wanted; at = text.find('!', at + 1)) {
    std::size_t start = at;
    while (start > 0 && at - start <= kLongest && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.')) {
      --start;
    }
    count += at - start <= kLongest && SuffixChangesNothing(text.data() + start, at + 1 - start) ? 1 : 0;
  }
  return count >= wanted;
}

// Whether a "!" the decoder wrote after a single is one the bare text leaves off: it changes
// nothing and no token after it would join the digits. More than seven digits from the first
// non-zero one on are ruled out without the whole test.
bool Droppable(std::string_view before, const char* piece, std::size_t n, std::uint8_t follower) {
  std::size_t first = 0;
  bool point = false;
  for (; first + 1 < n && (piece[first] == '-' || piece[first] == '.' || piece[first] == '0'); ++first) {
    point = point || piece[first] == '.';
  }
  // From the first non-zero digit on, every character but a point still to come is a digit.
  if (n - 1 - first > (point ? 7u : 8u)) return false;
  return SuffixChangesNothing(piece, n) && !decoder_detail::JoinsNumberByte(follower) &&
         !BareReadAsLineNumber(before, piece, n);
}

// Whether HasPossibleDrops counts the "!" at body[at]: the digits before it, read back from it.
bool CountedAsPossible(std::string_view body, std::size_t at) {
  constexpr std::size_t kLongest = 9;
  std::size_t start = at;
  while (start > 0 && at - start <= kLongest && ((body[start - 1] >= '0' && body[start - 1] <= '9') || body[start - 1] == '.')) {
    --start;
  }
  return at - start <= kLongest && SuffixChangesNothing(body.data() + start, at + 1 - start);
}

}  // namespace

NotedFit FitNotedLine(std::span<char> line, std::size_t bodyStart, std::size_t lineOffset, const SuffixNotes& notes,
                      std::size_t& fitted) {
  if (line.size() <= kLongestLoadedLine || bodyStart > line.size()) return NotedFit::kWhole;
  if (notes.Overflowed()) return NotedFit::kAsk;
  const std::size_t excess = line.size() - kLongestLoadedLine;
  if (notes.count < excess) return NotedFit::kWhole;
  const std::string_view body(line.data() + bodyStart, line.size() - bodyStart);
  // The first excess droppable ones, as FitForLoader leaves them off from the left.
  std::array<std::size_t, SuffixNotes::kKept> drops;
  std::size_t found = 0;
  for (std::size_t k = 0; k < notes.count && found < excess; ++k) {
    if (notes.count - k < excess - found) return NotedFit::kWhole;
    const SuffixNotes::Suffix& suffix = notes.suffixes[k];
    const std::size_t end = static_cast<std::uint32_t>(suffix.end - static_cast<std::uint32_t>(lineOffset));
    if (end > line.size() || end < bodyStart + suffix.length) return NotedFit::kAsk;
    const std::string_view before(line.data(), end - suffix.length);
    if (!Droppable(before, line.data() + end - suffix.length, suffix.length, suffix.follower)) continue;
    // FitForLoader also asks that the text shows enough of them, each judged by the digits
    // before it alone; those before a droppable one are its own unless the text before joins.
    if (!CountedAsPossible(body, end - 1 - bodyStart)) return NotedFit::kAsk;
    drops[found++] = end - 1;
  }
  if (found < excess) return NotedFit::kWhole;
  std::size_t to = drops[0];
  for (std::size_t i = 0; i < found; ++i) {
    const std::size_t from = drops[i] + 1;
    const std::size_t until = i + 1 < found ? drops[i + 1] : line.size();
    std::memmove(line.data() + to, line.data() + from, until - from);
    to += until - from;
  }
  fitted = to;
  return NotedFit::kFitted;
}

bool FitForLoader(std::span<const std::uint8_t> tokens, std::string_view line, std::size_t bodyStart,
                  std::string& fitted) {
  if (line.size() <= kLongestLoadedLine || bodyStart > line.size()) return false;
  // A line that cannot be made to fit is written whole, and its tokens are not decoded again.
  if (!HasPossibleDrops(line.substr(bodyStart), line.size() - kLongestLoadedLine)) return false;
  // The same tokens with every redundant "!" left off: the two texts differ only there.
  std::string bare;
  MemorySource source(tokens, 0);
  if (!DecodeLine(source, bare, DecodeOptions{.numbers = NumberStyle::kHistoricalBare}) || bare.size() < 2) return false;
  bare.resize(bare.size() - 2);  // CR LF
  const std::string_view full = line.substr(bodyStart);
  std::size_t excess = line.size() - kLongestLoadedLine;
  std::string made;
  made.reserve(line.size());
  made.append(line.substr(0, bodyStart));
  std::size_t j = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    // The run the two texts share is copied whole.
    const std::size_t limit = std::min(full.size() - i, bare.size() - j);
    std::size_t run = 0;
    for (; run + 8 <= limit; run += 8) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, full.data() + i + run, 8);
      std::memcpy(&b, bare.data() + j + run, 8);
      if (a != b) break;
    }
    while (run < limit && full[i + run] == bare[j + run]) ++run;
    made.append(full.data() + i, run);
    i += run;
    j += run;
    if (i == full.size()) break;
    // Not the text this record gives: leave the line as it is.
    if (full[i] != '!') return false;
    if (excess > 0) {
      --excess;
      continue;
    }
    made.push_back('!');
  }
  if (j != bare.size() || excess > 0) return false;
  fitted = std::move(made);
  return true;
}

std::string LongLineText(std::size_t length) {
  return "is " + std::to_string(length) + " characters; GW-BASIC loads at most " + std::to_string(kLongestLoadedLine);
}

}  // namespace klv
