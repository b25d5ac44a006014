#include "convert/line_decoder.h"

#include "convert/record_decoder.h"

namespace klv {

SourceKind ClassifySource(std::uint8_t firstByte) {
  if (firstByte == kTokenizedMark) return SourceKind::kTokenized;
  if (firstByte == kProtectedMark) return SourceKind::kProtected;
  return SourceKind::kPlainText;
}

void DecodeProgramInto(std::span<const std::uint8_t> fileBytes, DecodedProgram& program,
                       const DecodeOptions& options) {
  program.status = DecodedProgram::kComplete;
  program.text.clear();
  program.damagedOffset = 0;
  program.lineCount = 0;
  if (fileBytes.empty()) return;
  // Text is rarely more than twice the tokenized size; one reservation keeps growing rare.
  program.text.reserve(fileBytes.size() * 2 + 64);
  std::uint64_t lines = 0;
  const RecordsResult result = AppendRecords(MemorySource(fileBytes.subspan(1), 1), program.text, options,
                                             [&lines](std::string_view, std::size_t) {
                                               ++lines;
                                               return true;
                                             });
  program.lineCount = lines;
  if (result.end == RecordsEnd::kDamaged || result.end == RecordsEnd::kTooLong) {
    program.status = DecodedProgram::kDamaged;
    program.damagedOffset = result.recordStart;
  }
}

DecodedProgram DecodeProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options) {
  DecodedProgram program;
  DecodeProgramInto(fileBytes, program, options);
  return program;
}

}  // namespace klv
