#include "convert/loader_lines.h"

#include <algorithm>
#include <cstring>

#include "convert/line_decoder.h"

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

}  // namespace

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
