#include "convert/loader_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/line_decoder.h"
#include "convert/tokenizer.h"

namespace klv {
namespace {

// A line of exactly size characters: head, then filler in a comment.
std::string LineOf(const std::string& head, std::size_t size) {
  std::string line = head + " :REM ";
  line.append(size - line.size(), 'x');
  return line;
}

// The line's record as GW-BASIC stores it, decoded again: the text key C writes.
struct Decoded {
  std::vector<std::uint8_t> tokens;
  std::string text;  // without CR LF
};
Decoded DecodedAgain(const std::string& line) {
  const TokenizedLine record = TokenizeLine(line);
  EXPECT_TRUE(record.complete) << line << ": " << record.error;
  MemorySource source(record.tokens, 0);
  std::string text = std::to_string(record.number) + " ";
  EXPECT_TRUE(DecodeLine(source, text));
  text.resize(text.size() - 2);
  return {record.tokens, text};
}

// A line over 255 characters loses, from the left, the "!" that change nothing, and only as many
// as it takes (none where they cannot make it fit); those that make the constant a single, any in a string, a comment or DATA, and
// any "!" the record holds as a character (digits after a name and blanks, a line number) stay.
TEST(LoaderLines, RedundantSuffixesGoUntilTheLineFits) {
  struct Case {
    std::string head;
    std::size_t size;
    std::string fittedHead;  // empty: not fitted
  };
  const Case cases[] = {
      {"10 X=.2!+.5!*Y", 256, "10 X=.2+.5!*Y"},
      {"10 X=.2!+.5!*Y", 257, "10 X=.2+.5*Y"},
      {"10 X=.2!+.5!*Y", 255, ""},
      // 1000 alone is an integer, 12345678 a double; 40000 is a single either way.
      {"10 X=1000!+12345678!+40000!", 256, "10 X=1000!+12345678!+40000"},
      // Too few to make it fit: written whole.
      {"10 X=1000!+12345678!+40000!", 257, ""},
      {"10 X=30.5!+.25!", 257, "10 X=30.5+.25"},
      // Not constants: names, a string, DATA, digits after a name and blanks, a line number.
      {"10 A1.5!=B.5!+\"2.5!\"", 257, ""},
      {"10 DATA 1.5!,2.5!", 257, ""},
      {"10 X=.5! :DATA 2.5!:Y=30.5!", 257, "10 X=.5 :DATA 2.5!:Y=30.5"},
      {"10 AA   333333!:X=.5!", 256, "10 AA   333333!:X=.5"},
      {"10 GOSUB 40000!:X=.5!", 256, "10 GOSUB 40000!:X=.5"},
      // What follows would join the digits: an exponent, a name, a colon that may be ELSE's.
      {"10 X=.5!E", 257, ""},
      {"10 X=.5!A:Y=.5!:IF X>.5!ELSE 20", 257, ""},
  };
  for (const Case& c : cases) {
    const std::string line = LineOf(c.head, c.size);
    const Decoded record = DecodedAgain(line);
    ASSERT_EQ(record.text, line);
    std::string fitted = "untouched";
    const bool changed = FitForLoader(record.tokens, line, 3, fitted);
    EXPECT_EQ(changed, !c.fittedHead.empty()) << c.head;
    if (!changed) {
      EXPECT_EQ(fitted, "untouched") << c.head;
      continue;
    }
    EXPECT_EQ(fitted.substr(0, c.fittedHead.size()), c.fittedHead) << c.head;
    EXPECT_EQ(fitted.substr(c.fittedHead.size()), line.substr(c.head.size())) << c.head;
  }
}

TEST(LoaderLines, TheReportNamesTheLength) {
  EXPECT_EQ(LongLineText(259), "is 259 characters; GW-BASIC loads at most 255");
}

}  // namespace
}  // namespace klv
