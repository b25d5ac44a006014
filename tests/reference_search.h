#pragma once
// The texts of single and double constants as the capped search wrote them (see
// tests/reference_search.cpp): the reference the search by the reading's order is compared with.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/numeric_constants.h"

namespace klv::reference_search {

// How many texts of one length the double's search tries on each side: 8 decided by digits and
// 4 given to the reader, as it was; a very large cap tries every candidate.
void SetCaps(int digitTries, int readerRuns);

std::size_t FormatSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer);
std::size_t FormatDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer);

}  // namespace klv::reference_search
