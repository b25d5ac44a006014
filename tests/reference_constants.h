#pragma once
// The constants' digits as they were worked out before the power table: the value and its
// neighbours' midpoints scaled by exact powers of ten (up to five 64-bit limbs, 128-bit
// divisions above), and the fewest digits found by a gallop over how many can be dropped.
// Kept only as the reference the sweeps compare the converter's texts with.

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/decimal_digits.h"
#include "convert/numeric_constants.h"

namespace klv::reference_constants {

bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v);

class ReadBackInterval {
 public:
  explicit ReadBackInterval(const StoredValue& v);
  bool Holds(std::uint64_t digits, long scale) const;
  bool HoldsMultipleOf(long place) const;
  long FirstExponent() const { return bounds_.count - 1 + bounds_.scale; }
  Decimal ShortestDecimal() const;
  using Bounds = klv::ReadBackInterval::Bounds;

 private:
  StoredValue value_;
  Bounds bounds_;
};

Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count);

std::size_t FormatSingle(const std::array<std::uint8_t, 4>& bytes, NumberStyle style, char* buffer);
std::size_t FormatDouble(const std::array<std::uint8_t, 8>& bytes, NumberStyle style, char* buffer);

}  // namespace klv::reference_constants
