// Appended records, whose tight loop goes on from one line's end into the next record, against
// the records decoded each in place of the one before (which leave the loop at every line):
// the same lines with the same number lengths, the same end and the same place, wherever the
// line ends and constants fall against the loop's stretches, and in every style.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/loader_lines.h"
#include "convert/record_decoder.h"
#include "convert/token_runs.h"
#include "tests/byte_at_a_time.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::ByteAtATime;
using test::Hex;
using test::LineRecord;

struct Lines {
  std::string text;
  std::vector<std::size_t> numberLengths;
  RecordsResult result;
};

// The records one by one through the byte loop, each line too long for the loader fitted from
// its tokens. stopAfter: the receiver asks to stop after that many lines.
Lines ByTheByteLoop(const Bytes& records, const DecodeOptions& options, std::size_t stopAfter = SIZE_MAX) {
  ByteAtATime source(records, 3);
  Lines lines;
  for (;;) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || link == LinkResult::kEndOfSource) {
      lines.result = {link == LinkResult::kEndOfProgram ? RecordsEnd::kEndOfProgram : RecordsEnd::kEndOfSource, start};
      return lines;
    }
    std::uint16_t number = 0;
    std::string line;
    if (link == LinkResult::kDamaged || !ReadWord(source, number)) {
      lines.result = {RecordsEnd::kDamaged, start};
      return lines;
    }
    const std::string head = std::to_string(number) + " ";
    const std::uint64_t tokensAt = source.Position();
    const bool complete = DecodeLine(source, line, options);
    if (source.Position() - start > kLongestRecord || !complete) {
      lines.result = {complete ? RecordsEnd::kTooLong : RecordsEnd::kDamaged, start};
      if (source.Position() - start > kLongestRecord) lines.result.end = RecordsEnd::kTooLong;
      return lines;
    }
    line = head + line;
    if (options.loaderLines && options.numbers == NumberStyle::kHistorical) {
      const std::span<const std::uint8_t> tokens(records.data() + (tokensAt - 3), source.Position() - tokensAt);
      std::string fitted;
      if (FitForLoader(tokens, std::string_view(line).substr(0, line.size() - 2), head.size(), fitted)) {
        line = fitted + "\r\n";
      }
    }
    lines.text += line;
    lines.numberLengths.push_back(head.size() - 1);
    if (lines.numberLengths.size() >= stopAfter) {
      lines.result = {RecordsEnd::kStopped, start};
      return lines;
    }
  }
}

// The same through the records decoded each in place of the one before.
Lines OneByOne(const Bytes& records, const DecodeOptions& options, std::size_t stopAfter = SIZE_MAX) {
  Lines lines;
  std::string line;
  lines.result = DecodeRecords(MemorySource(records, 3), line, options, [&](std::string_view text, std::size_t numberLength) {
    lines.text += text;
    lines.numberLengths.push_back(numberLength);
    return lines.numberLengths.size() < stopAfter;
  });
  return lines;
}

Lines Appended(const Bytes& records, const DecodeOptions& options, std::size_t stopAfter = SIZE_MAX) {
  Lines lines;
  lines.text = "kept";
  std::size_t handed = lines.text.size();
  lines.result = AppendRecords(MemorySource(records, 3), lines.text, options, [&](std::string_view text, std::size_t numberLength) {
    // Each line lies in the text right after the one before.
    EXPECT_EQ(static_cast<std::size_t>(text.data() - lines.text.data()), handed);
    handed += text.size();
    lines.numberLengths.push_back(numberLength);
    return lines.numberLengths.size() < stopAfter;
  });
  EXPECT_EQ(lines.text.substr(0, 4), "kept");
  lines.text.erase(0, 4);
  return lines;
}

// The same through a text whose room is kept, decoded in two calls.
Lines InRoom(const Bytes& records, const DecodeOptions& options) {
  Lines lines;
  std::string text(100, 'x');  // room left by an earlier, longer text
  std::size_t used = 0;
  const auto onLine = [&](std::string_view, std::size_t numberLength) {
    lines.numberLengths.push_back(numberLength);
    return true;
  };
  lines.result = AppendRecordsInRoom(MemorySource(records, 3), text, used, options, onLine);
  EXPECT_LE(used, text.size());
  lines.text = text.substr(0, used);
  return lines;
}

void ExpectSame(const Lines& appended, const Lines& oneByOne, const std::string& what) {
  EXPECT_EQ(appended.text, oneByOne.text) << what;
  EXPECT_EQ(appended.numberLengths, oneByOne.numberLengths) << what;
  EXPECT_EQ(appended.result.end, oneByOne.result.end) << what;
  EXPECT_EQ(appended.result.recordStart, oneByOne.result.recordStart) << what;
}

const std::vector<DecodeOptions>& AllOptions() {
  static const std::vector<DecodeOptions> all = {
      {NumberStyle::kHistorical, true},
      {NumberStyle::kHistorical, false},
      {NumberStyle::kHistoricalBare, true},
      {NumberStyle::kShortest, true},
  };
  return all;
}

void ExpectSameEverywhere(const Bytes& records, const std::string& what) {
  for (const DecodeOptions& options : AllOptions()) {
    const Lines oneByOne = ByTheByteLoop(records, options);
    ExpectSame(OneByOne(records, options), oneByOne, what + " one by one");
    const std::string how = what + " style " + std::to_string(static_cast<int>(options.numbers)) +
                            (options.loaderLines ? " loader" : "") + " " + Hex(records).substr(0, 600);
    ExpectSame(Appended(records, options), oneByOne, how);
    ExpectSame(InRoom(records, options), oneByOne, how + " in room");
  }
}

// Short lines of every kind of ending: a plain token, a comment, a constant of four and of
// eight bytes just before the end (a "!" that may go, one that stays), a two-byte integer.
const std::vector<Bytes>& Endings() {
  static const std::vector<Bytes> endings = {
      {0x41, 0xE7, 0x12},
      {0x8F, 0x61, 0x62},
      {0x3A, 0x8F, 0xD9, 0x63},
      {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x00, 0x81},          // 1!
      {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x20, 0x81},          // 1.25!
      {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81},
      {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x20, 0x81, 0x45},    // 1.25!E: the "!" stays
      {0x8B, 0x41, 0xE7, 0x1D, 0xF9, 0x02, 0x15, 0xA2, 0xCD, 0x0E, 0x0A, 0x00},  // IF A=1E+10 THEN 10
      {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x81, 0x3A, 0xA1, 0x42},  // A=1.25#:ELSE B
      {0x89, 0x0E, 0xE8, 0x03},
      {0x91, 0x22, 0x41, 0x22},
      {},
  };
  return endings;
}

// Records one after the other, their lengths stepping so that line ends, headers and constants
// meet every offset of the stretches the loop works in.
Bytes ShortRecords(std::size_t wanted, std::size_t seed) {
  Bytes records;
  std::uint16_t number = static_cast<std::uint16_t>(seed);
  for (std::size_t i = 0; records.size() < wanted; ++i) {
    Bytes tokens(i * 7 % 5, 0x42);
    const Bytes& ending = Endings()[(i + seed) % Endings().size()];
    tokens.insert(tokens.end(), ending.begin(), ending.end());
    const Bytes record = LineRecord(number, tokens);
    records.insert(records.end(), record.begin(), record.end());
    number = static_cast<std::uint16_t>(number * 31 + 9);
  }
  return records;
}

TEST(RecordFold, LinesAcrossStretchesAgreeWithOneByOne) {
  for (std::size_t shift = 0; shift < 12; ++shift) {
    ExpectSameEverywhere(ShortRecords(decoder_detail::kStretch * 3, shift), "seed " + std::to_string(shift));
  }
}

// Cut at every byte around the first stretch's end: inside a link, a number, a constant.
TEST(RecordFold, CutAroundTheStretchEnd) {
  for (std::size_t seed = 0; seed < 3; ++seed) {
    const Bytes records = ShortRecords(decoder_detail::kStretch + 64, seed);
    for (std::size_t size = decoder_detail::kStretch - 24; size <= records.size(); ++size) {
      ExpectSameEverywhere(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size)),
                           "size " + std::to_string(size));
    }
  }
}

// The end link among short records: whatever follows is not read, even where it would make
// more records.
TEST(RecordFold, TheEndLinkStopsTheLoop) {
  const Bytes records = ShortRecords(200, 1);
  for (std::size_t at = 0; at < 60; ++at) {
    Bytes program = ShortRecords(at, 2);
    program.insert(program.end(), {0x00, 0x00});
    program.insert(program.end(), records.begin(), records.end());
    ExpectSameEverywhere(program, "end link after " + std::to_string(at));
    EXPECT_EQ(Appended(program, {}).result.end, RecordsEnd::kEndOfProgram);
  }
}

// Lines too long for GW-BASIC's LOAD among short ones, fitted where the loop would have gone
// on: one from the "!" its decoding noted, one with more singles than are noted, fitted from
// its tokens; a record too long after short ones; each at several places in a stretch.
TEST(RecordFold, LongLinesAndRecordsAmongShortOnes) {
  const auto singles = [](int count) {
    Bytes tokens = {0x91};
    for (int i = 0; i < count; ++i) tokens.insert(tokens.end(), {0x1D, 0x00, 0x00, 0x20, 0x81, 0x2C});
    tokens.insert(tokens.end(), {0x1D, 0x00, 0x00, 0x00, 0x81});
    return tokens;
  };
  const Bytes tooLong = LineRecord(501, Bytes(kLongestRecord, 0x41));
  const Bytes after = ShortRecords(100, 5);
  for (const int count : {45, 150}) {
    const Bytes longLine = LineRecord(500, singles(count));
    for (std::size_t before = 0; before < 300; before += 37) {
      Bytes program = ShortRecords(before, 4);
      program.insert(program.end(), longLine.begin(), longLine.end());
      program.insert(program.end(), after.begin(), after.end());
      ExpectSameEverywhere(program, "long line after " + std::to_string(before));
      if (count == 45) {
        ASSERT_NE(Appended(program, {}).text, Appended(program, {NumberStyle::kHistorical, false}).text);
      }
      program.insert(program.end(), tooLong.begin(), tooLong.end());
      program.insert(program.end(), after.begin(), after.end());
      for (const DecodeOptions& options : AllOptions()) {
        const Lines appended = Appended(program, options);
        ExpectSame(appended, ByTheByteLoop(program, options), "too long after " + std::to_string(before));
        EXPECT_EQ(appended.result.end, RecordsEnd::kTooLong);
      }
    }
  }
}

// A receiver that stops at any line, also one the loop ended and went past: the text ends with
// that line, and the result names its record.
TEST(RecordFold, StoppedAtAnyLine) {
  const Bytes records = ShortRecords(600, 6);
  const std::size_t count = ByTheByteLoop(records, {}).numberLengths.size();
  ASSERT_GT(count, 40u);
  for (std::size_t stop = 1; stop <= count; ++stop) {
    const Lines oneByOne = ByTheByteLoop(records, {}, stop);
    ExpectSame(OneByOne(records, {}, stop), oneByOne, "one by one, stop after " + std::to_string(stop));
    const Lines appended = Appended(records, {}, stop);
    ExpectSame(appended, oneByOne, "stop after " + std::to_string(stop));
    EXPECT_EQ(appended.result.end, RecordsEnd::kStopped);
  }
}

}  // namespace
}  // namespace klv
