// The decoder on real programs: the project's own corpus, and the whole shared corpus when it is
// beside the checkout. GW-BASIC's LineLink is the memory
// address of the next record, so the difference of two links is the length of a record: an
// independent check that the decoder finds every record's end (operands, strings, colons).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/loader_lines.h"
#include "convert/protection.h"
#include "tests/corpus_fixtures.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::ReadHostBytes;

namespace fs = std::filesystem;

const std::string kDamagedProgram = "made__damaged__microsoft__MS-DOS__DONKEY.BAS";
const std::string kSharedDamagedProgram = "jonatasdemello__gwbasic__DONKEY.BAS";

std::vector<fs::path> CorpusPrograms(const fs::path& dir, std::uint8_t firstByte) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".BAS") continue;
    const Bytes bytes = ReadHostBytes(entry.path());
    if (!bytes.empty() && bytes[0] == firstByte) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A byte source over a file read in small blocks, as the conversion job reads: keeps the last
// byte of the previous block so that one step back works across a refill.
class BlockFileSource {
 public:
  explicit BlockFileSource(const std::filesystem::path& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~BlockFileSource() {
    if (file_ != nullptr) std::fclose(file_);
  }
  BlockFileSource(const BlockFileSource&) = delete;
  BlockFileSource& operator=(const BlockFileSource&) = delete;

  bool Read(std::uint8_t& b) {
    if (next_ == size_ && !Refill()) return false;
    b = buffer_[next_++];
    ++position_;
    return true;
  }
  void StepBack() {
    --next_;
    --position_;
  }
  std::uint64_t Position() const { return position_; }
  bool AtEnd() { return next_ == size_ && !Refill(); }

 private:
  bool Refill() {
    if (file_ == nullptr) return false;
    if (size_ > 0) buffer_[0] = buffer_[size_ - 1];
    const std::size_t keep = size_ > 0 ? 1 : 0;
    const std::size_t got = std::fread(buffer_ + keep, 1, kBlock, file_);
    if (got == 0) return false;
    size_ = keep + got;
    next_ = keep;
    return true;
  }
  static constexpr std::size_t kBlock = 7;  // small, so refills fall inside records
  std::FILE* file_;
  std::uint8_t buffer_[kBlock + 1] = {};
  std::size_t size_ = 0;
  std::size_t next_ = 0;
  std::uint64_t position_ = 0;
};

struct RecordWalk {
  std::string text;
  std::uint64_t lines = 0;
  int linkMismatches = 0;
  int numbersOutOfOrder = 0;
  bool complete = false;
};

// Drives the decoder record by record as the job does, and checks each record against its link.
template <class Source>
RecordWalk WalkRecords(Source& source, const Bytes& bytes) {
  RecordWalk walk;
  std::uint8_t first = 0;
  if (!source.Read(first)) return walk;
  std::string number;
  std::string line;
  long previousLink = -1;
  long previousNumber = -1;
  for (;;) {
    const std::uint64_t start = source.Position();
    const LinkResult link = ReadLineLink(source);
    if (link == LinkResult::kEndOfProgram || link == LinkResult::kEndOfSource) {
      walk.complete = true;
      return walk;
    }
    line.clear();
    if (link == LinkResult::kDamaged || !ReadWordNumber(source, number)) return walk;
    line = number + " ";
    if (!DecodeLine(source, line)) return walk;
    const long linkValue = bytes[start] | (bytes[start + 1] << 8);
    const long end = static_cast<long>(source.Position());
    if (previousLink >= 0 && linkValue - previousLink != end - static_cast<long>(start)) ++walk.linkMismatches;
    const long lineNumber = std::stol(number);
    if (lineNumber <= previousNumber) ++walk.numbersOutOfOrder;
    previousLink = linkValue;
    previousNumber = lineNumber;
    // The one thing the job does beyond: a line too long for GW-BASIC's LOAD is fitted.
    const std::span<const std::uint8_t> tokens(bytes.data() + start + 4, static_cast<std::size_t>(end) - start - 4);
    std::string fitted;
    const std::string_view text = std::string_view(line).substr(0, line.size() - 2);
    if (FitForLoader(tokens, text, number.size() + 1, fitted)) line = fitted + "\r\n";
    walk.text += line;
    ++walk.lines;
  }
}

// Returns the number of lines decoded.
std::uint64_t CheckEveryTokenizedProgramDecodes(const fs::path& dir, const std::string& damaged, std::size_t atLeast) {
  const auto paths = CorpusPrograms(dir, 0xFF);
  EXPECT_GE(paths.size(), atLeast);
  std::uint64_t lines = 0;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    if (name == damaged) continue;
    const Bytes bytes = ReadHostBytes(path);
    const DecodedProgram program = DecodeProgram(bytes);
    EXPECT_EQ(program.status, DecodedProgram::kComplete) << name << " at " << program.damagedOffset;

    BlockFileSource file(path);
    const RecordWalk walk = WalkRecords(file, bytes);
    EXPECT_TRUE(walk.complete) << name;
    EXPECT_EQ(walk.linkMismatches, 0) << name;
    EXPECT_EQ(walk.numbersOutOfOrder, 0) << name;
    EXPECT_EQ(walk.lines, program.lineCount) << name;
    EXPECT_EQ(walk.text, program.text) << name;
    EXPECT_GT(program.lineCount, 0u) << name;
    lines += program.lineCount;
  }
  return lines;
}

void CheckProtectedProgramsDecrypt(const fs::path& dir) {
  const auto paths = CorpusPrograms(dir, 0xFE);
  ASSERT_FALSE(paths.empty());
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    const Bytes program = Unprotect(ReadHostBytes(path));
    MemorySource source(program);
    const RecordWalk walk = WalkRecords(source, program);
    EXPECT_TRUE(walk.complete) << name;
    EXPECT_GT(walk.lines, 0u) << name;
    EXPECT_EQ(walk.linkMismatches, 0) << name;
    EXPECT_EQ(walk.numbersOutOfOrder, 0) << name;
    EXPECT_EQ(DecodeProgram(program).text, walk.text) << name;
  }
}

// Its line ends were converted as if it were text, which destroyed the 0x00 bytes: the first
// record never ends.
void CheckDamagedAtFirstRecord(const fs::path& path) {
  const Bytes bytes = ReadHostBytes(path);
  ASSERT_FALSE(bytes.empty()) << path;
  ASSERT_EQ(bytes[0], 0xFF);
  const DecodedProgram program = DecodeProgram(bytes);
  EXPECT_EQ(program.status, DecodedProgram::kDamaged);
  EXPECT_EQ(program.damagedOffset, 1u);
  EXPECT_EQ(program.lineCount, 0u);
  EXPECT_TRUE(program.text.empty());
}

TEST(Corpus, EveryTokenizedProgramDecodes) {
  EXPECT_GT(CheckEveryTokenizedProgramDecodes(test::CorpusDir(), kDamagedProgram, 40), 8000u);
}

TEST(Corpus, TheProgramWithConvertedLineEndsIsDamaged) {
  CheckDamagedAtFirstRecord(fs::path(test::CorpusDir()) / kDamagedProgram);
}

TEST(Corpus, ProtectedProgramsDecryptToWholePrograms) { CheckProtectedProgramsDecrypt(test::CorpusDir()); }

// The made fixtures are what their sources make today, and decryption gives each source back.
TEST(Corpus, MadeFixturesAreCurrent) {
  const fs::path dir = test::CorpusDir();
  for (const test::MadeFixture& fixture : test::MadeFixtures()) {
    const Bytes source = ReadHostBytes(dir / fixture.source);
    const Bytes made = ReadHostBytes(dir / fixture.name());
    ASSERT_FALSE(source.empty()) << fixture.source;
    EXPECT_EQ(made, test::MakeFixture(fixture, source)) << fixture.name() << ": run make_corpus_fixtures";
    if (fixture.kind == test::MadeFixture::kProtected) {
      EXPECT_EQ(Unprotect(made), source) << fixture.name();
    }
  }
}

// Every program of the copy is listed with its licence, and only licences that allow the copy;
// the made fixtures come from listed programs.
TEST(Corpus, EveryProgramHasARedistributableLicence) {
  std::ifstream sources(fs::path(test::CorpusDir()).parent_path() / "SOURCES.tsv");
  std::string row;
  ASSERT_TRUE(std::getline(sources, row));
  std::vector<std::string> listed;
  while (std::getline(sources, row)) {
    const std::string file = row.substr(0, row.find('\t'));
    const std::string licence = row.substr(row.rfind('\t') + 1);
    EXPECT_TRUE(licence == "MIT" || licence == "Apache-2.0" || licence == "LicenseRef-Freeware" ||
                licence == "LicenseRef-PublicDomain")
        << file << ": " << licence;
    listed.push_back(file);
  }
  for (const test::MadeFixture& fixture : test::MadeFixtures()) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), fixture.source), listed.end()) << fixture.source;
    listed.push_back(fixture.name());
  }
  std::vector<std::string> present;
  for (const auto& entry : fs::directory_iterator(test::CorpusDir())) present.push_back(entry.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, listed);
}

// Strings and comments of the corpus are full of code page 437 characters; decoded as keywords
// they would be gone. Every such byte of the text must stand inside a string, comment or DATA.
// Returns how many programs hold such characters.
int CheckCharactersAbove127OnlyInStringsCommentsAndData(const fs::path& dir, const std::string& damaged) {
  int programsWithCharacters = 0;
  for (const auto& path : CorpusPrograms(dir, 0xFF)) {
    const std::string name = path.filename().string();
    if (name == damaged) continue;
    const DecodedProgram program = DecodeProgram(ReadHostBytes(path));
    bool seen = false;
    std::size_t lineStart = 0;
    while (lineStart < program.text.size()) {
      const std::size_t lineEnd = program.text.find("\r\n", lineStart);
      const std::string line = program.text.substr(lineStart, lineEnd - lineStart);
      lineStart = lineEnd == std::string::npos ? program.text.size() : lineEnd + 2;
      bool inString = false;
      for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '"') inString = !inString;
        if (inString) continue;
        if (line.compare(i, 3, "REM") == 0 || line.compare(i, 4, "DATA") == 0 || c == '\'') break;
        EXPECT_LT(c, 0x80) << name << ": " << line;
      }
      for (const char c : line) seen = seen || static_cast<unsigned char>(c) >= 0x80;
    }
    if (seen) ++programsWithCharacters;
  }
  return programsWithCharacters;
}

TEST(Corpus, CharactersAbove127OnlyStandInStringsCommentsAndData) {
  EXPECT_EQ(CheckCharactersAbove127OnlyInStringsCommentsAndData(test::CorpusDir(), kDamagedProgram), 13);
}

// The whole shared corpus, with the one real protected program whose plain twin came with it.
TEST(SharedCorpus, EveryProgramDecodesAndTheProtectedTwinsAgree) {
  const fs::path dir = test::SharedCorpusDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared corpus at " << dir << ": only the project's copy was tested";
  EXPECT_GT(CheckEveryTokenizedProgramDecodes(dir, kSharedDamagedProgram, 134), 35000u);
  CheckDamagedAtFirstRecord(dir / kSharedDamagedProgram);
  CheckProtectedProgramsDecrypt(dir);
  EXPECT_GE(CheckCharactersAbove127OnlyInStringsCommentsAndData(dir, kSharedDamagedProgram), 50);

  const Bytes coded = ReadHostBytes(dir / "mbirth__gwbasic__CODED.BAS");
  const Bytes plain = ReadHostBytes(dir / "mbirth__gwbasic__UNCODED.BAS");
  ASSERT_EQ(coded.at(0), 0xFE);
  ASSERT_EQ(plain.at(0), 0xFF);
  EXPECT_EQ(Protect(plain), coded);  // GW-BASIC's own encryption, end mark included
  const DecodedProgram fromCoded = DecodeProgram(Unprotect(coded));
  const DecodedProgram fromPlain = DecodeProgram(plain);
  ASSERT_EQ(fromPlain.status, DecodedProgram::kComplete);
  EXPECT_EQ(fromCoded.status, DecodedProgram::kComplete);
  EXPECT_GT(fromPlain.lineCount, 10u);
  EXPECT_EQ(fromCoded.text, fromPlain.text);
}

}  // namespace
}  // namespace klv
