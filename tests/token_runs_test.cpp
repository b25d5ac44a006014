// The decode loop over bytes in memory (runs, room made per stretch) against the byte-by-byte
// loop that any other source takes: the same lines, the same end, wherever a record is cut.

#include "convert/token_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/loader_breaks.h"
#include "convert/record_decoder.h"
#include "tests/byte_at_a_time.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::ByteAtATime;
using test::Hex;
using test::LineRecord;

struct Decoded {
  std::string text;  // the complete lines
  bool complete = true;
  std::uint64_t stoppedAt = 0;  // where the record the bytes end inside starts
};

// The records (no leading 0xFF) line by line through the byte loop.
Decoded ByTheByteLoop(const Bytes& records) {
  ByteAtATime source(records);
  Decoded decoded;
  std::string number;
  for (;;) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || link == LinkResult::kEndOfSource) return decoded;
    std::string line;
    if (link == LinkResult::kDamaged || !ReadWordNumber(source, number) || !DecodeLine(source, line)) {
      decoded.complete = false;
      decoded.stoppedAt = start;
      return decoded;
    }
    decoded.text += number + " " + line;
  }
}

Decoded ByRuns(const Bytes& records) {
  Decoded decoded;
  const RecordsResult result = AppendRecords(MemorySource(records), decoded.text, {},
                                             [](std::string_view, std::size_t) { return true; });
  decoded.complete = result.end == RecordsEnd::kEndOfProgram || result.end == RecordsEnd::kEndOfSource;
  if (!decoded.complete) decoded.stoppedAt = result.recordStart;
  return decoded;
}

void ExpectSame(const Bytes& records) {
  const Decoded bytes = ByTheByteLoop(records);
  const Decoded runs = ByRuns(records);
  EXPECT_EQ(runs.text, bytes.text) << Hex(records);
  EXPECT_EQ(runs.complete, bytes.complete) << Hex(records);
  EXPECT_EQ(runs.stoppedAt, bytes.stoppedAt) << Hex(records);
}

// Every kind of piece the tight loop takes or hands over, next to each other: integer
// constants of one and two bytes, prefixed keywords (also with a second byte that is read again,
// and one past the table), strings closed, open to the line's end and long, colons before ELSE,
// REM and the apostrophe, DATA with strings and colons, WHILE, the bytes that write nothing,
// and constants of 4 and 8 bytes.
const std::vector<Bytes>& Lines() {
  static const std::vector<Bytes> lines = [] {
    std::vector<Bytes> all = {
        {0x91, 0x20, 0x0F, 0x2A, 0x2C, 0x0F, 0xFF, 0x0F, 0x00, 0x41, 0x0F, 0x0A, 0x42},
        {0x89, 0x20, 0x0E, 0x39, 0x30, 0x3A, 0x8D, 0x0E, 0xFF, 0xFF, 0x1C, 0x00, 0x01, 0x0E},
        {0x41, 0x24, 0xE7, 0xFF, 0x81, 0x28, 0x42, 0x24, 0x2C, 0x12, 0x29, 0xFD, 0x81, 0xFE, 0x41, 0xFE, 0xA4},
        {0xFF, 0x20, 0xFD, 0xFD, 0x90, 0xFF, 0xA6, 0xFE, 0x80, 0xD3, 0x58},
        {0x91, 0x22, 0x48, 0x49, 0x22, 0x3B, 0x22, 0x22, 0x3A, 0x91, 0x22, 0x41, 0x3A, 0x8F, 0xD9, 0x42},
        {0x8B, 0x58, 0xE7, 0x11, 0xCD, 0x91, 0x22, 0x59, 0x22, 0x3A, 0xA1, 0x91, 0x22, 0x4E, 0x22},
        {0x58, 0x3A, 0x8F, 0x20, 0x63, 0x6F, 0x6D, 0x6D, 0x65, 0x6E, 0x74},
        {0x3A, 0x8F, 0xD9, 0x20, 0x61, 0x70, 0x6F, 0x73, 0x74, 0x72, 0x6F, 0x70, 0x68, 0x65},
        {0x84, 0x31, 0x2C, 0x22, 0x41, 0x3A, 0x42, 0x22, 0x2C, 0x43, 0x3A, 0x91, 0x3A, 0x84, 0x3A, 0xA1},
        {0x84, 0x3A, 0x8F, 0xD9, 0x58},
        {0xB1, 0xE9, 0x41, 0xE6, 0x11, 0x3A, 0xB2, 0x0D, 0x10, 0x1B, 0x1E, 0x41},
        {0x58, 0xE7, 0x1D, 0x00, 0x00, 0x00, 0x81, 0x2C, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x84, 0x0B,
         0x08, 0x00, 0x0C, 0xFF, 0x7F},
        {0x91, 0x22, 0x0D, 0x0A, 0x1A, 0x80, 0xFF, 0x22, 0x0A, 0x01, 0x7F, 0x80},
    };
    Bytes longString = {0x91, 0x22};
    longString.insert(longString.end(), 40, 0x61);
    longString.push_back(0x22);
    all.push_back(longString);
    return all;
  }();
  return lines;
}

TEST(TokenRuns, EveryPieceAgreesWithTheByteLoop) {
  Bytes records;
  std::uint16_t number = 10;
  for (const Bytes& line : Lines()) {
    const Bytes record = LineRecord(number, line);
    ExpectSame(record);
    records.insert(records.end(), record.begin(), record.end());
    number = static_cast<std::uint16_t>(number * 3 + 7);
  }
  ExpectSame(records);
}

// The bytes ending after every one of them: inside a constant, between a prefix and its
// second byte, inside a string or a link; the lines before are the same, and so is the place
// where the damaged record starts.
TEST(TokenRuns, RecordsCutAtEveryByte) {
  Bytes records;
  for (const Bytes& line : Lines()) {
    const Bytes record = LineRecord(100, line);
    records.insert(records.end(), record.begin(), record.end());
  }
  for (std::size_t size = 0; size <= records.size(); ++size) {
    ExpectSame(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

// Pieces longer than the stretch whose room is made at once, and records full of the longest
// keyword: the room is made again as the record goes on.
TEST(TokenRuns, PiecesLongerThanAStretch) {
  const std::size_t longer = decoder_detail::kStretch * 2 + 5;
  std::vector<Bytes> lines(5);
  lines[0] = {0x91, 0x22};
  lines[0].insert(lines[0].end(), longer, 0x61);
  lines[1] = {0x8F};
  lines[1].insert(lines[1].end(), longer, 0x62);
  lines[2] = {0x84};
  for (std::size_t i = 0; i < longer / 4; ++i) lines[2].insert(lines[2].end(), {0x22, 0x3A, 0x22, 0x2C});
  lines[3].assign(longer, 0xB9);  // RANDOMIZE RANDOMIZE ...: ten characters a byte
  for (std::size_t i = 0; i < longer / 3; ++i) lines[4].insert(lines[4].end(), {0x0F, 0x07, 0x3A});
  for (const Bytes& line : lines) {
    const Bytes record = LineRecord(65535, line);
    ExpectSame(record);
    EXPECT_TRUE(ByRuns(record).complete);
  }
  EXPECT_EQ(ByRuns(LineRecord(1, lines[3])).text.size(), std::string("1 ").size() + 10 * longer - 1 + 2);
}

// The tight loop takes a one-byte constant and a prefixed keyword as two slots, the second from
// the lead's own table: operands that are lead bytes themselves (15, 253-255), leads one after
// the other, prefixes whose second byte names no keyword or is read again, and each of them
// ending a line, before a colon and next to names and keywords.
TEST(TokenRuns, TokensOfTwoBytes) {
  const std::vector<Bytes> lines = {
      {0x0F, 0x0F, 0x0F, 0x0F, 0x2C, 0x0F, 0xFD, 0x41, 0x0F, 0xFE, 0xFF, 0x81, 0x0F, 0xFF, 0x0F},
      {0xBE, 0x0F, 0x0F, 0x2C, 0x12, 0x3A, 0xC9, 0x0F, 0x0F, 0x3A, 0xA1, 0x0F, 0x0F},
      {0x41, 0x0F, 0x0F, 0x3A, 0x8F, 0x58},
      {0xFD, 0x0F, 0x0F, 0xFE, 0xFD, 0x41, 0xFF, 0xFF, 0x81, 0xFD, 0x81, 0xFD, 0x8B, 0xFE, 0xA8, 0x42},
      {0x91, 0xFF, 0x80, 0x41, 0xFF, 0xA5, 0x41, 0xFF, 0xA6, 0x41, 0x89, 0xFE, 0x81},
      {0x58, 0xFF, 0x81, 0x0F, 0x20, 0xFF, 0x0F, 0x0F, 0x0F, 0x22, 0x41, 0x22},
      {0x0F, 0x0F},
      {0x0F, 0xFF},
      {0xFF, 0x81},
      {0xFF, 0x0F},
      {0xFD},
      {0x0F},
  };
  Bytes records;
  for (const Bytes& line : lines) {
    const Bytes record = LineRecord(40, line);
    ExpectSame(record);
    records.insert(records.end(), record.begin(), record.end());
  }
  ExpectSame(records);
  for (std::size_t size = 0; size <= records.size(); ++size) {
    ExpectSame(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

// Tokens of two bytes across the end of the stretch whose room is made at once, the lead as its
// last byte or the one before, at every offset.
TEST(TokenRuns, TokensOfTwoBytesAcrossAStretch) {
  for (const Bytes& pair : {Bytes{0x0F, 0x0F}, Bytes{0x0F, 0x2A}, Bytes{0xFF, 0x81}, Bytes{0xFE, 0x41}, Bytes{0x0E, 0x0F}}) {
    for (std::size_t shift = 0; shift < 4; ++shift) {
      Bytes line(shift, 0x41);
      while (line.size() < decoder_detail::kStretch + 8) line.insert(line.end(), pair.begin(), pair.end());
      ExpectSame(LineRecord(7, line));
    }
  }
}

// Comments and ELSE after a colon taken by the tight loop: REM before a name, a blank, nothing,
// ":REM" and the apostrophe before a name, ":ELSE" between keywords and names, and each of them
// with the comment running past the stretch, ending at its last byte or just after it.
TEST(TokenRuns, CommentsAndElseInTheLoop) {
  const std::vector<Bytes> lines = {
      {0x41, 0x8F, 0x58, 0x59},
      {0x91, 0x8F, 0x20, 0x22, 0x00},
      {0x8F},
      {0x41, 0x3A, 0x8F, 0x58},
      {0x41, 0x3A, 0x8F, 0xD9, 0x58, 0x0D},
      {0x41, 0x3A, 0x8F, 0xD9},
      {0x41, 0x3A, 0x8F},
      {0x8B, 0x41, 0xCD, 0x42, 0x3A, 0xA1, 0x43, 0x3A, 0xA1, 0x91, 0x3A, 0xA1, 0x3A, 0xA1},
      {0x3A, 0xA1, 0x8F, 0x31, 0x3A, 0x8F, 0x3A, 0x8F, 0xD9},
  };
  Bytes records;
  for (const Bytes& line : lines) {
    const Bytes record = LineRecord(25, line);
    ExpectSame(record);
    records.insert(records.end(), record.begin(), record.end());
  }
  for (std::size_t size = 0; size <= records.size(); ++size) {
    ExpectSame(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size)));
  }
  for (const Bytes& opening : {Bytes{0x8F}, Bytes{0x3A, 0x8F}, Bytes{0x3A, 0x8F, 0xD9}, Bytes{0x3A, 0xA1, 0x8F}}) {
    for (std::size_t before = decoder_detail::kStretch - 24; before <= decoder_detail::kStretch + 2; ++before) {
      Bytes line(before, 0x41);
      line.insert(line.end(), opening.begin(), opening.end());
      line.insert(line.end(), {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D});
      ExpectSame(LineRecord(9, line));
    }
  }
}

// Strings searched for their end sixteen bytes at a time: every length around the blocks, of
// bytes 0x7F and above, closed, open to the line's end and cut where the bytes end.
TEST(TokenRuns, StringsOfEveryLength) {
  Bytes records;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (const bool closed : {true, false}) {
      Bytes line = {0x91, 0x22};
      for (std::size_t k = 0; k < length; ++k) line.push_back(static_cast<std::uint8_t>(0x7F + k * 37 % 0x81));
      if (closed) line.insert(line.end(), {0x22, 0x3B, 0x41});
      const Bytes record = LineRecord(static_cast<std::uint16_t>(length), line);
      ExpectSame(record);
      records.insert(records.end(), record.begin(), record.end());
    }
  }
  for (std::size_t size = 0; size <= records.size(); size += 3) {
    ExpectSame(Bytes(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(size)));
  }
}

TEST(TokenRuns, NumbersOfSixteenBits) {
  for (std::uint32_t value = 0; value <= 0xFFFF; ++value) {
    char buffer[16] = {};
    const char* end = decoder_detail::PutNumber16(buffer, value);
    ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(end - buffer)), std::to_string(value));
  }
}

// The block search for the bytes a loader cuts a line at, on lines longer than its blocks: the
// first one wherever it stands, also in the last block that overlaps the one before.
TEST(LoaderBreaks, TheFirstBreakInLongLines) {
  for (std::size_t length = 0; length <= 100; ++length) {
    const std::string line(length, '\x1B');
    EXPECT_EQ(LoaderBreakIn(line), std::nullopt) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char b : {'\r', '\n', '\x1A'}) {
        std::string broken = line;
        broken[at] = b;
        for (std::size_t later = at + 1; later < length; later += 7) broken[later] = b == '\r' ? '\n' : '\r';
        EXPECT_EQ(LoaderBreakIn(broken), static_cast<std::uint8_t>(b)) << length << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace klv
