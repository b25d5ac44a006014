// The two readers a constant's text must satisfy, worked out exactly for the tests: correct
// rounding in GMP, and GW-BASIC's own reader, each against the stored bytes.
#pragma once

#include <gmpxx.h>

#include <string>

#include "tests/test_machine.h"

namespace klv::test {

// The text without sign and suffix, as an exact rational.
mpq_class TextValue(std::string text);

// q rounded to nearest with a mantissa of bits bits, ties to even, as mantissa * 2^exponent.
void RoundToBits(const mpq_class& q, int bits, mpz_class& mantissa, long& exponent);

// Whether text (a constant as written, sign and all) reads back as the bytes b of a single (4)
// or a double (8) under correct rounding, and under GW-BASIC's reader.
bool CorrectlyRoundedAs(const std::string& text, const Bytes& b);
bool GwBasicReadsAs(const std::string& text, const Bytes& b);

}  // namespace klv::test
