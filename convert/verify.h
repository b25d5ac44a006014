#pragma once
// Proof of a conversion: every line's text tokenized again as GW-BASIC would, and the record
// compared with the one the program holds (line links aside).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/line_decoder.h"

namespace klv {

enum class Verdict { kLossless, kEquivalent, kDifferent };

struct LineFinding {
  std::uint16_t number = 0;
  Verdict verdict = Verdict::kDifferent;
  std::string how;  // "a blank between keyword and name", "the name PALETTE is a keyword", ...
  bool blanks = false;     // equivalent: the text adds a blank
  bool constants = false;  // equivalent: a constant reads back in another encoding
};

struct VerifyReport {
  bool readable = true;  // false: a damaged program; problem says why
  std::string problem;
  std::uint64_t lines = 0;
  std::uint64_t equivalentLines = 0;
  std::uint64_t differentLines = 0;
  std::uint64_t blankLines = 0;     // equivalent or not, lines where the text adds a blank
  std::uint64_t constantLines = 0;  // lines where a constant reads back in another encoding
  // The first lines that are not lossless, in file order; the counts above take in every one.
  static constexpr std::size_t kKeptFindings = 100;
  std::vector<LineFinding> findings;

  Verdict Overall() const {
    if (!readable || differentLines > 0) return Verdict::kDifferent;
    return equivalentLines > 0 ? Verdict::kEquivalent : Verdict::kLossless;
  }
};

// A program verified as it is read, record by record, so that nothing but the window in hand
// and the first findings is held.
class ProgramVerifier {
 public:
  explicit ProgramVerifier(const DecodeOptions& options = {}) : options_(options) {}

  // The records of bytes, which start at file offset base, each verified once it is whole.
  // final: the file ends with them. Returns how many bytes of whole records were taken; a
  // record cut off by the end of the bytes is left for the next call, with more of the file.
  std::size_t Take(std::span<const std::uint8_t> bytes, std::uint64_t base, bool final);
  // The end link was met, the file ended, or the program is damaged.
  bool Done() const { return done_; }
  const VerifyReport& Report() const { return report_; }

 private:
  void Damaged(std::string problem);

  DecodeOptions options_;
  VerifyReport report_;
  std::string text_;
  bool done_ = false;
};

// One line's text (number included, without CR LF) against the tokens of its record (after the
// line number, up to its 0x00): verdict kLossless and no description when they agree. A line
// longer than GW-BASIC loads, or a number that either reader reads as other bits, differs.
LineFinding VerifyLineText(std::uint16_t number, std::span<const std::uint8_t> tokens, std::string_view text,
                           const DecodeOptions& options = {});

// fileBytes: a whole tokenized program (first byte 0xFF, or an unprotected program).
VerifyReport VerifyProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options = {});

// The report as klv-convert --verify prints it: a first line "NAME: lossless (N lines)" and one
// indented line per finding.
std::string VerifyReportText(const std::string& name, const VerifyReport& report);

}  // namespace klv
