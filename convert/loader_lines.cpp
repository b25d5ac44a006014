#include "convert/loader_lines.h"

namespace klv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameCharacter(char c) { return IsLetter(c) || IsDigit(c) || c == '.'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool WordAt(std::string_view line, std::size_t at, std::string_view word) {
  if (line.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (Upper(line[at + i]) != word[i]) return false;
  }
  return true;
}

// Whether the digits and point in [begin, end) followed by "!" read as a single without it:
// seven digits or fewer from the first non-zero one, and a point or a value above 32767.
bool SuffixChangesNothing(std::string_view digits) {
  bool point = false;
  bool started = false;
  int count = 0;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c == '.') {
      point = true;
      continue;
    }
    started = started || c != '0';
    if (!started) continue;
    if (++count > 7) return false;
    if (!point) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return point || value > 32767;
}

// The positions of the redundant suffixes, in token position only: not in a string, and nothing
// after a comment or inside DATA (a name holding REM or DATA ends the search too: it can only
// leave a suffix on). What follows a suffix must not join the digits once it is gone.
std::vector<std::size_t> RedundantSuffixes(std::string_view line) {
  std::vector<std::size_t> found;
  bool data = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (data) {
      if (c == ':') data = false;
      continue;
    }
    if (c == '\'' || WordAt(line, i, "REM")) break;
    if (WordAt(line, i, "DATA")) {
      data = true;
      continue;
    }
    const bool starts = (IsDigit(c) || c == '.') && (i == 0 || !IsNameCharacter(line[i - 1]));
    if (!starts) continue;
    std::size_t end = i;
    while (end < line.size() && (IsDigit(line[end]) || line[end] == '.')) ++end;
    const bool suffixed = end < line.size() && line[end] == '!';
    const char next = end + 1 < line.size() ? line[end + 1] : ' ';
    const bool joins = IsNameCharacter(next) || next == '!' || next == '#' || next == '%' || next == '$';
    if (suffixed && !joins && SuffixChangesNothing(line.substr(i, end - i))) found.push_back(end);
    i = end;
  }
  return found;
}

}  // namespace

bool FitForLoader(std::string_view line, std::string& fitted) {
  if (line.size() <= kLongestLoadedLine) return false;
  const std::vector<std::size_t> suffixes = RedundantSuffixes(line);
  if (suffixes.empty()) return false;
  const std::size_t excess = line.size() - kLongestLoadedLine;
  const std::size_t dropped = std::min(excess, suffixes.size());
  fitted.clear();
  std::size_t from = 0;
  for (std::size_t k = 0; k < dropped; ++k) {
    fitted.append(line.substr(from, suffixes[k] - from));
    from = suffixes[k] + 1;
  }
  fitted.append(line.substr(from));
  return true;
}

std::string LongLineText(std::size_t length) {
  return "is " + std::to_string(length) + " characters; GW-BASIC loads at most " + std::to_string(kLongestLoadedLine);
}

}  // namespace klv
