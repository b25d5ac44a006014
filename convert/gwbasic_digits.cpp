#include "convert/gwbasic_digits.h"

namespace klv::gwbasic_digits {

u128 AccumulatedPastOnce(std::uint64_t n) {
  const std::uint64_t head = n / 10;
  const auto digit = static_cast<unsigned>(n - head * 10);
  const u128 times = RoundedTo56Bits(AccumulatedDigits(head) * 10);
  return digit != 0 ? RoundedTo56Bits(times + digit) : times;
}

// The exact product or quotient must lie between the midpoints to v's neighbours, compared in
// integers without dividing.
bool ScaledDigitsReadBack(u128 digits, long power, const StoredValue& v) {
  const int length = BitLength(digits);
  const int shift = length > 56 ? length - 56 : 0;
  const u128 a = digits >> shift;  // exact: the digits hold 56 bits
  const TablePower& p = kTablePowers[static_cast<std::size_t>(power < 0 ? -power : power)];
  // The midpoints as (4m - 2 or 1) and (4m + 2), in units of 2^(exponent - 2).
  const u128 low = u128{v.mantissa} * 4 - (AtBinadeBottom(v) ? 1 : 2);
  const u128 high = u128{v.mantissa} * 4 + 2;
  const bool even = (v.mantissa & 1) == 0;
  // power >= 0: a * p * 2^(shift + p.exponent) against the midpoints * 2^(v.exponent - 2);
  // power < 0: a * 2^shift / (p * 2^p.exponent) against them, both sides times p.
  const u128 left = power >= 0 ? a * p.mantissa : a;
  const int leftExponent = power >= 0 ? shift + p.exponent : shift - p.exponent;
  const u128 lowRight = power >= 0 ? low : low * p.mantissa;
  const u128 highRight = power >= 0 ? high : high * p.mantissa;
  // Compared as x * 2^ex against y * 2^ey: by the place of the top bit, then with the one of the
  // larger exponent shifted down to the other's, which keeps it below 2^116.
  const auto compare = [&](u128 right) {
    const int ex = leftExponent;
    const int ey = v.exponent - 2;
    const int tx = BitLength(left) + ex;
    const int ty = BitLength(right) + ey;
    if (tx != ty) return tx < ty ? -1 : 1;
    const u128 x = ex > ey ? left << (ex - ey) : left;
    const u128 y = ey > ex ? right << (ey - ex) : right;
    return x < y ? -1 : x > y ? 1 : 0;
  };
  const int againstLow = compare(lowRight);
  const int againstHigh = compare(highRight);
  return (againstLow > 0 || (againstLow == 0 && even)) && (againstHigh < 0 || (againstHigh == 0 && even));
}

}  // namespace klv::gwbasic_digits
