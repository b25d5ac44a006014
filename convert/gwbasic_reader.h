#pragma once
// GW-BASIC's own reading of a number text, as its tokenizer stores the constant: not correct
// rounding but the arithmetic of its registers. The digits build a 16-bit integer, then a
// single, then (from 10^7 up) a double; the decimal exponent is applied in double precision
// with a table of powers of ten, and a single is made from the double by rounding half up.
// A text of eight or nine digits with "!" is thus rounded twice and may land one unit off.

#include <array>
#include <cstdint>
#include <string_view>

namespace klv {

enum class GwNumberType { kInteger, kSingle, kDouble };

enum class GwReadOutcome {
  kValue,
  kOverflow,     // GW-BASIC says "Overflow" and stores the largest value of the type
  kSyntaxError,  // not a number text: no digits, "%" on a non-integer, characters left over
};

// What the tokenizer stores for the text: integer is set for kInteger, single (MBF, file order)
// for kSingle, dbl for kDouble.
struct GwNumber {
  GwReadOutcome outcome = GwReadOutcome::kSyntaxError;
  GwNumberType type = GwNumberType::kSingle;
  std::uint16_t integer = 0;
  std::array<std::uint8_t, 4> single{};
  std::array<std::uint8_t, 8> dbl{};
};

// text: an unsigned number as GW-BASIC's tokenizer meets it: digits with at most one ".", then
// an exponent (E or D, an optional sign, digits) or one type character ("!", "#", "%").
GwNumber ReadAsGwBasic(std::string_view text);

// A number text taken apart, for asking about many texts without writing them: every digit of
// it as one integer (leading zeros aside, trailing ones kept: "1.50" is 150), the power of ten
// that integer is scaled by ("1.50" -2, "15E3" 3), what ends it, and whether it has a ".".
// Without an exponent letter the power is 0 or, with a point, minus the digits after it;
// other powers are no text, and give kSyntaxError.
struct GwDigits {
  std::uint64_t digits = 0;
  int power = 0;
  char mark = 0;  // '!' or '#', 'E' or 'D' for an exponent, 0 for none
  bool point = false;
};

// What ReadAsGwBasic gives for the text of d, worked out from the digits with one product
// against the reader's power table (two below 10^-38): no parsing, no allocation, no division.
// Texts of 2^56 digits and up take the text's own path.
GwNumber ReadDigitsAsGwBasic(const GwDigits& d);

// Whether GW-BASIC stores exactly these bytes (file order) for the text of d.
bool GwReadsBackAs(const GwDigits& d, const std::array<std::uint8_t, 4>& single);
bool GwReadsBackAs(const GwDigits& d, const std::array<std::uint8_t, 8>& dbl);

// Where GW-BASIC's reading of a double's text lies against a double: below it, on it, or above.
enum class GwOrder { kBelow, kEqual, kAbove };

// For a text whose digits the reader has accumulated to accumulated (an integer of at most 56
// significant bits, as its rounding leaves them) and scales by 10^power, against the double
// mantissa * 2^exponent (56 bits, the top one set). The reading is monotone in accumulated:
// each step after the digits rounds a product or quotient by the same constants. Overflow lies
// above, a reading that underflows to zero below.
GwOrder GwDoubleOrder(unsigned __int128 accumulated, int power, std::uint64_t mantissa, int exponent);

}  // namespace klv
