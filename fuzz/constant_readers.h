#pragma once
// What the fuzz targets hold a constant's text to. Correct rounding always reads it back as the
// stored value. GW-BASIC's reader does too, except for a value no text of the search gives back:
// that is checked here apart from the search, by trying the texts nearest the value of every
// length up to 12 (single) or 19 (double) digits, each read by GW-BASIC's reader.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/decimal_digits.h"
#include "convert/gwbasic_reader.h"
#include "convert/numeric_constants.h"
#include "convert/tokenizer.h"

namespace klv::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// The stored value of a constant's operand (MBF, file order), its sign ignored.
inline StoredValue StoredOf(const std::vector<std::uint8_t>& operand) {
  StoredValue v;
  const bool single = operand.size() == 4;
  v.precision = single ? 24 : 56;
  const std::uint8_t exponent = operand.back();
  if (exponent == 0) return v;
  v.zero = false;
  std::uint64_t m = 0x80u | (operand[operand.size() - 2] & 0x7Fu);
  for (std::size_t i = operand.size() - 2; i-- > 0;) m = (m << 8) | operand[i];
  v.mantissa = m;
  v.exponent = exponent - 129 - (v.precision - 1);
  return v;
}

// The operand with its sign bit cleared, as a text's magnitude is stored.
inline std::vector<std::uint8_t> Magnitude(std::vector<std::uint8_t> operand) {
  operand[operand.size() - 2] &= 0x7F;
  return operand;
}

// Whether a reader stores text (unsigned, as written) as the operand's magnitude.
inline bool StoresAs(const std::string& text, const std::vector<std::uint8_t>& operand, NumberReading reading) {
  const TokenizedLine line = TokenizeLine("10 " + text, reading);
  const std::uint8_t lead = operand.size() == 4 ? 0x1D : 0x1F;
  if (!line.complete || line.tokens.size() != operand.size() + 2 || line.tokens[0] != lead) return false;
  const std::vector<std::uint8_t> magnitude = Magnitude(operand);
  return std::equal(magnitude.begin(), magnitude.end(), line.tokens.begin() + 1);
}

// k * 10^q as GW-BASIC reads a constant of that type written so: a double with D, a single of up
// to seven digits with E, a longer single fixed with "!" (with E it would read as a double).
inline std::string TextOf(std::uint64_t k, long q, bool single, int digits) {
  const std::string d = std::to_string(k);
  if (!single || digits <= 7) return d + (single ? "E" : "D") + std::to_string(q);
  const long point = static_cast<long>(d.size()) + q;  // digits before the point
  if (point <= 0) return "." + std::string(static_cast<std::size_t>(-point), '0') + d + "!";
  if (point >= static_cast<long>(d.size())) return d + std::string(static_cast<std::size_t>(point) - d.size(), '0') + "!";
  return d.substr(0, static_cast<std::size_t>(point)) + "." + d.substr(static_cast<std::size_t>(point)) + "!";
}

// Whether some text of the nearest ones on each side of the value (the value's own truncation
// counting as below), one for a single and four for a double of each length, reads back under
// both readers, no exact tie among them.
inline bool SomeNearTextReadsBackUnderBoth(const std::vector<std::uint8_t>& operand) {
  const StoredValue v = StoredOf(operand);
  if (v.zero) return true;
  const bool single = operand.size() == 4;
  const ReadBackInterval interval(v);
  const int most = single ? 12 : 19;
  const std::uint64_t perSide = single ? 1 : 4;
  const std::vector<std::uint8_t> magnitude = Magnitude(operand);
  for (int n = 1; n <= most; ++n) {
    const long scale = interval.FirstExponent() - (n - 1);
    if (scale < -2000 || scale > 2000) continue;
    const ReadBackInterval::Bounds b = interval.ScaledAt(static_cast<int>(scale));
    if (b.count != n) continue;
    std::vector<std::uint64_t> candidates;
    for (std::uint64_t j = 0; j < perSide; ++j) {
      if (b.value > j) candidates.push_back(b.value - j);
      candidates.push_back(b.value + 1 + j);
    }
    for (const std::uint64_t k : candidates) {
      const bool tie = (k == b.low && b.lowExact) || (k == b.high && b.highExact);
      if (k % 10 == 0 || tie || !ReadBackInterval::Inside(k, b)) continue;
      const GwNumber read = ReadAsGwBasic(TextOf(k, b.scale, single, n));
      if (read.outcome != GwReadOutcome::kValue) continue;
      const bool same = single ? std::equal(magnitude.begin(), magnitude.end(), read.single.begin())
                               : std::equal(magnitude.begin(), magnitude.end(), read.dbl.begin());
      if (same) return true;
    }
  }
  return false;
}

// The checks on one constant's text (unsigned); true when GW-BASIC's reader gives it back too.
inline bool CheckConstantText(const std::string& text, const std::vector<std::uint8_t>& operand) {
  if (operand.back() == 0) return true;  // zero, whatever its mantissa bytes: "0!" or "0#"
  Require(StoresAs(text, operand, NumberReading::kCorrectRounding));
  if (StoresAs(text, operand, NumberReading::kGwBasic)) return true;
  // Written as correct rounding reads it only where no text near the value does for both.
  Require(!SomeNearTextReadsBackUnderBoth(operand));
  return false;
}

}  // namespace klv::fuzz
