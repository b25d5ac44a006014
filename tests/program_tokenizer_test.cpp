// A whole text to the file SAVE writes: the lines as GW-BASIC takes them when they are typed or
// loaded, laid out with their links, and the file is one that a walk finds by its bytes.

#include "convert/program_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/content_check.h"
#include "convert/line_decoder.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::Hex;

TEST(ProgramTokenizer, LinesAreKeptInNumberOrderWithLinksAsSaveWritesThem) {
  const TokenizedProgram program = TokenizeProgram({"20 END", "", "10 PRINT 1", "30 STOP", "30", "  5 CLS"});
  ASSERT_EQ(program.error, TokenizeError::kNone) << TokenizeErrorText(program);
  EXPECT_EQ(program.lines, 3u);  // 30 typed alone removed its line
  // Each link is the address of the next record, from 0x126E on.
  const Bytes expected = {0xFF, 0x74, 0x12, 0x05, 0x00, 0xC0, 0x00,          // 5 CLS
                          0x7C, 0x12, 0x0A, 0x00, 0x91, 0x20, 0x12, 0x00,    // 10 PRINT 1
                          0x82, 0x12, 0x14, 0x00, 0x81, 0x00,                // 20 END
                          0x00, 0x00, 0x1A};
  EXPECT_EQ(Hex(program.bytes), Hex(expected));
  EXPECT_EQ(JudgeContent(program.bytes), ContentKind::kTokenized);
  EXPECT_EQ(DecodeProgram(program.bytes).text, "5 CLS\r\n10 PRINT 1\r\n20 END\r\n");
}

TEST(ProgramTokenizer, ALineGwBasicRefusesIsNamedByItsPlaceInTheText) {
  const struct {
    std::vector<std::string> lines;
    TokenizeError error;
    std::size_t line;
  } cases[] = {
      {{"10 CLS", std::string(256, '1')}, TokenizeError::kLineTooLong, 2},
      {{"10 CLS", "", "PRINT"}, TokenizeError::kNoLineNumber, 3},
      {{"65530 END"}, TokenizeError::kLineRefused, 1},
      {{"10 A=&H10000"}, TokenizeError::kLineRefused, 1},
  };
  for (const auto& c : cases) {
    const TokenizedProgram program = TokenizeProgram(c.lines);
    EXPECT_EQ(program.error, c.error) << c.lines.back();
    EXPECT_EQ(program.failedLine, c.line) << c.lines.back();
    EXPECT_FALSE(TokenizeErrorText(program).empty());
    EXPECT_TRUE(program.bytes.empty());
  }
}

TEST(ProgramTokenizer, AProgramPastGwBasicsSegmentIsRefused) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 400; ++n) lines.push_back(std::to_string(n) + " REM " + std::string(150, 'x'));
  const TokenizedProgram program = TokenizeProgram(lines);
  EXPECT_EQ(program.error, TokenizeError::kProgramTooLarge);
  lines.resize(200);
  EXPECT_EQ(TokenizeProgram(lines).error, TokenizeError::kNone);
}

}  // namespace
}  // namespace klv
