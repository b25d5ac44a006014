/*
 * Checks a constant's text against stored bytes in two independent ways. One turns the text into
 * an exact rational, rounds it to 24 or 56 bits and compares mantissa and exponent with those
 * unpacked from the bytes; the other compares the bytes ReadAsGwBasic yields. Both compare
 * magnitudes only, dropping a leading minus and masking the sign bit.
 */
#include "tests/exact_readers.h"

#include <cstdlib>

#include "convert/gwbasic_reader.h"

namespace klv::test {

mpq_class TextValue(std::string text) {
  if (text.back() == '!' || text.back() == '#') text.pop_back();
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  long exponent = 0;
  const std::size_t e = text.find_first_of("ED");
  if (e != std::string::npos) {
    exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
    text.resize(e);
  }
  std::string digits;
  long fractionDigits = 0;
  bool afterPoint = false;
  for (const char c : text) {
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    digits.push_back(c);
    if (afterPoint) ++fractionDigits;
  }
  // The digits are kept as one integer, so the point moves into the exponent: 9.999995D+05 gives
  // 9999995 and 5 - 6 = -1, that is 999999.5.
  exponent -= fractionDigits;
  mpz_class ten;
  mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
  mpq_class value(mpz_class(digits.empty() ? "0" : digits, 10));
  if (exponent >= 0) value *= ten; else value /= ten;
  value.canonicalize();
  return value;
}

void RoundToBits(const mpq_class& q, int bits, mpz_class& mantissa, long& exponent) {
  const auto top = static_cast<mp_bitcnt_t>(bits);
  // Find exponent with 2^(bits - 1) <= q / 2^exponent < 2^bits.
  exponent = static_cast<long>(mpz_sizeinbase(q.get_num_mpz_t(), 2)) -
             static_cast<long>(mpz_sizeinbase(q.get_den_mpz_t(), 2)) - (bits - 1);
  // The bit lengths put the exponent right or one too high, so the loop soon settles. q must be
  // positive: zero never reaches the lower bound.
  for (;;) {
    mpq_class scaled = q;
    if (exponent >= 0) scaled /= mpq_class(mpz_class(1) << static_cast<mp_bitcnt_t>(exponent));
    else scaled *= mpq_class(mpz_class(1) << static_cast<mp_bitcnt_t>(-exponent));
    if (scaled < mpq_class(mpz_class(1) << (top - 1))) { --exponent; continue; }
    if (scaled >= mpq_class(mpz_class(1) << top)) { ++exponent; continue; }
    mpz_class floorPart;
    mpz_fdiv_q(floorPart.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    const mpq_class rest = scaled - mpq_class(floorPart);
    const mpq_class half(1, 2);
    mantissa = floorPart;
    if (rest > half || (rest == half && mpz_odd_p(floorPart.get_mpz_t()))) ++mantissa;
    // Rounding up all ones gives 2^bits, one bit too long; halving it is exact.
    if (mantissa == (mpz_class(1) << top)) {
      mantissa >>= 1;
      ++exponent;
    }
    return;
  }
}

bool CorrectlyRoundedAs(const std::string& text, const Bytes& b) {
  const bool single = b.size() == 4;
  const std::size_t exponentByte = b.size() - 1;
  mpz_class mantissa;
  long exponent = 0;
  RoundToBits(TextValue(text), single ? 24 : 56, mantissa, exponent);
  // The sign bit's place takes the mantissa's implied leading one.
  std::uint64_t expected = 0x80u | (b[exponentByte - 1] & 0x7Fu);
  for (std::size_t k = exponentByte - 1; k-- > 0;) expected = (expected << 8) | b[k];
  // For 1 as a double, the exponent byte 129 gives -55, matching mantissa 2^55.
  return mantissa.get_str(16) == mpz_class(std::to_string(expected)).get_str(16) &&
         exponent == b[exponentByte] - 129 - (single ? 23 : 55);
}

bool GwBasicReadsAs(const std::string& text, const Bytes& b) {
  const GwNumber read = ReadAsGwBasic(text[0] == '-' ? text.substr(1) : text);
  if (read.outcome != GwReadOutcome::kValue || b.size() < 4) return false;
  Bytes magnitude = b;
  magnitude.at(magnitude.size() - 2) &= 0x7F;
  // The type must match too, not just the value.
  if (b.size() == 4) return read.type == GwNumberType::kSingle && Bytes(read.single.begin(), read.single.end()) == magnitude;
  return read.type == GwNumberType::kDouble && Bytes(read.dbl.begin(), read.dbl.end()) == magnitude;
}

}  // namespace klv::test
