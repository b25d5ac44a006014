#pragma once
// The fewest digits of a single or double constant in a few products: the read-back interval
// scaled by a power of ten taken from a table indexed by the exponent byte, and the digits that
// can be dropped read off the interval's width.

#include <cstdint>

#include "convert/decimal_digits.h"

namespace klv {

// floor(x / 10^j) for j from 1 to 19, by one product with a reciprocal.
std::uint64_t DividedByTenTo(std::uint64_t x, int j);

// As Trimmed(ReadBackInterval(v).ShortestDecimal()) for a non-zero stored value; false where
// the table does not reach (values of 10^10 and up for a single, 10^18 and up or below 10^-38
// for a double) or the interval is too narrow to read its digits off; the interval answers
// those.
bool ShortestSignificant(const StoredValue& v, Significant& shortest);

// The same, and the bounds its digits were read off where the usual products made them (count
// 0 otherwise): a stand-in for ReadBackInterval(v).Scaled() at the scale given, fine enough
// for telling whether the digits read back.
bool ShortestSignificant(const StoredValue& v, Significant& shortest, ReadBackInterval::Bounds& bounds);

}  // namespace klv
