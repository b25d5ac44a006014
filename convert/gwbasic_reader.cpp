#include "convert/gwbasic_reader.h"

#include <algorithm>

namespace klv {

namespace {

using u128 = unsigned __int128;

constexpr int kDoubleBits = 56;
constexpr int kSingleBits = 24;
constexpr std::uint64_t kDoubleTop = std::uint64_t{1} << kDoubleBits;
// The accumulated digits become a double once they reach this: the single could not take
// another digit exactly.
constexpr std::uint64_t kDoubleDigits = 10000000;
constexpr std::uint64_t kLargestInteger = 32767;
// The powers of ten in the table run to 10^38; a larger exponent is Overflow outright.
constexpr int kLargestPower = 38;

constexpr int BitLength(u128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  const auto low = static_cast<std::uint64_t>(x);
  if (high != 0) return 128 - __builtin_clzll(high);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// A non-negative value mantissa * 2^exponent in the double register: the mantissa has exactly
// 56 bits unless the value is zero. The exponent is not bounded here; Encode checks the range.
struct Register {
  bool zero = true;
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

// x * 2^exponent, plus a little more when sticky (a remainder lost below x), rounded to 56 bits
// to nearest, ties to even: how the math pack rounds a product or a quotient with its sticky bit.
constexpr Register RoundedToDouble(u128 x, int exponent, bool sticky) {
  if (x == 0) return {};
  const int length = BitLength(x);
  if (length <= kDoubleBits) {
    const int shift = kDoubleBits - length;
    return {false, static_cast<std::uint64_t>(x << shift), exponent - shift};
  }
  int shift = length - kDoubleBits;
  u128 kept = x >> shift;
  const u128 rest = x & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
  if (kept >> kDoubleBits != 0) {
    kept >>= 1;
    ++shift;
  }
  return {false, static_cast<std::uint64_t>(kept), exponent + shift};
}

// The double made single by keeping 24 bits and adding the first bit dropped: half up, as the
// conversion forces a rounding bit into its guard byte so that the even rule never applies.
// The result stays in the 56-bit register form.
Register RoundedHalfUpToSingle(Register r) {
  if (r.zero) return r;
  constexpr int kDropped = kDoubleBits - kSingleBits;
  std::uint64_t kept = (r.mantissa >> kDropped) + ((r.mantissa >> (kDropped - 1)) & 1);
  int exponent = r.exponent;
  if (kept >> kSingleBits != 0) {
    kept >>= 1;
    ++exponent;
  }
  return {false, kept << kDropped, exponent};
}

// 10^0 to 10^38, each rounded to 56 bits: 10^k is 5^k * 2^k, and 5^38 fits in 128 bits.
// Worked out by the compiler, so that no run pays for it.
const std::array<Register, kLargestPower + 1>& PowersOfTen() {
  static constexpr std::array<Register, kLargestPower + 1> table = [] {
    std::array<Register, kLargestPower + 1> powers{};
    u128 five = 1;
    for (int k = 0; k <= kLargestPower; ++k) {
      powers[static_cast<std::size_t>(k)] = RoundedToDouble(five, k, false);
      five *= 5;
    }
    return powers;
  }();
  return table;
}

Register Multiplied(Register a, const Register& b) {
  if (a.zero) return a;
  return RoundedToDouble(u128{a.mantissa} * b.mantissa, a.exponent + b.exponent, false);
}

// The quotient to 64 bits and more, so that the rounding bit and the sticky remainder are there.
Register Divided(Register a, const Register& b) {
  if (a.zero) return a;
  const u128 numerator = u128{a.mantissa} << 64;
  const u128 quotient = numerator / b.mantissa;
  const bool remainder = numerator % b.mantissa != 0;
  return RoundedToDouble(quotient, a.exponent - b.exponent - 64, remainder);
}

bool OutOfRange(const Register& r) { return !r.zero && r.exponent + kDoubleBits + 128 > 255; }
constexpr Register kLargestRegister{false, kDoubleTop - 1, 255 - 128 - kDoubleBits};

// The digits as the reader builds them: an exact integer while it fits the double's 56 bits,
// after that each new digit costs a multiplication by ten and an addition, each rounded.
class DigitAccumulator {
 public:
  void Add(int digit) {
    const u128 next = u128{exact_} * 10 + static_cast<unsigned>(digit);
    if (!rounded_ && next < kDoubleTop) {
      exact_ = static_cast<std::uint64_t>(next);
      return;
    }
    if (!rounded_) {
      value_ = RoundedToDouble(next, 0, false);
      rounded_ = true;
    } else {
      value_ = RoundedToDouble(u128{value_.mantissa} * 10, value_.exponent, false);
      // A digit far below the last mantissa bit is less than half of it: it changes nothing.
      if (digit != 0 && value_.exponent <= 64) {
        value_ = RoundedToDouble((u128{value_.mantissa} << value_.exponent) + static_cast<unsigned>(digit), 0, false);
      }
    }
    // Overflow leaves the largest value in the register, and the digits go on from there.
    if (OutOfRange(value_)) {
      value_ = kLargestRegister;
      overflowed_ = true;
    }
  }
  bool FitsInteger() const { return !rounded_ && exact_ <= kLargestInteger; }
  bool NeedsDouble() const { return rounded_ || exact_ >= kDoubleDigits; }
  bool Overflowed() const { return overflowed_; }
  std::uint64_t Exact() const { return exact_; }
  Register Value() const { return rounded_ ? value_ : RoundedToDouble(exact_, 0, false); }

 private:
  std::uint64_t exact_ = 0;
  bool rounded_ = false;
  bool overflowed_ = false;
  Register value_;
};

// The text taken apart as the reader walks it.
struct NumberText {
  DigitAccumulator digits;
  int digitCount = 0;
  bool point = false;
  int placesAfterPoint = 0;
  char exponentLetter = 0;  // 'E', 'D' or none
  int exponent = 0;         // signed, its magnitude held at 32767 as the reader holds it
  char typeCharacter = 0;   // '!', '#', '%' or none
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Parse(std::string_view text, NumberText& n) {
  std::size_t pos = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  for (; IsDigit(at(pos)) || (at(pos) == '.' && !n.point); ++pos) {
    if (text[pos] == '.') {
      n.point = true;
      continue;
    }
    n.digits.Add(text[pos] - '0');
    ++n.digitCount;
    if (n.point) ++n.placesAfterPoint;
  }
  if (n.digitCount == 0) return false;
  const char letter = Upper(at(pos));
  if (letter == 'E' || letter == 'D') {
    n.exponentLetter = letter;
    ++pos;
    bool negative = false;
    if (at(pos) == '+' || at(pos) == '-') negative = text[pos++] == '-';
    int magnitude = 0;
    for (; IsDigit(at(pos)); ++pos) {
      // Past 3275 the next digit would not fit: the reader holds the exponent at 32767.
      magnitude = magnitude < 3276 ? magnitude * 10 + (text[pos] - '0') : 32767;
    }
    n.exponent = negative ? -magnitude : magnitude;
  } else if (at(pos) == '!' || at(pos) == '#' || at(pos) == '%') {
    n.typeCharacter = text[pos++];
  }
  return pos == text.size();
}

// The type the number ends with, from its letter or type character and its digits.
GwNumberType TypeOf(const NumberText& n) {
  if (n.typeCharacter == '%') return GwNumberType::kInteger;
  if (n.typeCharacter == '#' || n.exponentLetter == 'D') return GwNumberType::kDouble;
  if (n.typeCharacter == '!') return GwNumberType::kSingle;
  if (n.digits.NeedsDouble()) return GwNumberType::kDouble;
  if (n.exponentLetter == 'E' || n.point || !n.digits.FitsInteger()) return GwNumberType::kSingle;
  return GwNumberType::kInteger;
}

GwNumber Largest(GwNumberType type) {
  GwNumber result;
  result.outcome = GwReadOutcome::kOverflow;
  result.type = type;
  result.single = {0xFF, 0xFF, 0x7F, 0xFF};
  result.dbl = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
  return result;
}

// MBF: the mantissa without its hidden bit, low byte first, then the exponent biased by 128
// for a mantissa read as a fraction in [0.5, 1). Too small a value is zero, too large Overflow.
GwNumber Encode(const Register& r, GwNumberType type) {
  GwNumber result;
  result.outcome = GwReadOutcome::kValue;
  result.type = type;
  if (r.zero) return result;
  const int exponentByte = r.exponent + kDoubleBits + 128;
  if (exponentByte > 255) return Largest(type);
  if (exponentByte < 1) return result;
  const std::uint64_t bits = r.mantissa & (kDoubleTop / 2 - 1);
  if (type == GwNumberType::kDouble) {
    for (std::size_t i = 0; i < 7; ++i) result.dbl[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    result.dbl[7] = static_cast<std::uint8_t>(exponentByte);
  } else {
    const std::uint64_t high = bits >> (kDoubleBits - kSingleBits);
    for (std::size_t i = 0; i < 3; ++i) result.single[i] = static_cast<std::uint8_t>(high >> (8 * i));
    result.single[3] = static_cast<std::uint8_t>(exponentByte);
  }
  return result;
}

Register Underflowed(const Register& r) { return !r.zero && r.exponent + kDoubleBits + 128 < 1 ? Register{} : r; }

// The decimal exponent applied in double precision: one multiplication or division by the
// table's power, or, below 10^-38, a division by the rest of the power and then by 10^38.
// False on Overflow.
bool ScaledByTen(Register& r, int power) {
  const auto& tens = PowersOfTen();
  if (r.zero || power == 0) return true;
  if (power > kLargestPower) return false;
  if (power > 0) {
    r = Multiplied(r, tens[static_cast<std::size_t>(power)]);
    return !OutOfRange(r);
  }
  if (power < -2 * kLargestPower) {
    r = {};
    return true;
  }
  if (power < -kLargestPower) {
    r = Underflowed(Divided(r, tens[static_cast<std::size_t>(-(power + kLargestPower))]));
    power = -kLargestPower;
  }
  r = Underflowed(Divided(r, tens[static_cast<std::size_t>(-power)]));
  return true;
}

// floor(2^120 / b) for the mantissa b of each power of ten: a quotient by b, a 56-bit mantissa
// over 56 bits, then comes from one product and at most one correction.
const std::array<u128, kLargestPower + 1>& Reciprocals() {
  static constexpr std::array<u128, kLargestPower + 1> table = [] {
    std::array<u128, kLargestPower + 1> reciprocals{};
    u128 five = 1;
    for (int k = 0; k <= kLargestPower; ++k) {
      reciprocals[static_cast<std::size_t>(k)] = (u128{1} << 120) / RoundedToDouble(five, k, false).mantissa;
      five *= 5;
    }
    return reciprocals;
  }();
  return table;
}

// As Divided by tens[k], without the division: a * 2^64 / b is a * R / 2^56 less something
// below one, where R = floor(2^120 / b), so the product's quotient is the true one or one less.
Register DividedByTen(Register a, int k) {
  if (a.zero) return a;
  const Register& b = PowersOfTen()[static_cast<std::size_t>(k)];
  u128 quotient = (u128{a.mantissa} * Reciprocals()[static_cast<std::size_t>(k)]) >> 56;
  u128 remainder = (u128{a.mantissa} << 64) - quotient * b.mantissa;
  if (remainder >= b.mantissa) {
    ++quotient;
    remainder -= b.mantissa;
  }
  return RoundedToDouble(quotient, a.exponent - b.exponent - 64, remainder != 0);
}

// As ScaledByTen, its quotients by the reciprocals.
bool ScaledByTenWithoutDivision(Register& r, int power) {
  if (r.zero || power == 0) return true;
  if (power > kLargestPower) return false;
  if (power > 0) {
    r = Multiplied(r, PowersOfTen()[static_cast<std::size_t>(power)]);
    return !OutOfRange(r);
  }
  if (power < -2 * kLargestPower) {
    r = {};
    return true;
  }
  if (power < -kLargestPower) {
    r = Underflowed(DividedByTen(r, -(power + kLargestPower)));
    power = -kLargestPower;
  }
  r = Underflowed(DividedByTen(r, -power));
  return true;
}

// The text of d, for what the digits' own path does not cover.
GwNumber ReadTextOf(const GwDigits& d) {
  char text[96];
  char digits[24];
  int count = 0;
  for (std::uint64_t n = d.digits; n != 0 || count == 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  std::size_t length = 0;
  const bool exponent = d.mark == 'E' || d.mark == 'D';
  const int places = exponent || d.power > 0 ? 0 : -d.power;
  for (int i = std::max(count, places); i > 0; --i) {
    if (i == places) text[length++] = '.';
    text[length++] = i <= count ? digits[i - 1] : '0';
  }
  if (d.point && places == 0) text[length++] = '.';
  if (d.mark != 0) text[length++] = d.mark;
  if (exponent) {
    int power = d.power;
    if (power < 0) {
      text[length++] = '-';
      power = -power;
    }
    char reversed[12];
    int n = 0;
    do {
      reversed[n++] = static_cast<char>('0' + power % 10);
      power /= 10;
    } while (power != 0);
    while (n > 0) text[length++] = reversed[--n];
  }
  return ReadAsGwBasic(std::string_view(text, length));
}

}  // namespace

GwNumber ReadDigitsAsGwBasic(const GwDigits& d) {
  const bool exponent = d.mark == 'E' || d.mark == 'D';
  // Without an exponent only the digits after a point scale the number: no text has these.
  if (!exponent && (d.power > 0 || (d.power < 0 && !d.point))) return {};
  if (d.digits >= kDoubleTop) return ReadTextOf(d);
  const bool needsDouble = d.digits >= kDoubleDigits;
  GwNumberType type = GwNumberType::kSingle;
  if (d.mark == '#' || d.mark == 'D' || (needsDouble && d.mark != '!')) {
    type = GwNumberType::kDouble;
  } else if (d.mark == 0 && !d.point && d.digits <= kLargestInteger) {
    GwNumber result;
    result.outcome = GwReadOutcome::kValue;
    result.type = GwNumberType::kInteger;
    result.integer = static_cast<std::uint16_t>(d.digits);
    return result;
  }
  Register value = RoundedToDouble(d.digits, 0, false);
  if (d.mark == '!') value = RoundedHalfUpToSingle(value);
  if (!ScaledByTenWithoutDivision(value, d.power)) return Largest(type);
  if (type == GwNumberType::kSingle) value = RoundedHalfUpToSingle(value);
  return Encode(value, type);
}

bool GwReadsBackAs(const GwDigits& d, const std::array<std::uint8_t, 4>& single) {
  const GwNumber n = ReadDigitsAsGwBasic(d);
  return n.outcome == GwReadOutcome::kValue && n.type == GwNumberType::kSingle && n.single == single;
}

bool GwReadsBackAs(const GwDigits& d, const std::array<std::uint8_t, 8>& dbl) {
  const GwNumber n = ReadDigitsAsGwBasic(d);
  return n.outcome == GwReadOutcome::kValue && n.type == GwNumberType::kDouble && n.dbl == dbl;
}

GwOrder GwDoubleOrder(u128 accumulated, int power, std::uint64_t mantissa, int exponent) {
  Register r = RoundedToDouble(accumulated, 0, false);
  if (!ScaledByTenWithoutDivision(r, power)) return GwOrder::kAbove;
  if (r.zero || r.exponent < exponent) return GwOrder::kBelow;
  if (r.exponent > exponent) return GwOrder::kAbove;
  return r.mantissa < mantissa ? GwOrder::kBelow : r.mantissa > mantissa ? GwOrder::kAbove : GwOrder::kEqual;
}

GwNumber ReadAsGwBasic(std::string_view text) {
  NumberText n;
  if (!Parse(text, n)) return {};
  const GwNumberType type = TypeOf(n);
  if (type == GwNumberType::kInteger) {
    // "%" takes only what is an integer already.
    if (!n.digits.FitsInteger() || n.point || n.exponentLetter != 0) return {};
    GwNumber result;
    result.outcome = GwReadOutcome::kValue;
    result.type = type;
    result.integer = static_cast<std::uint16_t>(n.digits.Exact());
    return result;
  }
  Register value = n.digits.Value();
  // "!" makes the digits single before the exponent is applied; a double's are rounded then.
  if (n.typeCharacter == '!') value = RoundedHalfUpToSingle(value);
  const int power = n.exponent - n.placesAfterPoint;
  if (!ScaledByTen(value, power)) return Largest(type);
  if (type == GwNumberType::kSingle) value = RoundedHalfUpToSingle(value);
  GwNumber result = Encode(value, type);
  if (n.digits.Overflowed()) result.outcome = GwReadOutcome::kOverflow;
  return result;
}

}  // namespace klv
