#include "convert/line_decoder.h"

namespace klv {

SourceKind ClassifySource(std::uint8_t firstByte) {
  if (firstByte == kTokenizedMark) return SourceKind::kTokenized;
  if (firstByte == kProtectedMark) return SourceKind::kProtected;
  return SourceKind::kPlainText;
}

DecodedProgram DecodeProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options) {
  DecodedProgram program;
  if (fileBytes.empty()) return program;
  // Text is rarely more than three times the tokenized size; one reservation keeps appends cheap.
  program.text.reserve(fileBytes.size() * 3);
  MemorySource source(fileBytes.subspan(1), 1);
  std::string numberText;
  for (;;) {
    const std::uint64_t recordStart = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || link == LinkResult::kEndOfSource) break;
    const std::size_t lineStart = program.text.size();
    bool complete = link == LinkResult::kLine && ReadWordNumber(source, numberText);
    if (complete) {
      program.text.append(numberText);
      program.text.push_back(' ');
      complete = DecodeLine(source, program.text, options);
    }
    if (!complete) {
      program.text.resize(lineStart);
      program.status = DecodedProgram::kDamaged;
      program.damagedOffset = recordStart;
      break;
    }
    ++program.lineCount;
  }
  return program;
}

}  // namespace klv
