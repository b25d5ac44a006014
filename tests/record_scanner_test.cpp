// Record ends found without decoding: they must fall exactly where the
// decoder's own reading ends each record, or a long program decoded on
// several threads would be cut inside a line.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/record_scanner.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A literal's bytes, NUL bytes included.
template <std::size_t N>
std::string Raw(const char (&text)[N]) {
  return std::string(text, N - 1);
}

Bytes RecordOf(const std::string& body) {
  Bytes record(4 + body.size());
  record[0] = record[1] = 0x01;
  record[2] = 0x0A;
  std::copy(body.begin(), body.end(), record.begin() + 4);
  return record;
}

// Where the decoder ends the record at start, or 0 where it finds it incomplete.
std::size_t DecoderEnd(std::span<const std::uint8_t> bytes, std::size_t start) {
  MemorySource source(bytes.subspan(start), start);
  if (ReadLineLink(source) != LinkResult::kLine) return 0;
  std::string number;
  std::string line;
  if (!ReadWordNumber(source, number) || !DecodeLine(source, line)) return 0;
  return static_cast<std::size_t>(source.Position());
}

std::size_t ScannerEnd(std::span<const std::uint8_t> bytes, std::size_t start) {
  std::size_t constants = 0;
  return RecordEnd(bytes, start, constants);
}

// Each record and every prefix of it: complete where the decoder finds it
// complete, with the same end.
void ExpectSameEndsAtEveryLength(const Bytes& record) {
  for (std::size_t size = 0; size <= record.size(); ++size) {
    const std::span<const std::uint8_t> prefix(record.data(), size);
    ASSERT_EQ(ScannerEnd(prefix, 0), DecoderEnd(prefix, 0)) << "first " << size << " bytes";
  }
}

TEST(RecordScanner, EndsWhereTheDecoderEndsEachKindOfRecord) {
  const std::string cases[] = {
      Raw("\x91 X\0"),
      Raw("\x91\"A:B'\x8F\"\0"),                  // a string holds what would be tokens
      Raw("\x91\"OPEN\0"),                         // a string ended by the line's end
      Raw("\x8B X\x3A\xA1\x91\0"),                 // :ELSE
      Raw("\x91\x3A\x8F\xD9 C\0"),                  // :' comment
      Raw("\x91\x3A\x8F H\"I\0"),                  // :REM and a quote in the comment
      Raw("\x84 1,\"A:B\",C:\x91 X\0"),             // DATA: a colon in quotes, then tokens
      Raw("\x84 A\x3A\x8F\xD9 B\0"),                // DATA, then a comment
      Raw("\xB1\xE9 X\0"),                          // WHILE and its follower
      Raw("\xB1 X\0"),
      Raw("\xFF\x80\x91\0"),                        // a prefix whose second byte is a token
      Raw("\xFF\x81 X\0"),
      Raw("\x1F\0\0\0\0\0\0\0\0\0"),                 // NUL bytes inside operands
      Raw("\x1D\0\0\0\0\0"),
      Raw("\x0E\0\0\x0F\0\x1C\0\0\0"),
      Raw("\x0B\0\x3A\x0C\x22\0\0"),               // octal and hex operands that look like tokens
      Raw("\x0D\x10\x1B\x1E\x11\0"),               // tokens of no text
      Raw("\0"),
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    const Bytes record = RecordOf(body);
    ASSERT_EQ(ScannerEnd(record, 0), record.size());
    ExpectSameEndsAtEveryLength(record);
  }
  EXPECT_EQ(ScannerEnd(Bytes{0x00, 0x00, 0x0A, 0x00, 0x00}, 0), 0u) << "the end link";
}

// Random records of the bytes that change how the rest of a record reads.
TEST(RecordScanner, AgreesWithTheDecoderOnRandomRecords) {
  const std::uint8_t alphabet[] = {0x00, 0x22, 0x3A, 0x84, 0x8F, 0xA1, 0xD9, 0xB1, 0xE9, 0xFF, 0xFD,
                                   0x80, 0x81, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11, 0x1C, 0x1D, 0x1F,
                                   'A', ' ', ','};
  std::mt19937 random(1);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 20000; ++i) {
    Bytes record = {0x01, 0x01, 0x0A, 0x00};
    for (int n = length(random); n > 0; --n) record.push_back(alphabet[pick(random)]);
    const std::size_t decoded = DecoderEnd(record, 0);
    ASSERT_EQ(ScannerEnd(record, 0), decoded) << "record " << i;
  }
}

TEST(RecordScanner, FindsEveryRecordOfTheCorpusPrograms) {
  std::size_t records = 0;
  for (const auto& entry : fs::directory_iterator(test::CorpusDir())) {
    const Bytes bytes = test::ReadHostBytes(entry.path());
    if (bytes.empty() || bytes[0] != kTokenizedMark) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::span<const std::uint8_t> program(bytes);
    std::size_t at = 1;
    for (;;) {
      const std::size_t end = DecoderEnd(program, at);
      ASSERT_EQ(ScannerEnd(program, at), end) << "record at " << at;
      if (end == 0) break;
      at = end;
      ++records;
    }
  }
  EXPECT_GT(records, 8000u);
}

TEST(RecordScanner, CutsIntoRunsOfWholeRecordsAndCountsTheConstants) {
  Bytes program;
  for (int i = 0; i < 100; ++i) {
    const Bytes record = RecordOf(Raw("\x91\x1D\0\0\0\x81,\x1F\1\1\1\1\1\1\1\1\0"));
    program.insert(program.end(), record.begin(), record.end());
  }
  const std::size_t wholeRecords = program.size();
  const std::size_t recordSize = wholeRecords / 100;
  const Bytes cutShort = RecordOf(Raw("\x91"));
  program.insert(program.end(), cutShort.begin(), cutShort.end());
  const RecordRuns runs = CutIntoRuns(program, 10 * recordSize + 1);
  ASSERT_FALSE(runs.cuts.empty());
  EXPECT_EQ(runs.cuts.front(), 0u);
  EXPECT_EQ(runs.cuts.back(), wholeRecords);
  for (std::size_t i = 1; i < runs.cuts.size(); ++i) {
    EXPECT_EQ(runs.cuts[i] % recordSize, 0u);
    if (i + 1 < runs.cuts.size()) {
      EXPECT_EQ(runs.cuts[i] - runs.cuts[i - 1], 11 * recordSize);
    }
  }
  EXPECT_EQ(runs.constants, 200u);
}

}  // namespace
}  // namespace klv
