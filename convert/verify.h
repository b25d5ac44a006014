#pragma once
// Proof of a conversion: every line's text tokenized again as GW-BASIC would, and the record
// compared with the one the program holds (line links aside).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/line_decoder.h"

namespace klv {

enum class Verdict { kLossless, kEquivalent, kDifferent };

struct LineFinding {
  std::uint16_t number = 0;
  Verdict verdict = Verdict::kDifferent;
  std::string how;  // "a blank between keyword and name", "the name PALETTE is a keyword", ...
};

struct VerifyReport {
  bool readable = true;  // false: a damaged program; problem says why
  std::string problem;
  std::uint64_t lines = 0;
  std::uint64_t equivalentLines = 0;
  std::uint64_t differentLines = 0;
  std::uint64_t blankLines = 0;     // equivalent or not, lines where the text adds a blank
  std::uint64_t constantLines = 0;  // lines where a constant reads back in another encoding
  std::vector<LineFinding> findings;  // every line that is not lossless, in file order

  Verdict Overall() const {
    if (!readable || differentLines > 0) return Verdict::kDifferent;
    return equivalentLines > 0 ? Verdict::kEquivalent : Verdict::kLossless;
  }
};

// fileBytes: a whole tokenized program (first byte 0xFF, or an unprotected program).
VerifyReport VerifyProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options = {});

// The report as klv-convert --verify prints it: a first line "NAME: lossless (N lines)" and one
// indented line per finding.
std::string VerifyReportText(const std::string& name, const VerifyReport& report);

}  // namespace klv
