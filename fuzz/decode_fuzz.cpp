// The decoder on arbitrary bytes: whole programs (plain and with the short number forms),
// protected files, and record-by-record driving with a one-byte step back, which must agree;
// the record ends found without decoding must be the decoder's; and every single and double
// constant, whatever its bits, must be written as a text that correct rounding reads back as its
// value, and GW-BASIC's reader too wherever a text near the value does (fuzz/constant_readers.h).

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/loader_lines.h"
#include "convert/protection.h"
#include "convert/record_scanner.h"
#include "convert/verify.h"
#include "fuzz/constant_readers.h"

namespace {

// No byte writes more than this: RANDOMIZE and the blank before it come from one byte; a single
// writes at most 50 characters for its 5 bytes (-.000...00029387359!), a double 23 for its 9, a
// line's number, blank and CR LF at most 8 for its 5.
constexpr std::size_t kMaxTextPerByte = 10;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Drives the decoder as the conversion job does, over the plain byte-source interface only.
class PlainSource {
 public:
  explicit PlainSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Read(std::uint8_t& b) {
    if (next_ == bytes_.size()) return false;
    b = bytes_[next_++];
    return true;
  }
  void StepBack() {
    Check(next_ > 0);
    --next_;
  }
  std::uint64_t Position() const { return next_ + 1; }
  bool AtEnd() const { return next_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

std::string RecordByRecord(std::span<const std::uint8_t> records) {
  PlainSource source(records);
  std::string text;
  std::string number;
  std::string line;
  std::size_t constants = 0;
  for (;;) {
    const std::size_t start = source.Position() - 1;
    const std::size_t scanned = klv::RecordEnd(records, start, constants);
    if (klv::ReadLineLink(source) != klv::LinkResult::kLine || !klv::ReadWordNumber(source, number)) {
      Check(scanned == 0);
      break;
    }
    line = number + " ";
    const bool whole = klv::DecodeLine(source, line);
    Check(scanned == (whole ? source.Position() - 1 : 0));
    if (!whole) break;
    // As the whole program's decoding does, a line too long for GW-BASIC's LOAD is fitted.
    std::string fitted;
    const std::span<const std::uint8_t> tokens = records.subspan(start + 4, source.Position() - 1 - start - 4);
    if (klv::FitForLoader(tokens, std::string_view(line).substr(0, line.size() - 2), number.size() + 1, fitted)) {
      line = fitted + "\r\n";
    }
    text += line;
  }
  return text;
}

void CheckProgram(std::span<const std::uint8_t> file) {
  const klv::DecodedProgram exact = klv::DecodeProgram(file);
  Check(exact.text.size() <= kMaxTextPerByte * file.size());
  Check(exact.status == klv::DecodedProgram::kComplete || exact.damagedOffset < file.size());
  Check(exact.text.size() >= 4 * exact.lineCount);
  const klv::DecodedProgram listed = klv::DecodeProgram(file, klv::DecodeOptions{.numbers = klv::NumberStyle::kList});
  Check(listed.status == exact.status && listed.lineCount == exact.lineCount);
  Check(listed.text.size() <= kMaxTextPerByte * file.size());
  if (!file.empty()) Check(RecordByRecord(file.subspan(1)) == exact.text);
}

// The input's bytes as the operands of constants, a line of PRINT and up to eight of them: a
// single where the selector byte is even, a double where it is odd. The sign bit is cleared:
// GW-BASIC stores no negative constant (a minus is an operator of its own), and the text of
// one, a minus and the magnitude, reads back as those two. operands: each line's.
std::vector<std::uint8_t> ProgramOfConstants(std::span<const std::uint8_t> bytes,
                                             std::vector<std::vector<std::vector<std::uint8_t>>>& operands) {
  std::vector<std::uint8_t> program = {klv::kTokenizedMark};
  std::size_t at = 0;
  for (std::uint16_t number = 10; at < bytes.size(); number += 10) {
    program.insert(program.end(), {0x01, 0x01, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8), klv::kPrintToken});
    operands.emplace_back();
    for (int n = 0; n < 8 && at < bytes.size(); ++n) {
      const bool single = bytes[at++] % 2 == 0;
      const std::size_t size = single ? 4 : 8;
      if (bytes.size() - at < size) break;
      if (n > 0) program.push_back(',');
      program.push_back(single ? 0x1D : 0x1F);
      program.insert(program.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
      program[program.size() - 2] &= 0x7F;
      operands.back().emplace_back(program.end() - static_cast<std::ptrdiff_t>(size), program.end());
    }
    program.push_back(0x00);
  }
  program.insert(program.end(), {0x00, 0x00});
  return program;
}

// In key C's text and in the shortest: --verify differs on exactly the lines that hold a constant
// GW-BASIC's reader cannot be given (and names that reader) or are longer than GW-BASIC loads.
void CheckConstantsReadBack(std::span<const std::uint8_t> bytes) {
  std::vector<std::vector<std::vector<std::uint8_t>>> operands;
  const std::vector<std::uint8_t> program = ProgramOfConstants(bytes, operands);
  for (const klv::NumberStyle style : {klv::NumberStyle::kHistorical, klv::NumberStyle::kShortest}) {
    const klv::DecodeOptions options{.numbers = style};
    const std::string text = klv::DecodeProgram(program, options).text;
    std::vector<bool> withoutText;
    std::uint64_t differing = 0;
    std::size_t lineStart = 0;
    for (const auto& line : operands) {
      bool all = true;
      for (const auto& operand : line) {
        char piece[klv::kFloatingBufferSize];
        const std::size_t n = operand.size() == 4 ? klv::FormatSingle({operand[0], operand[1], operand[2], operand[3]}, style, piece)
                                                  : klv::FormatDouble({operand[0], operand[1], operand[2], operand[3], operand[4],
                                                                       operand[5], operand[6], operand[7]}, style, piece);
        all = klv::fuzz::CheckConstantText(std::string(piece, n), operand) && all;
      }
      const std::size_t lineEnd = text.find("\r\n", lineStart);
      Check(lineEnd != std::string::npos);
      withoutText.push_back(!all);
      differing += !all || lineEnd - lineStart > klv::kLongestLoadedLine ? 1 : 0;
      lineStart = lineEnd + 2;
    }
    const klv::VerifyReport report = klv::VerifyProgram(program, options);
    Check(report.readable && report.differentLines == differing);
    for (const klv::LineFinding& finding : report.findings) {
      if (finding.verdict != klv::Verdict::kDifferent) continue;
      const bool gwBasic = finding.how.find("GW-BASIC's reader") != std::string::npos;
      Check(gwBasic == withoutText[finding.number / 10 - 1]);
      Check(gwBasic || finding.how.find("GW-BASIC loads at most") != std::string::npos);
    }
  }
}

// --verify reads a file window by window: whatever the windows, the report is the one of the
// whole file at once. The window sizes come from the file's own bytes.
void CheckVerifyInWindows(std::span<const std::uint8_t> file) {
  if (file.empty() || file[0] != klv::kTokenizedMark) return;
  const klv::VerifyReport whole = klv::VerifyProgram(file);
  klv::ProgramVerifier verifier;
  std::size_t at = 1;
  std::size_t want = 1 + file.back() % 64;
  while (!verifier.Done()) {
    const std::size_t end = std::min(file.size(), at + want);
    const std::size_t taken = verifier.Take(file.subspan(at, end - at), at, end == file.size());
    want = taken == 0 ? klv::kLongestRecord + 2 : 1 + file[at % file.size()] % 64;
    at += taken;
  }
  Check(klv::VerifyReportText("F", verifier.Report()) == klv::VerifyReportText("F", whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  CheckProgram(file);
  CheckConstantsReadBack(file.first(std::min<std::size_t>(size, 96)));
  CheckVerifyInWindows(file);
  if (size > 0 && data[0] == klv::kProtectedMark) {
    const std::vector<std::uint8_t> program = klv::Unprotect(file);
    Check(program.size() <= size);
    CheckProgram(program);
  }
  return 0;
}
