#pragma once
// The text of most double constants in one pass: the shortest digits read off the interval,
// GW-BASIC's reading of them settled from the digits alone, and the text written once. The
// search for digits both readers give back starts from here; what this leaves (the exponent
// bytes next to the range's ends, a historical text below 2^-33, the list style) takes the
// general path in numeric_constants.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "convert/decimal_digits.h"

namespace klv {

// Where GW-BASIC reads the shortest digits as another value, what the search starts from: those
// digits, the read-back bounds they were read off (count 0 where they have more than 19 digits,
// too many for the search), and the sign's characters at the buffer's front.
struct DoubleSearch {
  Significant from;
  ReadBackInterval::Bounds bounds;
  std::size_t signs = 0;
};

// The text FormatDouble writes for bytes (file order) in the historical styles (historical) or
// the shortest, at buffer (kFloatingBufferSize characters), and its length; 0 where the general
// path answers, or the search from search where that is set, the buffer then holding nothing of
// use.
std::size_t QuickDoubleText(const std::array<std::uint8_t, 8>& bytes, bool historical, char* buffer,
                            std::optional<DoubleSearch>& search);

}  // namespace klv
