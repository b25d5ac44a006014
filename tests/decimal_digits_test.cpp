#include "convert/decimal_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/reference_digits.h"

namespace klv {
namespace {

StoredValue Stored(std::uint64_t mantissa, int exponent, int precision) {
  StoredValue v;
  v.zero = false;
  v.mantissa = mantissa;
  v.exponent = exponent;
  v.precision = precision;
  return v;
}

std::string Describe(const StoredValue& v) {
  return std::to_string(v.mantissa) + " * 2^" + std::to_string(v.exponent) + " (" + std::to_string(v.precision) + " bits)";
}

// The digits as the converter writes them: the significand's count digits.
reference::Digits Written(const Significant& t) {
  std::string digits(static_cast<std::size_t>(t.count), '?');
  WriteDigits(t.significand, t.count, digits.data() + t.count);
  return {digits, t.firstExponent};
}

reference::Digits Shortest(const ReadBackInterval& interval) { return Written(Trimmed(interval.ShortestDecimal())); }

// The value nearest q with the given precision (ties to even), as a stored value.
StoredValue Nearest(const mpq_class& q, int precision) {
  long exponent = static_cast<long>(mpz_sizeinbase(q.get_num_mpz_t(), 2)) -
                  static_cast<long>(mpz_sizeinbase(q.get_den_mpz_t(), 2)) - precision;
  const mpz_class top = mpz_class(1) << static_cast<mp_bitcnt_t>(precision);
  for (;;) {
    const mpq_class scaled = q / reference::PowerOfTwo(exponent);
    if (scaled < mpq_class(top / 2)) {
      --exponent;
    } else if (scaled >= mpq_class(top)) {
      ++exponent;
    } else {
      mpz_class whole;
      mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
      const mpq_class rest = scaled - mpq_class(whole);
      if (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(whole.get_mpz_t()))) ++whole;
      if (whole == top) {
        whole /= 2;
        ++exponent;
      }
      return Stored(whole.get_ui(), static_cast<int>(exponent), precision);
    }
  }
}

// Stored values of every kind a program holds: any bit pattern at any exponent, few-bit
// mantissas, the bottom and top of a binade, and what typing a short decimal stores.
class ValueSource {
 public:
  ValueSource(int precision, std::uint64_t seed) : precision_(precision), random_(seed) {}

  StoredValue Next() {
    const std::uint64_t hidden = std::uint64_t{1} << (precision_ - 1);
    const int bias = precision_ == 24 ? 152 : 184;  // exponent byte to binary exponent
    const int exponent = 1 + static_cast<int>(random_() % 255) - bias;
    std::uint64_t mantissa = hidden | (random_() & (hidden - 1));
    switch (random_() % 8) {
      case 0: return Typed();
      case 1: mantissa &= ~((std::uint64_t{1} << (random_() % precision_)) - 1); break;
      case 2: mantissa = hidden; break;
      case 3: mantissa = 2 * hidden - 1 - random_() % 4; break;
      default: break;
    }
    return Stored(mantissa, exponent, precision_);
  }

 private:
  StoredValue Typed() {
    const std::uint64_t digits = 1 + random_() % 99999999 / (1 + random_() % 100000);
    const long power = static_cast<long>(random_() % 60) - 35;
    return Nearest(reference::Rational(digits) * reference::PowerOfTen(power), precision_);
  }

  int precision_;
  std::mt19937_64 random_;
};

TEST(DecimalDigits, FewestDigitsAreThoseOfTheExactMethod) {
  for (const int precision : {24, 56}) {
    ValueSource values(precision, 2026);
    for (int i = 0; i < 20000; ++i) {
      const StoredValue v = values.Next();
      ASSERT_EQ(Shortest(ReadBackInterval(v)), reference::ShortestDigits(v)) << Describe(v);
    }
  }
}

TEST(DecimalDigits, RoundedDigitsAreThoseOfTheExactMethod) {
  // A single to 7 digits and a double to 16, as --short-numbers writes them, and to 1.
  struct Kind {
    int precision;
    int digits;
  };
  for (const Kind kind : {Kind{24, 7}, Kind{56, 16}, Kind{24, 1}, Kind{56, 1}}) {
    ValueSource values(kind.precision, 7);
    for (int i = 0; i < 20000; ++i) {
      const StoredValue v = values.Next();
      ASSERT_EQ(Written(Trimmed(RoundedDecimal(v.mantissa, v.exponent, kind.digits))),
                reference::RoundedDigits(v.mantissa, v.exponent, kind.digits))
          << Describe(v) << " to " << kind.digits;
    }
  }
}

// digits * 10^-scale for the decimals at and beside x * 10^scale: its floor, the next one up,
// and (when x is a decimal of that scale) x itself.
std::vector<std::uint64_t> DecimalsAround(const mpq_class& x, long scale) {
  const mpq_class scaled = x * reference::PowerOfTen(scale);
  mpz_class whole;
  mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  std::vector<std::uint64_t> around;
  for (const mpz_class& d : {mpz_class(whole - 1), whole, mpz_class(whole + 1)}) {
    if (d > 0 && mpz_fits_ulong_p(d.get_mpz_t()) != 0) around.push_back(d.get_ui());
  }
  return around;
}

void ExpectReadBackAsTheReference(const StoredValue& v, long scale, const std::vector<std::uint64_t>& decimals) {
  const ReadBackInterval interval(v);
  for (const std::uint64_t d : decimals) {
    const bool expected = reference::ReadsBackAs(d, scale, v);
    ASSERT_EQ(ReadsBackAs(d, scale, v), expected) << d << "E" << -scale << " for " << Describe(v);
    ASSERT_EQ(interval.Holds(d, scale), expected) << d << "E" << -scale << " for " << Describe(v);
  }
}

// Decimals on and beside the value and both ends of its interval, at every number of digits
// from 1 to 19: the cut ends, the inclusion of an end for even mantissas only, the binade bottom.
TEST(DecimalDigits, ReadBackIsDecidedAsByTheExactMethod) {
  for (const int precision : {24, 56}) {
    ValueSource values(precision, 99);
    for (int i = 0; i < 3000; ++i) {
      const StoredValue v = values.Next();
      const mpq_class unit = reference::PowerOfTwo(v.exponent - 2);
      const bool bottom = v.mantissa == (std::uint64_t{1} << (precision - 1));
      const mpq_class ends[] = {reference::Rational(v.mantissa * 4 - (bottom ? 1 : 2)) * unit,
                                reference::Rational(v.mantissa * 4) * unit,
                                reference::Rational(v.mantissa * 4 + 2) * unit};
      const long first = Trimmed(ReadBackInterval(v).ShortestDecimal()).firstExponent;
      for (long digits = 1; digits <= 19; ++digits) {
        const long scale = digits - 1 - first;
        for (const mpq_class& end : ends) ExpectReadBackAsTheReference(v, scale, DecimalsAround(end, scale));
      }
    }
  }
}

// At 20 and 21 digits the interval lies above 2^64: no 64-bit number reads back, not even the
// ends' low 64 bits, which an interval cut to 64 bits would hold.
TEST(DecimalDigits, NoNumberReadsBackWhereTheIntervalIsAbove64Bits) {
  for (const int precision : {24, 56}) {
    ValueSource values(precision, 41);
    for (int i = 0; i < 3000; ++i) {
      const StoredValue v = values.Next();
      const long first = ReadBackInterval(v).FirstExponent();
      const mpq_class value = reference::Rational(v.mantissa) * reference::PowerOfTwo(v.exponent);
      for (const long digits : {20L, 21L}) {
        const long scale = digits - 1 - first;
        const mpq_class scaled = value * reference::PowerOfTen(scale);
        mpz_class whole;
        mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
        const mpz_class wrapped = whole % (mpz_class(1) << 64);
        const std::uint64_t low = std::stoull(wrapped.get_str());
        ExpectReadBackAsTheReference(v, scale, {low - 1, low, low + 1, UINT64_MAX});
      }
    }
  }
}

// Values whose interval ends are short decimals themselves: a decimal exactly on an end.
TEST(DecimalDigits, DecimalsExactlyOnAnEndReadBackForEvenMantissasOnly) {
  std::mt19937_64 random(5);
  int onEnds = 0;
  for (const int precision : {24, 56}) {
    const std::uint64_t hidden = std::uint64_t{1} << (precision - 1);
    for (int i = 0; i < 4000; ++i) {
      std::uint64_t mantissa = hidden | (random() & (hidden - 1));
      if (i % 10 == 0) mantissa = hidden;
      // Ends that are multiples of 2^-16 at most (a single) or 2^-2 (a double) have few decimals.
      const int exponent = precision == 24 ? -14 + static_cast<int>(random() % 24) : static_cast<int>(random() % 7);
      const StoredValue v = Stored(mantissa, exponent, precision);
      const bool bottom = mantissa == hidden;
      for (const std::uint64_t numerator : {mantissa * 4 - (bottom ? 1 : 2), mantissa * 4 + 2}) {
        const reference::ExactDecimal end = reference::ExactValue(numerator, exponent - 2);
        if (end.digits.size() > 19) continue;
        const std::uint64_t digits = std::stoull(end.digits);
        ExpectReadBackAsTheReference(v, end.scale, {digits - 1, digits, digits + 1});
        ASSERT_EQ(ReadsBackAs(digits, end.scale, v), (mantissa & 1) == 0) << Describe(v);
        ++onEnds;
      }
    }
  }
  EXPECT_GT(onEnds, 10000);
}

// A "no" from HoldsMultipleOf lets the historical text go unworked: it must never be wrong, and
// below the value's first digit it is the exact answer.
TEST(DecimalDigits, MultiplesOfAPlaceAreFoundAsByTheExactMethod) {
  for (const int precision : {24, 56}) {
    ValueSource values(precision, 3);
    for (int i = 0; i < 3000; ++i) {
      const StoredValue v = values.Next();
      const ReadBackInterval interval(v);
      const mpq_class value = reference::Rational(v.mantissa) * reference::PowerOfTwo(v.exponent);
      for (long place = interval.FirstExponent() - 18; place <= interval.FirstExponent() + 1; ++place) {
        bool expected = false;
        for (const std::uint64_t d : DecimalsAround(value, -place)) expected = expected || reference::ReadsBackAs(d, -place, v);
        const bool found = interval.HoldsMultipleOf(place);
        if (place < interval.FirstExponent()) {
          ASSERT_EQ(found, expected) << "10^" << place << " for " << Describe(v);
        } else if (expected) {
          ASSERT_TRUE(found) << "10^" << place << " for " << Describe(v);
        }
      }
      ASSERT_EQ(Shortest(interval), reference::ShortestDigits(v)) << Describe(v);
    }
  }
}

}  // namespace
}  // namespace klv
