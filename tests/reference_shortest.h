#pragma once
// The shortest digits and their bounds as they were worked out before (see
// tests/reference_shortest.cpp): the sweeps' reference for ShortestSignificant.

#include <cstdint>

#include "convert/decimal_digits.h"

namespace klv::reference_shortest {

std::uint64_t DividedByTenTo(std::uint64_t x, int j);
bool ShortestSignificant(const StoredValue& v, Significant& shortest);
bool ShortestSignificant(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds& bounds);

}  // namespace klv::reference_shortest
