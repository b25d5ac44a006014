#include "convert/line_number_places.h"

#include <algorithm>

namespace klv {

namespace {

// Digits only (a "-" first: a range's), at most 65535.
bool PlainLineNumber(const char* text, std::size_t length) {
  std::size_t at = length > 0 && text[0] == '-' ? 1 : 0;
  if (at == length || length - at > 5) return false;
  unsigned value = 0;
  for (; at < length; ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
  }
  return value <= 65535;
}

bool EndsWithLineNumberKeyword(std::string_view text) {
  return std::any_of(kLineNumberKeywords.begin(), kLineNumberKeywords.end(),
                     [text](std::string_view keyword) { return text.ends_with(keyword); });
}

// Back over what keeps a line number wanted: blanks, commas, ranges and the line numbers before.
std::size_t SkipLineNumberList(std::string_view text, std::size_t end, bool digits) {
  while (end > 0) {
    const char c = text[end - 1];
    if (c != ' ' && c != ',' && c != '-' && !(digits && c >= '0' && c <= '9')) break;
    --end;
  }
  return end;
}

}  // namespace

bool BareReadAsLineNumber(std::string_view before, const char* text, std::size_t n) {
  if (n < 2 || !PlainLineNumber(text, n - 1)) return false;
  std::size_t end = SkipLineNumberList(before, before.size(), true);
  if (EndsWithLineNumberKeyword(before.substr(0, end))) return true;
  // ERL and a comparison: IF ERL = 100, IF ERL <> 40000.
  if (end == 0 || (before[end - 1] != '=' && before[end - 1] != '<' && before[end - 1] != '>')) return false;
  while (end > 0 && (before[end - 1] == '=' || before[end - 1] == '<' || before[end - 1] == '>')) --end;
  end = SkipLineNumberList(before, end, false);
  return before.substr(0, end).ends_with("ERL");
}

}  // namespace klv
