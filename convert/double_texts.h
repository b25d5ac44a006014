#pragma once
// The text of most double constants in one pass: the shortest digits read off the interval,
// GW-BASIC's reading of them settled from the digits alone, and the text written once. What
// this leaves (the search for digits both readers give back, values next to the ends of the
// range or below 2^-33, the list style) takes the general path in numeric_constants.cpp.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/decimal_digits.h"

namespace klv {

// What the quick path made of a double: its text's length (0 for none), or, where GW-BASIC
// reads the shortest digits as another value, those digits for the search to start from, after
// the sign (signs characters at the buffer's front).
struct QuickDouble {
  std::size_t length = 0;
  std::size_t signs = 0;
  Significant searchFrom;  // count 0: no search due
};

// The text FormatDouble writes for bytes (file order) in the historical styles (historical) or
// the shortest, at buffer (kFloatingBufferSize characters). Where neither a text nor the search
// is due, the general path answers, the buffer then holding nothing of use.
QuickDouble QuickDoubleText(const std::array<std::uint8_t, 8>& bytes, bool historical, char* buffer);

}  // namespace klv
