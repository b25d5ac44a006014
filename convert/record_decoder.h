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
// neither goes through memory at every byte. Appended lines are decoded with a fold: the
// tight loop goes on from one record into the next, and its lines are handed on after it.
// used, where given, is where the text's lines end: they are appended there, and the text's
// size past them is kept as room (LineWriter::KeepRoom).
template <LineTexts kTexts, class OnLine>
RecordsResult DecodeRecordsWith(MemorySource source, std::string& text, const DecodeOptions& options, OnLine&& onLine,
                                std::size_t* used = nullptr) {
  constexpr bool kAppend = kTexts == LineTexts::kAppended;
  const NumberStyle style = options.numbers;
  // Many lines' text grows in large steps, one line's in small ones.
  constexpr std::size_t kStep = kAppend ? std::size_t{64} << 10 : 256;
  LineWriter out = used != nullptr ? LineWriter(text, kStep, *used, LineWriter::KeepRoom{}) : LineWriter(text, kStep);
  struct NoteUsed {
    std::size_t* used;
    const LineWriter& out;
    ~NoteUsed() {
      if (used != nullptr) *used = out.Size();
    }
  } const noteUsed{used, out};
  // Only a text for GW-BASIC to load is fitted, so only there are the "!" noted.
  const bool fitted = options.loaderLines && style == NumberStyle::kHistorical;
  SuffixNotes notes;
  SuffixNotes* const noting = fitted ? &notes : nullptr;
  RecordFold fold;
  fold.notes = noting;
  if (fitted) fold.longestLine = kLongestLoadedLine + 2;
  // Where the bytes of the source lie, for the file offset of a record the loop started.
  const std::uint8_t* const bytes = source.Remaining().data();
  const std::uint64_t base = source.Position();
  const auto offsetOf = [bytes, base](const std::uint8_t* at) { return base + static_cast<std::uint64_t>(at - bytes); };
  std::uint64_t stoppedAt = 0;
  const auto handOn = [&]() {
    for (std::size_t i = 0; i < fold.count; ++i) {
      const RecordFold::Line& line = fold.lines[i];
      if (!onLine(std::string_view(text.data() + line.start, line.end - line.start), line.numberLength)) {
        out.Truncate(line.end);
        stoppedAt = offsetOf(line.record);
        return false;
      }
    }
    fold.count = 0;
    return true;
  };
  for (;;) {
    const std::uint64_t linkAt = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram) return {RecordsEnd::kEndOfProgram, linkAt};
    if (link == LinkResult::kEndOfSource) return {RecordsEnd::kEndOfSource, linkAt};
    std::uint16_t number = 0;
    if (link == LinkResult::kDamaged || !ReadWord(source, number)) return {RecordsEnd::kDamaged, linkAt};
    if constexpr (!kAppend) out.Truncate(0);
    fold.lineStart = out.Size();
    // Room for the worst case of a whole ordinary record, made once per record.
    out.Reserve(kRoomForAStretch + kNumberBufferSize + 1);
    out.PutUnsigned(number);
    fold.numberLength = out.Size() - fold.lineStart;
    out.Put(' ');
    fold.tokens = source.Remaining().data();
    fold.record = fold.tokens - 4;
    notes.Clear();
    bool complete = false;
    if constexpr (kAppend) {
      complete = DecodeTokenRuns<MemorySource, true>(source, out, style, noting, &fold, handOn);
      if (!complete && fold.count != 0) return {RecordsEnd::kStopped, stoppedAt};
    } else {
      complete = DecodeTokensInto(source, out, style, noting);
    }
    // The record that ends here may have begun inside the loop.
    const std::uint64_t start = offsetOf(fold.record);
    const std::size_t lineStart = fold.lineStart;
    if (!complete || source.Position() - start > kLongestRecord) {
      out.Truncate(lineStart);  // the text keeps only complete lines
      return {source.Position() - start > kLongestRecord ? RecordsEnd::kTooLong : RecordsEnd::kDamaged, start};
    }
    if (out.Size() - lineStart > kLongestLoadedLine + 2 && fitted) [[unlikely]] {
      const std::span<const std::uint8_t> tokens(fold.tokens, source.Remaining().data());
      FitLine(out, text, lineStart, fold.numberLength, tokens, notes);
    }
    if (!onLine(std::string_view(text.data() + lineStart, out.Size() - lineStart), fold.numberLength)) {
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

// The same into text's room, from text[used] on: the text keeps its size, and used moves past
// the last complete line. A text reused for run after run is then not cleared each time.
template <class OnLine>
RecordsResult AppendRecordsInRoom(MemorySource source, std::string& text, std::size_t& used, const DecodeOptions& options,
                                  OnLine&& onLine) {
  return decoder_detail::DecodeRecordsWith<decoder_detail::LineTexts::kAppended>(source, text, options,
                                                                                 std::forward<OnLine>(onLine), &used);
}

// Each line appended to `text` after what it holds: the line onLine gets
// lies in the text right after the one before (later lines may be written
// already). Where the bytes end inside a record, the text ends with the last
// complete line.
template <class OnLine>
RecordsResult AppendRecords(MemorySource source, std::string& text, const DecodeOptions& options, OnLine&& onLine) {
  return decoder_detail::DecodeRecordsWith<decoder_detail::LineTexts::kAppended>(source, text, options,
                                                                                 std::forward<OnLine>(onLine));
}

}  // namespace klv
