#include "convert/program_tokenizer.h"

#include <map>

#include "convert/tokenizer.h"

namespace klv {

namespace {

constexpr unsigned kHighestLineNumber = 65529;

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

TokenizedProgram Failed(TokenizeError error, std::size_t line, std::string reason = {}) {
  TokenizedProgram failed;
  failed.error = error;
  failed.failedLine = line;
  failed.reason = std::move(reason);
  return failed;
}

void PutWord(std::vector<std::uint8_t>& bytes, unsigned value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

TokenizedProgram TokenizeProgram(const std::vector<std::string>& lines) {
  std::map<unsigned, std::vector<std::uint8_t>> program;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i];
    if (IsBlank(text)) continue;
    if (text.size() > kLongestTypedLine) return Failed(TokenizeError::kLineTooLong, i + 1);
    const std::size_t start = text.find_first_not_of(' ');
    if (text[start] < '0' || text[start] > '9') return Failed(TokenizeError::kNoLineNumber, i + 1);
    const TokenizedLine line = TokenizeLine(std::string_view(text).substr(start));
    if (!line.complete) return Failed(TokenizeError::kLineRefused, i + 1, line.error);
    if (line.number > kHighestLineNumber) {
      return Failed(TokenizeError::kLineRefused, i + 1, "line number above " + std::to_string(kHighestLineNumber));
    }
    if (line.tokens.size() + 4 > kLongestTokenizedLine) return Failed(TokenizeError::kTokensTooLong, i + 1);
    if (line.tokens.size() == 1) {
      program.erase(line.number);  // the number alone, as typed, removes the line
    } else {
      program[line.number] = line.tokens;
    }
  }
  TokenizedProgram made;
  made.bytes.push_back(0xFF);
  unsigned address = kProgramStart;
  for (const auto& [number, tokens] : program) {
    address += 4 + static_cast<unsigned>(tokens.size());
    // The two zeros of the end link still have to fit below 64 KiB.
    if (address + 2 > 0xFFFF) return Failed(TokenizeError::kProgramTooLarge, 0);
    PutWord(made.bytes, address);
    PutWord(made.bytes, number);
    made.bytes.insert(made.bytes.end(), tokens.begin(), tokens.end());
  }
  PutWord(made.bytes, 0);
  made.bytes.push_back(0x1A);
  made.lines = program.size();
  return made;
}

std::string TokenizeErrorText(const TokenizedProgram& program) {
  switch (program.error) {
    case TokenizeError::kNone: return {};
    case TokenizeError::kNoLineNumber: return "no line number: GW-BASIC loads no direct statement from a file";
    case TokenizeError::kLineTooLong:
      return "longer than the " + std::to_string(kLongestTypedLine) + " characters GW-BASIC reads";
    case TokenizeError::kTokensTooLong:
      return "longer than the " + std::to_string(kLongestTokenizedLine) + " bytes GW-BASIC stores a line in, once tokenized";
    case TokenizeError::kLineRefused: return program.reason;
    case TokenizeError::kProgramTooLarge: return "larger than GW-BASIC's 64 KiB for a program";
  }
  return {};
}

}  // namespace klv
