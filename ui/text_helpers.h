#pragma once
// Text helpers used throughout. Each works on a copy of at most 255
// characters of its argument, and a text result holds at most 255.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace klv {

inline constexpr std::size_t kHelperTextCapacity = 255;

// Decimal, minus sign when negative, blanks on the left up to width; never cut.
std::string IntToText(std::int16_t value, int width);
std::string Blanks(std::uint8_t n);
// The last n characters; the whole text when n reaches its length.
std::string RightPart(std::string_view text, std::uint8_t n);
std::uint8_t TextLength(std::string_view text);
// The characters at positions start .. start + count - 1 (from 1), as far
// as the text reaches.
std::string MidText(std::string_view text, std::uint8_t start, std::uint8_t count);
// From the first non-blank character on; an all-blank text gives the empty text.
std::string TrimLeading(std::string_view text);
bool IsAllBlank(std::string_view text);

}  // namespace klv
