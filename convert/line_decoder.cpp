#include "convert/line_decoder.h"

namespace klv {

namespace decoder_detail {

char* GrowLineText(std::string& text, std::size_t used, std::size_t n, std::size_t step) {
  const std::size_t target = used + std::max(n, step);
  if (target > text.capacity()) text.reserve(std::max(target, text.capacity() * 2));
  text.resize(target);
  return text.data();
}

}  // namespace decoder_detail

SourceKind ClassifySource(std::uint8_t firstByte) {
  if (firstByte == kTokenizedMark) return SourceKind::kTokenized;
  if (firstByte == kProtectedMark) return SourceKind::kProtected;
  return SourceKind::kPlainText;
}

namespace {

// The records in one writer over the whole text, and on a local source, so that neither goes
// through memory at every byte.
void DecodeRecords(MemorySource source, DecodedProgram& program, NumberStyle style) {
  constexpr std::size_t kStep = std::size_t{64} << 10;
  decoder_detail::LineWriter out(program.text, kStep);
  for (;;) {
    const std::uint64_t recordStart = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || link == LinkResult::kEndOfSource) return;
    const std::size_t lineStart = out.Size();
    std::uint16_t number = 0;
    bool complete = link == LinkResult::kLine && ReadWord(source, number);
    if (complete) {
      out.Reserve(kNumberBufferSize + 1);
      out.PutUnsigned(number);
      out.Put(' ');
      complete = decoder_detail::DecodeTokensInto(source, out, style);
    }
    if (!complete) {
      out.Truncate(lineStart);
      program.status = DecodedProgram::kDamaged;
      program.damagedOffset = recordStart;
      return;
    }
    ++program.lineCount;
  }
}

}  // namespace

void DecodeProgramInto(std::span<const std::uint8_t> fileBytes, DecodedProgram& program,
                       const DecodeOptions& options) {
  program.status = DecodedProgram::kComplete;
  program.text.clear();
  program.damagedOffset = 0;
  program.lineCount = 0;
  if (fileBytes.empty()) return;
  // Text is rarely more than twice the tokenized size; one reservation keeps growing rare.
  program.text.reserve(fileBytes.size() * 2 + 64);
  DecodeRecords(MemorySource(fileBytes.subspan(1), 1), program,
                options.shortNumbers ? NumberStyle::kShort : NumberStyle::kExact);
}

DecodedProgram DecodeProgram(std::span<const std::uint8_t> fileBytes, const DecodeOptions& options) {
  DecodedProgram program;
  DecodeProgramInto(fileBytes, program, options);
  return program;
}

}  // namespace klv
