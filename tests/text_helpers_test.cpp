// The text helpers: number to text, blanks, right and middle parts,
// trimming and the blank test, with their edge cases.
#include <gtest/gtest.h>

#include <string>

#include "ui/text_helpers.h"

namespace klv {
namespace {

TEST(TextHelpersTest, IntToTextPadsOnTheLeftAndNeverCuts) {
  struct Case {
    std::int16_t value;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {7, 3, "  7"},     {-5, 3, " -5"},     {1234, 3, "1234"},  {0, 1, "0"},        {0, 0, "0"},
      {132, 3, "132"},   {8, 2, " 8"},       {-32768, 2, "-32768"}, {32767, 7, "  32767"},
      {15, -4, "15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToText(c.value, c.width), c.expected) << c.value << " width " << c.width;
  }
  // The result is a text of 255: what does not fit is cut at the end.
  EXPECT_EQ(IntToText(5, 300), std::string(255, ' '));
}

TEST(TextHelpersTest, Blanks) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(1), " ");
  EXPECT_EQ(Blanks(29), std::string(29, ' '));
  EXPECT_EQ(Blanks(255), std::string(255, ' '));
}

TEST(TextHelpersTest, RightPart) {
  struct Case {
    std::string text;
    std::uint8_t n;
    std::string expected;
  };
  const Case cases[] = {
      {"ABC", 1, "C"}, {"ABC", 2, "BC"}, {"ABC", 3, "ABC"}, {"ABC", 9, "ABC"},
      {"ABC", 0, ""},  {"", 4, ""},      {"C:\\PROGS\\", 6, "PROGS\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(RightPart(c.text, c.n), c.expected) << c.text << " " << int{c.n};
  // Only the first 255 characters take part.
  const std::string long300 = std::string(255, 'a') + std::string(45, 'b');
  EXPECT_EQ(RightPart(long300, 3), "aaa");
}

TEST(TextHelpersTest, TextLengthCountsAtMost255) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("ABCDE"), 5);
  EXPECT_EQ(TextLength(std::string(255, 'x')), 255);
  EXPECT_EQ(TextLength(std::string(400, 'x')), 255);
}

TEST(TextHelpersTest, MidText) {
  struct Case {
    std::string text;
    std::uint8_t start, count;
    std::string expected;
  };
  const Case cases[] = {
      {"ABCDE", 2, 3, "BCD"}, {"ABCDE", 1, 5, "ABCDE"}, {"ABCDE", 5, 1, "E"}, {"ABCDE", 2, 0, ""},
      {"ABCDE", 1, 0, ""},    {"", 1, 0, ""},          {"ABCDE", 4, 9, "DE"}, {"ABCDE", 7, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MidText(c.text, c.start, c.count), c.expected) << c.text << " " << int{c.start} << " "
                                                             << int{c.count};
  }
}

TEST(TextHelpersTest, TrimLeadingRemovesOnlyLeadingBlanks) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"  7", "7"}, {" -5", "-5"}, {"  a b  ", "a b  "}, {"abc", "abc"}, {"x ", "x "},
      {"   ", ""},  {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimLeading(c.text), c.expected) << "[" << c.text << "]";
}

TEST(TextHelpersTest, IsAllBlank) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"", true}, {"   ", true}, {" x ", false}, {"x", false}, {"  \t", false}, {std::string(1, '\0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAllBlank(c.text), c.expected) << "[" << c.text << "]";
  // A blank text of more than 255 characters with something behind: only the
  // first 255 are looked at.
  EXPECT_TRUE(IsAllBlank(std::string(255, ' ') + "x"));
}

}  // namespace
}  // namespace klv
