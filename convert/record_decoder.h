#pragma once
// The line records of a tokenized program decoded one after the other into
// one reused line, each handed on as soon as it is complete: a job's loop
// as fast as decoding a whole program at once, with no whole text held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/line_decoder.h"

namespace klv {

enum class RecordsEnd : std::uint8_t {
  kEndOfProgram,  // the 0x0000 end link
  kEndOfSource,   // the bytes ended where a link was due
  kDamaged,       // the bytes ended inside a record
  kStopped,       // the receiver of a line asked to stop
};

struct RecordsResult {
  RecordsEnd end = RecordsEnd::kEndOfProgram;
  // Where the record that ended the run starts (the end link's offset at
  // kEndOfProgram); every record before it was handed on.
  std::uint64_t recordStart = 0;
};

// onLine(line, numberLength) gets each line with its CR LF, the line number
// being its first numberLength characters; it returns false to stop.
template <class OnLine>
RecordsResult DecodeRecords(MemorySource source, std::string& line, const DecodeOptions& options, OnLine&& onLine) {
  const NumberStyle style = options.shortNumbers ? NumberStyle::kShort : NumberStyle::kExact;
  decoder_detail::LineWriter out(line, 256);
  for (;;) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram) return {RecordsEnd::kEndOfProgram, start};
    if (link == LinkResult::kEndOfSource) return {RecordsEnd::kEndOfSource, start};
    std::uint16_t number = 0;
    if (link == LinkResult::kDamaged || !ReadWord(source, number)) return {RecordsEnd::kDamaged, start};
    out.Truncate(0);
    out.Reserve(kNumberBufferSize + 1);
    out.PutUnsigned(number);
    const std::size_t numberLength = out.Size();
    out.Put(' ');
    if (!decoder_detail::DecodeTokensInto(source, out, style)) return {RecordsEnd::kDamaged, start};
    if (!onLine(std::string_view(line.data(), out.Size()), numberLength)) return {RecordsEnd::kStopped, start};
  }
}

}  // namespace klv
