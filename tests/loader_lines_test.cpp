#include "convert/loader_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace klv {
namespace {

// A line of exactly size characters: head, then filler in a comment.
std::string LineOf(const std::string& head, std::size_t size) {
  std::string line = head + ":REM ";
  line.append(size - line.size(), 'x');
  return line;
}

// A line over 255 characters loses, from the left, the "!" that change nothing, and only as many
// as it takes; those that make the constant a single, and any in a string, a comment or DATA,
// stay.
TEST(LoaderLines, RedundantSuffixesGoUntilTheLineFits) {
  struct Case {
    std::string head;
    std::size_t size;
    std::string fittedHead;  // empty: not fitted
  };
  const Case cases[] = {
      {"10 X=.2!+1.5!*Y", 256, "10 X=.2+1.5!*Y"},
      {"10 X=.2!+1.5!*Y", 257, "10 X=.2+1.5*Y"},
      {"10 X=.2!+1.5!*Y", 255, ""},
      // 1000 alone is an integer, 12345678 a double; 40000 is a single either way.
      {"10 X=1000!+12345678!+40000!", 260, "10 X=1000!+12345678!+40000"},
      {"10 X=1.234567!+.0001234!", 257, "10 X=1.234567+.0001234"},
      // Not constants: names, a string, DATA; a letter after the suffix would join the digits.
      {"10 A1.5!=B.5!+\"2.5!\"", 257, ""},
      {"10 DATA 1.5!,2.5!", 257, ""},
      {"10 IF X>1.5!ELSE 20", 257, ""},
      {"10 X=1.5!:DATA 2.5!:Y=3.5!", 258, "10 X=1.5:DATA 2.5!:Y=3.5"},
  };
  for (const Case& c : cases) {
    const std::string line = LineOf(c.head, c.size);
    std::string fitted = "untouched";
    const bool changed = FitForLoader(line, fitted);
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
