#pragma once
// The digits of stored values worked out the slow, plain way, in GMP's unbounded integers and
// rationals: the reference the fixed-size arithmetic of convert/decimal_digits is checked against.

#include <gmpxx.h>

#include <cstdint>
#include <string>

#include "convert/decimal_digits.h"

namespace klv::reference {

// Significant digits without trailing zeros and the decimal exponent of the first one.
struct Digits {
  std::string digits;
  long firstExponent = 0;
  bool operator==(const Digits&) const = default;
};

inline mpq_class PowerOfTwo(long n) {
  mpz_class p = 1;
  p <<= static_cast<mp_bitcnt_t>(n < 0 ? -n : n);
  return n < 0 ? mpq_class(mpz_class(1), p) : mpq_class(p);
}

inline mpq_class PowerOfTen(long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(n < 0 ? -n : n));
  return n < 0 ? mpq_class(mpz_class(1), p) : mpq_class(p);
}

inline mpq_class Rational(std::uint64_t x) { return mpq_class(mpz_class(std::to_string(x))); }

// x * 2^f as an exact decimal: the digits of the integer x * 5^-f (or x * 2^f) and its scale.
struct ExactDecimal {
  std::string digits;
  long scale = 0;
};

inline ExactDecimal ExactValue(std::uint64_t x, long f) {
  mpz_class n(std::to_string(x));
  if (f >= 0) {
    n <<= static_cast<mp_bitcnt_t>(f);
    return {n.get_str(), 0};
  }
  mpz_class five;
  mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-f));
  n *= five;
  return {n.get_str(), -f};
}

inline Digits ToDigits(std::string digits, long scale) {
  const long firstExponent = static_cast<long>(digits.size()) - 1 - scale;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, firstExponent};
}

// Whether digits * 10^-scale reads back as the stored value (round to nearest, ties to even):
// it lies between the midpoints to the neighbours, the one below half as far at the bottom of
// a binade, ends included for an even mantissa.
inline bool ReadsBackAs(std::uint64_t digits, long scale, const StoredValue& v) {
  if (digits == 0) return false;
  const mpq_class d = Rational(digits) * PowerOfTen(-scale);
  const mpq_class unit = PowerOfTwo(v.exponent - 2);
  const bool bottom = v.mantissa == (std::uint64_t{1} << (v.precision - 1));
  const mpq_class low = Rational(v.mantissa * 4 - (bottom ? 1 : 2)) * unit;
  const mpq_class high = Rational(v.mantissa * 4 + 2) * unit;
  if (d < low || d > high) return false;
  return (d > low && d < high) || (v.mantissa & 1) == 0;
}

// For n = 1, 2, ... the two candidates of n significant digits around the value, the nearer
// (ties: the even one) first; the first that reads back. The exact digits when none does.
inline Digits ShortestDigits(const StoredValue& v) {
  const ExactDecimal value = ExactValue(v.mantissa, v.exponent);
  const std::string& digits = value.digits;
  const std::size_t significant = digits.find_last_not_of('0') + 1;
  std::uint64_t below = 0;
  for (std::size_t n = 1; n < significant && n <= 18; ++n) {
    below = below * 10 + static_cast<std::uint64_t>(digits[n - 1] - '0');
    const std::uint64_t above = below + 1;
    const long scale = value.scale - static_cast<long>(digits.size() - n);
    const bool exactHalf = digits[n] == '5' && digits.find_first_not_of('0', n + 1) == std::string::npos;
    const bool belowNearer = digits[n] < '5' || (exactHalf && below % 2 == 0);
    const std::uint64_t first = belowNearer ? below : above;
    const std::uint64_t second = belowNearer ? above : below;
    if (reference::ReadsBackAs(first, scale, v)) return ToDigits(std::to_string(first), scale);
    if (reference::ReadsBackAs(second, scale, v)) return ToDigits(std::to_string(second), scale);
  }
  return ToDigits(digits, value.scale);
}

// mantissa * 2^exponent rounded half up to n significant digits.
inline Digits RoundedDigits(std::uint64_t mantissa, int exponent, int n) {
  const ExactDecimal d = ExactValue(mantissa, exponent);
  const auto keep = static_cast<std::size_t>(n);
  if (d.digits.size() <= keep) return ToDigits(d.digits, d.scale);
  mpz_class prefix(d.digits.substr(0, keep));
  if (d.digits[keep] >= '5') ++prefix;
  return ToDigits(prefix.get_str(), d.scale - static_cast<long>(d.digits.size() - keep));
}

}  // namespace klv::reference
