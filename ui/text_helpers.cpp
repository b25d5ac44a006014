#include "ui/text_helpers.h"

#include <algorithm>

namespace klv {

namespace {
std::string_view Copy255(std::string_view text) { return text.substr(0, kHelperTextCapacity); }
}  // namespace

std::string IntToText(std::int16_t value, int width) {
  std::string digits = std::to_string(value);
  const std::size_t wanted = static_cast<std::size_t>(std::clamp(width, 0, 0xFFFF));
  if (digits.size() < wanted) digits.insert(0, wanted - digits.size(), ' ');
  if (digits.size() > kHelperTextCapacity) digits.resize(kHelperTextCapacity);
  return digits;
}

std::string Blanks(std::uint8_t n) { return std::string(n, ' '); }

std::string RightPart(std::string_view text, std::uint8_t n) {
  const std::string_view t = Copy255(text);
  if (n >= t.size()) return std::string(t);
  return MidText(t, static_cast<std::uint8_t>(t.size() - n + 1), n);
}

std::uint8_t TextLength(std::string_view text) { return static_cast<std::uint8_t>(Copy255(text).size()); }

std::string MidText(std::string_view text, std::uint8_t start, std::uint8_t count) {
  const std::string_view t = Copy255(text);
  if (count == 0) return {};
  const std::size_t from = start == 0 ? 0 : start - 1u;
  if (from >= t.size()) return {};
  return std::string(t.substr(from, count));
}

std::string TrimLeading(std::string_view text) {
  const std::string_view t = Copy255(text);
  if (IsAllBlank(t)) return {};
  const std::size_t first = t.find_first_not_of(' ');
  return MidText(t, static_cast<std::uint8_t>(first + 1), static_cast<std::uint8_t>(t.size() - first));
}

bool IsAllBlank(std::string_view text) {
  const std::string_view t = Copy255(text);
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' '; });
}

}  // namespace klv
