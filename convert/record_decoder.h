#pragma once
// The line records of a tokenized program decoded one after the other, each
// handed on as soon as it is complete: either into one reused line (a job's
// loop, as fast as decoding a whole program at once, with no whole text
// held) or each after the one before into one text (a whole program, or a
// run of records decoded apart).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "convert/line_decoder.h"
#include "convert/loader_lines.h"
#include "convert/suffix_notes.h"

namespace klv {

enum class RecordsEnd : std::uint8_t {
  kEndOfProgram,  // the 0x0000 end link
  kEndOfSource,   // the bytes ended where a link was due
  kDamaged,       // the bytes ended inside a record
  kTooLong,       // a record longer than kLongestRecord, whether or not it ends
  kStopped,       // the receiver of a line asked to stop
};

struct RecordsResult {
  RecordsEnd end = RecordsEnd::kEndOfProgram;
  // Where the record that ended the run starts (the end link's offset at
  // kEndOfProgram); every record before it was handed on.
  std::uint64_t recordStart = 0;
};

namespace decoder_detail {

enum class LineTexts : std::uint8_t { kReused, kAppended };

// The line at the end of text, made to fit GW-BASIC's LOAD where it can be: from the "!" its
// decoding noted, or where those cannot tell, by decoding its tokens again.
inline void FitLine(LineWriter& out, std::string& text, std::size_t lineStart, std::size_t numberLength,
                    std::span<const std::uint8_t> tokens, const SuffixNotes& notes) {
  const std::span<char> line(text.data() + lineStart, out.Size() - lineStart - 2);
  std::size_t size = 0;
  const NotedFit noted = FitNotedLine(line, numberLength + 1, lineStart, notes, size);
  if (noted == NotedFit::kWhole) return;
  if (noted == NotedFit::kFitted) {
    out.Truncate(lineStart + size);
    out.Put("\r\n", 2);
    return;
  }
  std::string fitted;
  if (!FitForLoader(tokens, std::string_view(line.data(), line.size()), numberLength + 1, fitted)) return;
  out.Truncate(lineStart);
  out.Reserve(fitted.size() + 2);
  out.Put(fitted.data(), fitted.size());
  out.Put("\r\n", 2);
}

// One writer over the text and a local source for all the records, so that
// neither goes through memory at every byte.
template <LineTexts kTexts, class OnLine>
RecordsResult DecodeRecordsWith(MemorySource source, std::string& text, const DecodeOptions& options, OnLine&& onLine) {
  constexpr bool kAppend = kTexts == LineTexts::kAppended;
  const NumberStyle style = options.numbers;
  // Many lines' text grows in large steps, one line's in small ones.
  LineWriter out(text, kAppend ? std::size_t{64} << 10 : 256);
  // Only a text for GW-BASIC to load is fitted, so only there are the "!" noted.
  const bool fitted = options.loaderLines && style == NumberStyle::kHistorical;
  SuffixNotes notes;
  SuffixNotes* const noting = fitted ? &notes : nullptr;
  for (;;) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram) return {RecordsEnd::kEndOfProgram, start};
    if (link == LinkResult::kEndOfSource) return {RecordsEnd::kEndOfSource, start};
    std::uint16_t number = 0;
    if (link == LinkResult::kDamaged || !ReadWord(source, number)) return {RecordsEnd::kDamaged, start};
    const std::size_t lineStart = kAppend ? out.Size() : 0;
    if constexpr (!kAppend) out.Truncate(0);
    // Room for the worst case of a whole ordinary record, made once per record.
    out.Reserve(kRoomForAStretch + kNumberBufferSize + 1);
    out.PutUnsigned(number);
    const std::size_t numberLength = out.Size() - lineStart;
    out.Put(' ');
    const std::span<const std::uint8_t> tokens = source.Remaining();
    const std::uint64_t tokensStart = source.Position();
    notes.Clear();
    const bool complete = DecodeTokensInto(source, out, style, noting);
    if (!complete || source.Position() - start > kLongestRecord) {
      out.Truncate(lineStart);  // the text keeps only complete lines
      return {source.Position() - start > kLongestRecord ? RecordsEnd::kTooLong : RecordsEnd::kDamaged, start};
    }
    if (out.Size() - lineStart > kLongestLoadedLine + 2 && fitted) [[unlikely]] {
      FitLine(out, text, lineStart, numberLength, tokens.first(source.Position() - tokensStart), notes);
    }
    if (!onLine(std::string_view(text.data() + lineStart, out.Size() - lineStart), numberLength)) {
      return {RecordsEnd::kStopped, start};
    }
  }
}

}  // namespace decoder_detail

// onLine(line, numberLength) gets each line with its CR LF, the line number
// being its first numberLength characters; it returns false to stop. The
// view holds only while onLine runs.

// Each line decoded into `line` in place of the one before.
template <class OnLine>
RecordsResult DecodeRecords(MemorySource source, std::string& line, const DecodeOptions& options, OnLine&& onLine) {
  return decoder_detail::DecodeRecordsWith<decoder_detail::LineTexts::kReused>(source, line, options,
                                                                               std::forward<OnLine>(onLine));
}

// Each line appended to `text` after what it holds: the line onLine gets is
// the end of the text. Where the bytes end inside a record, the text ends
// with the last complete line.
template <class OnLine>
RecordsResult AppendRecords(MemorySource source, std::string& text, const DecodeOptions& options, OnLine&& onLine) {
  return decoder_detail::DecodeRecordsWith<decoder_detail::LineTexts::kAppended>(source, text, options,
                                                                                 std::forward<OnLine>(onLine));
}

}  // namespace klv
