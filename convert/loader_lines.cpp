#include "convert/loader_lines.h"

#include "convert/line_decoder.h"

namespace klv {

bool FitForLoader(std::span<const std::uint8_t> tokens, std::string_view line, std::size_t bodyStart,
                  std::string& fitted) {
  if (line.size() <= kLongestLoadedLine || bodyStart > line.size()) return false;
  // The same tokens with every redundant "!" left off: the two texts differ only there.
  std::string bare;
  MemorySource source(tokens, 0);
  if (!DecodeLine(source, bare, DecodeOptions{.numbers = NumberStyle::kHistoricalBare}) || bare.size() < 2) return false;
  bare.resize(bare.size() - 2);  // CR LF
  const std::string_view full = line.substr(bodyStart);
  std::size_t excess = line.size() - kLongestLoadedLine;
  std::string made(line.substr(0, bodyStart));
  std::size_t j = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (j < bare.size() && full[i] == bare[j]) {
      made.push_back(full[i]);
      ++j;
      continue;
    }
    // Not the text this record gives: leave the line as it is.
    if (full[i] != '!') return false;
    if (excess > 0) {
      --excess;
      continue;
    }
    made.push_back('!');
  }
  if (j != bare.size() || made.size() == line.size()) return false;
  fitted = std::move(made);
  return true;
}

std::string LongLineText(std::size_t length) {
  return "is " + std::to_string(length) + " characters; GW-BASIC loads at most " + std::to_string(kLongestLoadedLine);
}

}  // namespace klv
