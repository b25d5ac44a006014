// Programs told by their bytes alone, for files whose names say nothing: every real program is
// one, and files that merely start with 0xFF or 0xFE are not.

#include "convert/content_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/protection.h"
#include "tests/programs_under_test.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

ContentKind Judge(const Bytes& bytes) { return JudgeContent(bytes); }

// 10 PRINT 1 / 20 END as SAVE writes them, from address 0x1000.
const Bytes kTwoLines = {0xFF, 0x07, 0x10, 0x0A, 0x00, 0x91, 0x12, 0x00,
                         0x0D, 0x10, 0x14, 0x00, 0x81, 0x00, 0x00, 0x00};

TEST(ContentCheck, EveryProgramOfTheCorpusIsOneByItsBytes) {
  std::size_t programs = 0;
  for (const auto& entry : fs::directory_iterator(test::CorpusDir())) {
    const Bytes bytes = test::ReadHostBytes(entry.path());
    const std::string name = entry.path().filename().string();
    const ContentKind expected = name == test::kDamaged ? ContentKind::kNotProgram
                                 : bytes.at(0) == 0xFE  ? ContentKind::kProtected
                                                        : ContentKind::kTokenized;
    EXPECT_EQ(Judge(bytes), expected) << name;
    ++programs;
  }
  EXPECT_GE(programs, 40u);
}

TEST(ContentCheck, FilesThatOnlyStartLikeAProgramAreNone) {
  Bytes cut = kTwoLines;
  cut.resize(12);  // inside the second record
  Bytes noEnd = kTwoLines;
  noEnd.resize(14);  // both records, but no end link
  Bytes downwards = kTwoLines;
  downwards[10] = 0x05;  // line 5 after line 10
  Bytes badLink = kTwoLines;
  badLink[8] = 0x0E;  // the second link does not point past its record
  Bytes tooHigh = kTwoLines;
  tooHigh[10] = 0xFA;  // line 65530 after line 10
  tooHigh[11] = 0xFF;
  Bytes padded = kTwoLines;
  padded.insert(padded.end(), {0x1A, 0x1A, 0x33, 0x00});  // after the end link anything goes
  const struct {
    const char* what;
    Bytes bytes;
    ContentKind kind;
  } cases[] = {
      {"the two lines", kTwoLines, ContentKind::kTokenized},
      {"padded after the end link", padded, ContentKind::kTokenized},
      {"protected", Protect(kTwoLines), ContentKind::kProtected},
      {"cut inside a record", cut, ContentKind::kNotProgram},
      {"no end link", noEnd, ContentKind::kNotProgram},
      {"numbered downwards", downwards, ContentKind::kNotProgram},
      {"a link that points elsewhere", badLink, ContentKind::kNotProgram},
      {"a line number GW-BASIC refuses", tooHigh, ContentKind::kNotProgram},
      {"a JPEG's start", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00,
                          0x00, 0x48, 0x00, 0x48, 0x00, 0x00}, ContentKind::kNotProgram},
      {"UTF-16 text", {0xFF, 0xFE, 0x31, 0x00, 0x30, 0x00, 0x20, 0x00, 0x45, 0x00, 0x0D, 0x00, 0x0A, 0x00},
       ContentKind::kNotProgram},
      {"the mark alone", {0xFF}, ContentKind::kNotProgram},
      {"the mark and an end link", {0xFF, 0x00, 0x00}, ContentKind::kNotProgram},
      {"text", {'1', '0', ' ', 'E', 'N', 'D', '\r', '\n'}, ContentKind::kNotProgram},
      {"empty", {}, ContentKind::kNotProgram},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(c.bytes), c.kind) << c.what;
}

TEST(SharedCorpus, EveryProgramButTheDamagedOneIsOneByItsBytes) {
  const fs::path dir = test::SharedCorpusDir();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no shared corpus at " << dir << ": only the project's copy was tested";
  std::size_t programs = 0;
  std::size_t judged = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".BAS") continue;
    ++programs;
    judged += Judge(test::ReadHostBytes(entry.path())) != ContentKind::kNotProgram ? 1 : 0;
  }
  EXPECT_GT(programs, 100u);
  EXPECT_EQ(judged, programs - 1);  // the one damaged program
}

}  // namespace
}  // namespace klv
