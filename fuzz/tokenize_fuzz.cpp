// The tokenizer on arbitrary text lines, and the round trip it proves: a record the tokenizer
// makes, decoded to text, must tokenize back to itself or an equivalent (blanks the text adds),
// under correct rounding and GW-BASIC's reader both; only a constant that no text near its value
// gives back under GW-BASIC's reader may differ there (fuzz/constant_readers.h).

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/keyword_table.h"
#include "convert/tokenizer.h"
#include "convert/verify.h"
#include "fuzz/constant_readers.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A text line as a user types it: printable characters, a line number first. Without "?" and
// "%", whose records no text gives back: FN? stores FN and PRINT, but a name follows FN directly;
// 6%1 stores the integers 6 and 1, which GW-BASIC lists as 61, as KLV does.
std::string LineText(const std::uint8_t* data, std::size_t size) {
  std::string text = "10 ";
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    const char c = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : static_cast<char>(0x20 + b % 0x5F);
    text.push_back(c == '?' || c == '%' ? ';' : c);
  }
  return text;
}

std::vector<std::uint8_t> OneLineProgram(const klv::TokenizedLine& line) {
  std::vector<std::uint8_t> program = {0xFF, 0x01, 0x01, static_cast<std::uint8_t>(line.number & 0xFF),
                                       static_cast<std::uint8_t>(line.number >> 8)};
  program.insert(program.end(), line.tokens.begin(), line.tokens.end());
  program.insert(program.end(), {0x00, 0x00});
  return program;
}

std::size_t TokenSize(std::uint8_t b) {
  switch (b) {
    case 0x0B: case 0x0C: case 0x0E: case 0x1C: return 3;
    case 0x0F: case 0xFD: case 0xFE: case 0xFF: return 2;
    case 0x1D: return 5;
    case 0x1F: return 9;
    default: return 1;
  }
}

bool IsNumber(std::uint8_t b) { return (b >= 0x0B && b <= 0x1F && b != 0x0D && b != 0x10 && b != 0x1B && b != 0x1E); }

// Records whose text GW-BASIC too reads back otherwise, by no fault of the conversion: two
// numbers in a row (1D+18 and 333 are listed as 1D+18333), a type character after a number (1D-07
// and # as 1D-07#), a period before a number (. and 1D-04 as .1D-04), and a number after a name and
// blanks, where GW-BASIC keeps digits as characters (OPTION BASE 1) but reads a number that starts
// with a period: N .00001 stores a constant that its text N 1E-05 cannot give back (FN starts a
// name as a letter does: FN100 .0 is listed as FN100 0!).
bool ReadBackOtherwiseByGwBasic(const std::vector<std::uint8_t>& tokens) {
  bool afterName = false;
  bool afterNumber = false;
  bool afterPeriod = false;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const std::uint8_t b = tokens[i];
    if (b == 0x8F) return false;  // a comment: its bytes stay as they are
    if (b == 0x84 || b == '"') {  // so do DATA's up to a colon, and a string's
      bool quoted = b == '"';
      std::size_t end = i + 1;
      for (; end < tokens.size(); ++end) {
        if (tokens[end] == '"' && b == '"') break;
        if (tokens[end] == ':' && !quoted) break;
        quoted = quoted != (tokens[end] == '"');
      }
      i = b == '"' ? end + 1 : end;
      afterName = afterNumber = afterPeriod = false;
      continue;
    }
    if (IsNumber(b) && (afterNumber || afterPeriod || (afterName && (b == 0x1D || b == 0x1F)))) return true;
    if (afterNumber && (b == '!' || b == '#' || b == '%')) return true;
    const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == klv::kFnToken;
    afterName = letter || (afterName && (b == ' ' || b == '.' || (b >= '0' && b <= '9')));
    afterNumber = IsNumber(b);
    afterPeriod = b == '.';
    i += TokenSize(b);
  }
  return false;
}

// Whether each single and double constant of the record has a text both readers give back.
bool EveryConstantHasAText(const std::vector<std::uint8_t>& tokens) {
  bool all = true;
  for (std::size_t i = 0; i < tokens.size(); i += TokenSize(tokens[i])) {
    const std::uint8_t b = tokens[i];
    if ((b != 0x1D && b != 0x1F) || i + TokenSize(b) > tokens.size()) continue;
    const std::vector<std::uint8_t> operand(tokens.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                            tokens.begin() + static_cast<std::ptrdiff_t>(i + TokenSize(b)));
    std::string text;
    if (b == 0x1D) klv::AppendSingleValue({operand[0], operand[1], operand[2], operand[3]}, klv::NumberStyle::kHistorical, text);
    else klv::AppendDoubleValue({operand[0], operand[1], operand[2], operand[3], operand[4], operand[5], operand[6], operand[7]},
                                klv::NumberStyle::kHistorical, text);
    all = klv::fuzz::CheckConstantText(text, operand) && all;
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Any bytes at all: no crash, and a complete record ends with its 0x00.
  const klv::TokenizedLine raw = klv::TokenizeLine(std::string(reinterpret_cast<const char*>(data), size));
  Check(!raw.complete || (!raw.tokens.empty() && raw.tokens.back() == 0x00));

  const klv::TokenizedLine line = klv::TokenizeLine(LineText(data, size));
  if (!line.complete) return 0;
  Check(line.number == 10 && line.tokens.back() == 0x00);
  // A constant's token takes at most 9 bytes for its 2 characters ("1#").
  Check(line.tokens.size() <= 5 * size + 1);
  if (ReadBackOtherwiseByGwBasic(line.tokens)) return 0;
  const klv::VerifyReport report = klv::VerifyProgram(OneLineProgram(line));
  // Differing is allowed only where a constant has no text for GW-BASIC's reader, or the line,
  // its tokens given back under both readers, is longer than GW-BASIC loads.
  const std::string how = report.findings.empty() ? "" : report.findings[0].how;
  const bool differs = report.Overall() == klv::Verdict::kDifferent;
  const bool tooLong = how.find("GW-BASIC loads at most") != std::string::npos;
  const bool gwBasic = how.find("GW-BASIC's reader") != std::string::npos && !EveryConstantHasAText(line.tokens);
  if (!report.readable || report.lines != 1 || (differs && !tooLong && !gwBasic)) {
    std::fputs(klv::VerifyReportText(LineText(data, size), report).c_str(), stderr);
    std::abort();
  }
  return 0;
}
