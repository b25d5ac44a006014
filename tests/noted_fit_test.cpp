// A line too long for GW-BASIC's LOAD is fitted from the "!" its one decoding noted; the text
// must be the one that decoding the record a second time without them gives (FitForLoader).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/loader_lines.h"
#include "convert/record_decoder.h"
#include "convert/tokenizer.h"

namespace klv {
namespace {

constexpr std::uint8_t kSingleToken = 0x1D;

// The text of line 10 from its tokens, decoded twice: once as written, then fitted by a second
// decoding (FitForLoader), as the conversion did before the notes.
std::string DecodedTwice(const std::vector<std::uint8_t>& tokens) {
  MemorySource source(tokens, 0);
  std::string line = "10 ";
  EXPECT_TRUE(DecodeLine(source, line));
  std::string fitted;
  if (FitForLoader(tokens, std::string_view(line).substr(0, line.size() - 2), 3, fitted)) return fitted + "\r\n";
  return line;
}

std::vector<std::uint8_t> ProgramOf(const std::vector<std::uint8_t>& tokens) {
  std::vector<std::uint8_t> file = {kTokenizedMark, 0x01, 0x01, 10, 0};
  file.insert(file.end(), tokens.begin(), tokens.end());
  file.insert(file.end(), {0x00, 0x00});
  return file;
}

// The same line through both ways the records are decoded: appended to a whole text, and each
// one in place of the one before.
void ExpectFittedOnce(const std::vector<std::uint8_t>& tokens, const std::string& what) {
  const std::string twice = DecodedTwice(tokens);
  const std::vector<std::uint8_t> file = ProgramOf(tokens);
  EXPECT_EQ(DecodeProgram(file).text, twice) << what;
  std::string line = "before";
  std::string once;
  const RecordsResult result = DecodeRecords(MemorySource(std::span(file).subspan(1), 1), line, DecodeOptions{},
                                             [&once](std::string_view text, std::size_t numberLength) {
                                               EXPECT_EQ(numberLength, 2u);
                                               once += text;
                                               return true;
                                             });
  EXPECT_EQ(result.end, RecordsEnd::kEndOfProgram) << what;
  EXPECT_EQ(once, twice) << what;
}

std::vector<std::uint8_t> TokensOf(const std::string& text) {
  const TokenizedLine record = TokenizeLine(text);
  EXPECT_TRUE(record.complete) << text << ": " << record.error;
  std::vector<std::uint8_t> tokens = record.tokens;
  EXPECT_FALSE(tokens.empty());
  tokens.pop_back();  // its 0x00, put back by the callers
  return tokens;
}

std::vector<std::uint8_t> Closed(std::vector<std::uint8_t> tokens) {
  tokens.push_back(0x00);
  return tokens;
}

// head, then a comment of filler to make the line size characters long.
std::string LineOf(const std::string& head, std::size_t size) {
  std::string line = head + " :REM ";
  if (line.size() < size) line.append(size - line.size(), 'x');
  return line;
}

// Lines of GW-BASIC's own records: fitted or written whole, with strings, comments, DATA, ELSE
// and the apostrophe after the constants, and lines that no fitting makes short enough.
TEST(NotedFit, TheTextIsTheOneOfASecondDecoding) {
  const std::string heads[] = {
      "10 X=.2!+.5!*Y",
      "10 X=1000!+12345678!+40000!",
      "10 X=30.5!+.25!",
      "10 A1.5!=B.5!+\"2.5!\"",
      "10 X=.5!:PRINT \"1.5! 2.5!\":Y=.25!",
      "10 X=.5! :DATA 2.5!:Y=30.5!",
      "10 X=.5!+.25! ' 1.5! 2.5!",
      "10 X=.5!E",
      "10 X=.5!A:Y=.5!:IF X>.5!ELSE 20",
      "10 IF X THEN Y=.5! ELSE Y=.25!:Z=.125!",
      "10 IF X THEN Y=.5!:ELSE Y=.25!",
      "10 X=-.5!*-.25!+.0123456!-999999.9!",
      "10 GOSUB 40000!:X=.5!",
  };
  for (const std::string& head : heads) {
    for (const std::size_t size : {255, 256, 257, 258, 260, 300}) {
      const std::string line = LineOf(head, size);
      ExpectFittedOnce(Closed(TokensOf(line)), line);
    }
  }
}

// Lines made long by their constants alone: the fitting reaches far into the line, or cannot.
TEST(NotedFit, LinesOfConstants) {
  const std::string items[] = {".5!", "12.75!", ".0123456!", "1.2345678!", "40000!", "1000!", "-.25!", "1.234567!", ".1234567!"};
  for (std::size_t count = 30; count <= 60; count += 3) {
    for (std::size_t first = 0; first < std::size(items); ++first) {
      std::string line = "10 PRINT ";
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) line += i % 4 == 0 ? ";" : ",";
        line += items[(first + i * i) % std::size(items)];
      }
      ExpectFittedOnce(Closed(TokensOf(line)), line);
      ExpectFittedOnce(Closed(TokensOf(line + "'" + line.substr(9))), line + "'...");
    }
  }
}

// Records no tokenizer writes: a digit token right before a single, whose "!" a reader of the
// text cannot tell from the digit's (a second decoding decides there), and more singles than
// the notes keep.
TEST(NotedFit, OddRecords) {
  const std::vector<std::uint8_t> constant = TokensOf("10 X=.0123456!");
  const auto single = std::find(constant.begin(), constant.end(), kSingleToken);
  ASSERT_NE(single, constant.end());
  const std::vector<std::uint8_t> operand(single, single + 5);
  for (const std::uint8_t digit : {std::uint8_t{0x11}, std::uint8_t{0x12}, std::uint8_t{0x1A}}) {
    for (const std::size_t size : {256, 257, 262}) {
      std::vector<std::uint8_t> tokens = TokensOf("10 X=");
      tokens.push_back(digit);
      tokens.insert(tokens.end(), operand.begin(), operand.end());
      const std::vector<std::uint8_t> rest = TokensOf(LineOf("10 +.5!+.25!+.125!", size - 10));
      tokens.insert(tokens.end(), rest.begin(), rest.end());
      ExpectFittedOnce(Closed(tokens), "a digit before a single");
    }
  }
  for (const std::size_t count : {100, 128, 129, 200}) {
    std::vector<std::uint8_t> tokens = {kPrintToken};
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) tokens.push_back(i % 2 == 0 ? ',' : '+');
      tokens.insert(tokens.end(), operand.begin(), operand.end());
    }
    ExpectFittedOnce(Closed(tokens), std::to_string(count) + " singles");
  }
}

// The fitting itself: the first "!" that change nothing go, from the left, and only as many as
// the line is too long.
TEST(NotedFit, FitsInPlace) {
  const std::string line = LineOf("10 X=.2!+.5!*Y+.25!", 257);
  std::vector<std::uint8_t> file = ProgramOf(Closed(TokensOf(line)));
  const std::string text = DecodeProgram(file).text;
  ASSERT_EQ(text.size(), 257u - 2 + 2);
  EXPECT_EQ(text.substr(0, 19), "10 X=.2+.5*Y+.25! :");
}

}  // namespace
}  // namespace klv
