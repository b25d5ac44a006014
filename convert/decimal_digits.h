#pragma once
// The decimal digits of single and double precision values, found exactly in fixed-size integer
// arithmetic: the fewest digits that read back as a stored value, whether a given decimal reads
// back as it, and a value rounded half up to a number of significant digits.

#include <array>
#include <cstdint>
#include <string_view>

namespace klv {

// A finite binary value mantissa * 2^exponent, as stored: 24 mantissa bits for a single, 56 for a
// double (hidden bit included).
struct StoredValue {
  bool negative = false;
  bool zero = true;
  std::uint64_t mantissa = 0;
  int exponent = 0;
  int precision = 0;
};

// Up to 20 decimal digits held in place; read like a std::string.
class DigitString {
 public:
  static constexpr std::size_t kCapacity = 20;

  DigitString() = default;
  // The digits of value, most significant first ("0" for 0).
  explicit DigitString(std::uint64_t value);

  std::size_t size() const { return size_; }
  char operator[](std::size_t i) const { return chars_[i]; }
  const char* data() const { return chars_.data(); }
  operator std::string_view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, kCapacity> chars_{};
  std::uint8_t size_ = 0;
};

// Significant digits without trailing zeros and the decimal exponent of the first one.
struct DigitText {
  DigitString digits;
  long firstExponent = 0;
};

// A decimal significand * 10^exponent.
struct Decimal {
  std::uint64_t significand = 0;
  long exponent = 0;
};

// Whether digits * 10^-scale reads back as the stored value: it lies between the midpoints to
// the value's neighbours (the nearer one below at the bottom of a binade), ends included when
// the mantissa is even, as round to nearest, ties to even, reads it. Never for 0.
bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v);

// The fewest significant digits that read back as a non-zero stored value: of the two
// candidates with that many digits the nearer one, and of two equally near the one with an
// even last digit.
DigitText ShortestDigits(const StoredValue& v);

// mantissa * 2^exponent (mantissa non-zero, at most 56 bits) rounded half up to count
// significant digits (1 to 16): the significand has count digits, or count + 1 when the
// rounding carried it to 10^count.
Decimal RoundedDecimal(std::uint64_t mantissa, int exponent, int count);

// The same as digits without trailing zeros.
DigitText RoundedDigits(std::uint64_t mantissa, int exponent, int count);

}  // namespace klv
