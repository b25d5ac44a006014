#include "convert/line_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/loader_breaks.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::Hex;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A byte source that holds the decoder to its contract: one byte back at most, and only after a
// read; and that counts how often each byte was read.
class StrictSource {
 public:
  explicit StrictSource(Bytes bytes) : bytes_(std::move(bytes)), reads_(bytes_.size(), 0) {}
  bool Read(std::uint8_t& b) {
    steppedBack_ = false;
    if (next_ == bytes_.size()) return false;
    ++reads_[next_];
    b = bytes_[next_++];
    return true;
  }
  void StepBack() {
    EXPECT_FALSE(steppedBack_) << "two steps back in a row";
    EXPECT_GT(next_, 0u) << "step back before the first byte";
    steppedBack_ = true;
    if (next_ > 0) --next_;
  }
  std::uint64_t Position() const { return next_; }
  bool AtEnd() const { return next_ == bytes_.size(); }
  int MostReads() const {
    int most = 0;
    for (const int r : reads_) most = std::max(most, r);
    return most;
  }

 private:
  Bytes bytes_;
  std::vector<int> reads_;
  std::size_t next_ = 0;
  bool steppedBack_ = false;
};

// Decodes tokens (0x00 appended) and returns the text without its CR LF; checks that the line
// ends at that 0x00 and with CR LF.
std::string LineOf(Bytes tokens) {
  tokens.push_back(0x00);
  StrictSource source(tokens);
  std::string text;
  EXPECT_TRUE(DecodeLine(source, text)) << Hex(tokens);
  EXPECT_TRUE(source.AtEnd()) << "the line ended early: " << Hex(tokens);
  EXPECT_LE(source.MostReads(), 2) << Hex(tokens);
  // A memory source takes the bulk paths (runs of tokens, strings and comments copied at once);
  // they must give the same text, also with the line at the very end of the bytes.
  MemorySource memory(tokens);
  std::string bulk;
  EXPECT_TRUE(DecodeLine(memory, bulk)) << Hex(tokens);
  EXPECT_EQ(bulk, text) << Hex(tokens);
  EXPECT_TRUE(memory.AtEnd()) << Hex(tokens);
  Bytes padded = tokens;
  padded.insert(padded.end(), 40, 0x22);
  MemorySource paddedMemory(padded);
  std::string paddedText;
  EXPECT_TRUE(DecodeLine(paddedMemory, paddedText)) << Hex(tokens);
  EXPECT_EQ(paddedText, text) << Hex(tokens);
  EXPECT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << Hex(tokens);
  return text.substr(0, text.size() - 2);
}

struct LineCase {
  Bytes tokens;
  std::string text;
};

void ExpectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) EXPECT_EQ(LineOf(c.tokens), c.text) << Hex(c.tokens);
}

TEST(LineDecoder, TokensOutsideStrings) {
  ExpectLines({
      {{0x91, 0x20, 0x58, 0x3B, 0x59}, "PRINT X;Y"},
      {{}, ""},
      {{0x41, 0x3A, 0x91, 0x20, 0x42}, "A:PRINT B"},
      {{0x8B, 0x20, 0x41, 0x20, 0xCD, 0x20, 0x12, 0x20, 0x3A, 0xA1, 0x20, 0x13}, "IF A THEN 1 ELSE 2"},
      {{0xA1}, "ELSE"},  // without a colon
      {{0xB1, 0xE9, 0x20, 0x41}, "WHILE A"},
      {{0x41, 0x3A}, "A:"},
      {{0x41, 0x3A, 0x3A, 0x42}, "A::B"},
      {{0x0D, 0x41, 0x10, 0x1B, 0x1E}, "A"},
      {{0x01, 0x09, 0x0A, 0x7F, 0x80}, "\x01\x09\x0A\x7F\x80"},
      {{0x41, 0xE7, 0x0C, 0x00, 0x01, 0x3A, 0x42, 0xE7, 0x12}, "A=&H0100:B=1"},
      {{0x9A, 0xF5, 0xFC}, "TOK154CVI FIELD"},
      {{0xD9, 0x20, 0x41}, "REM A"},
      {{0xFD, 0x87}, "FILES"},
      {{0xFF, 0xA5, 0x28, 0x31, 0x29}, "LOF(1)"},
  });
}

// Inside strings, comments and DATA the bytes are the program's characters, not tokens.
// Programs stored without a blank between a keyword and its neighbour would read back as names
// (PRINTCT, GOTO100, BAND): one blank goes between them, outside strings, comments and DATA.
TEST(LineDecoder, BlanksWhereAKeywordWouldRunIntoANameOrNumber) {
  ExpectLines({
      {{0x91, 0x43, 0x54}, "PRINT CT"},
      {{0x91, 0xCE, 0x12, 0x29}, "PRINT TAB(1)"},
      {{0x89, 0x0E, 0x64, 0x00}, "GOTO 100"},
      {{0x42, 0xEE, 0x43}, "B AND C"},
      {{0x82, 0x49, 0xE7, 0x12, 0xCC, 0x0F, 0x0A}, "FOR I=1 TO 10"},
      {{0x0C, 0x1F, 0x00, 0xEE, 0x41}, "&H001F AND A"},
      {{0x1D, 0x00, 0x00, 0x40, 0x81, 0xEE, 0x41}, "1.50000005!AND A"},
      {{0x1D, 0x00, 0x24, 0x74, 0x94, 0xEE, 0x41}, "1E+06 AND A"},
      {{0x8F, 0x48, 0x49}, "REM HI"},
      {{0x8F, 0x2D, 0x2D}, "REM--"},
      {{0x84, 0x31, 0x2C, 0x32}, "DATA 1,2"},
      {{0x84, 0x22, 0x41, 0x22}, "DATA\"A\""},
      {{0x41, 0x3A, 0xA1, 0x91}, "A ELSE PRINT"},
      {{0x2E, 0xCC}, ". TO"},
      {{0x91, 0x2E, 0x35}, "PRINT .5"},
      // No blank after FN and USR, nor where a keyword ends or begins with another character.
      {{0xD1, 0x41, 0x28, 0x12, 0x29}, "FNA(1)"},
      {{0xD0, 0x11, 0x28, 0x58, 0x29}, "USR0(X)"},
      {{0xDE, 0x41}, "INKEY$A"},
      {{0x41, 0xE7, 0x42}, "A=B"},
      {{0xFF, 0x83, 0x0D, 0x41}, "MID$A"},
      {{0x91, 0x0D, 0x41}, "PRINT A"},  // a byte that writes nothing does not part them
      {{0x91, 0x20, 0x41}, "PRINT A"},  // a stored blank is kept, and no second one added
      {{0x91, 0x22, 0x41, 0x22, 0x41}, "PRINT\"A\"A"},
      {{0xD1, 0xEE}, "FNAND"},
  });
}

TEST(LineDecoder, StringsCommentsAndDataKeepTheirBytes) {
  ExpectLines({
      // A keyword byte in quotes would have been "FOR".
      {{0x22, 0x82, 0x22}, "\"\x82\""},
      {{0x91, 0x20, 0x22, 0xC9, 0xCD, 0xBB, 0x20, 0x63, 0x61, 0x66, 0x82, 0x22},
       Text({0x50, 0x52, 0x49, 0x4E, 0x54, 0x20, 0x22, 0xC9, 0xCD, 0xBB, 0x20, 0x63, 0x61, 0x66, 0x82, 0x22})},
      // Constant token bytes and a colon inside quotes are characters too.
      {{0x22, 0x0B, 0x1C, 0x1D, 0x0D, 0x3A, 0xA1, 0x22}, "\"\x0B\x1C\x1D\x0D:\xA1\""},
      // After the closing quote, tokens again.
      {{0x22, 0x41, 0x22, 0x3A, 0x91}, "\"A\":PRINT"},
      // A string left open runs to the end of the line.
      {{0x91, 0x22, 0x8F, 0x41}, "PRINT\"\x8F" "A"},
      {{0x8F, 0x20, 0x82, 0x3A, 0x91, 0x22}, "REM \x82:\x91\""},
      {{0x3A, 0x8F, 0xD9, 0x82, 0x3A, 0xA1}, "'\x82:\xA1"},
      {{0x91, 0x3A, 0x8F, 0xD9, 0x20, 0x48, 0x49}, "PRINT' HI"},
      // DATA: a colon outside quotes ends the statement and is read by the colon rule.
      {{0x84, 0x20, 0x22, 0x41, 0x3A, 0x42, 0x22, 0x2C, 0x43, 0x3A, 0x91, 0x20, 0x58},
       "DATA \"A:B\",C:PRINT X"},
      {{0x84, 0x20, 0x82, 0x2C, 0x0B, 0x2C, 0x1C}, "DATA \x82,\x0B,\x1C"},
      {{0x84, 0x41, 0x3A, 0xA1, 0x20, 0x82}, "DATA AELSE FOR"},
      {{0x84, 0x41, 0x3A, 0x8F, 0xD9, 0x82}, "DATA A'\x82"},
      {{0x84, 0x41, 0x3A, 0x84, 0x82}, "DATA A:DATA\x82"},
      // Long enough for the word-at-a-time scan, the quotation mark at each place of a word.
      {{0x22, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x22, 0x91},
       "\"ABCDEFGHIJK\"PRINT"},
      {{0x22, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x22, 0x91}, "\"ABCDEFG\"PRINT"},
      {{0x22, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x22, 0x91}, "\"ABCDEFGH\"PRINT"},
      {{0x22, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0,
        0xB1, 0xB2, 0x22, 0x82},
       "\"\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\"FOR"},
      {{0x8F, 0x20, 0x41, 0x22, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,
        0x4F, 0x50, 0x82},
       "REM A\"BCDEFGHIJKLMNOP\x82"},
  });
}

TEST(LineDecoder, ColonWithRemIsAnApostropheOnlyBeforeItsMark) {
  ExpectLines({
      {{0x3A, 0x8F, 0xD9, 0x20, 0x48, 0x49}, "' HI"},
      {{0x3A, 0x8F, 0x20, 0x48, 0x49}, ":REM HI"},  // not "'HI"
      {{0x3A, 0x8F, 0x48, 0x49}, ":REM HI"},         // not "'I"
      {{0x41, 0x3A, 0x8F}, "A:REM"},                // the 0x00 after the REM still ends the line
      {{0x3A, 0x8F, 0x3A, 0xA1}, ":REM:\xA1"},      // and the rest is comment
  });
  // A line whose REM is followed by its 0x00 must not swallow the next record.
  const Bytes program = {0x3A, 0x8F, 0x00, 0x01, 0x02, 0x14, 0x00, 0x41, 0x00, 0x00, 0x00};
  StrictSource source(program);
  std::string text;
  ASSERT_TRUE(DecodeLine(source, text));
  EXPECT_EQ(text, ":REM\r\n");
  EXPECT_EQ(source.Position(), 3u);
}

TEST(LineDecoder, WhileWithAnotherFollowerKeepsTheFollower) {
  ExpectLines({
      {{0xB1, 0x20, 0x41}, "WHILE A"},
      {{0xB1, 0x41, 0xE7, 0x11}, "WHILE A=0"},
      {{0xB1, 0x91}, "WHILE PRINT"},
      {{0xB1}, "WHILE"},  // the follower 0x00 ends the line
  });
}

TEST(LineDecoder, PrefixedKeywords) {
  ExpectLines({
      {{0xFE, 0x9F, 0x20, 0x31}, "PALETTE 1"},
      {{0xFE, 0xA7, 0x20, 0x23, 0x31}, "LOCK #1"},
      {{0xFD, 0x8B}, "EXTERR"},
      // A second byte of 0x80 or below is read again as a token.
      {{0xFF, 0x41}, "A"},
      {{0xFD, 0x80, 0x42}, "\x80" "B"},
      {{0xFE, 0x91}, "CIRCLE"},
      {{0xFE, 0x12}, "1"},
      {{0xFE, 0x3A, 0xA1}, "ELSE"},
      {{0xFE}, ""},  // the 0x00 read again ends the line
      // An entry past the table writes nothing; the byte after it is a token again.
      {{0xFF, 0xA6, 0x41}, "A"},
      {{0xFF, 0xFF, 0x41}, "A"},
  });
}

TEST(LineDecoder, LongLinesAreNeverCut) {
  Bytes tokens;
  std::string expected;
  for (int i = 0; i < 60; ++i) {
    tokens.insert(tokens.end(), {0x91, 0x20, 0xB9, 0x3A});  // PRINT RANDOMIZE:
    expected += "PRINT RANDOMIZE:";
  }
  ASSERT_GT(expected.size(), 900u);
  EXPECT_EQ(LineOf(tokens), expected);
}

TEST(LineDecoder, ReadLineLink) {
  struct Case {
    Bytes bytes;
    LinkResult result;
  };
  const Case cases[] = {
      {{}, LinkResult::kEndOfSource},   {{0x00}, LinkResult::kDamaged},
      {{0x00, 0x00}, LinkResult::kEndOfProgram}, {{0x01, 0x00}, LinkResult::kLine},
      {{0x00, 0x01}, LinkResult::kLine}, {{0xFF, 0xFF, 0x0A}, LinkResult::kLine},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes);
    EXPECT_EQ(ReadLineLink(source), c.result) << Hex(c.bytes);
  }
}

TEST(LineDecoder, ClassifySource) {
  EXPECT_EQ(ClassifySource(0xFF), SourceKind::kTokenized);
  EXPECT_EQ(ClassifySource(0xFE), SourceKind::kProtected);
  for (const std::uint8_t b : {0x00, 0x31, 0x0D, 0xFD, 0x1A}) EXPECT_EQ(ClassifySource(b), SourceKind::kPlainText) << int(b);
}

// Header and tokens of one record with every kind of operand.
const Bytes kRecord = {0x34, 0x12, 0x0A, 0x00, 0x91, 0x20, 0x0B, 0x08, 0x00, 0x0C, 0x34, 0x12, 0x0E, 0x0A,
                       0x00, 0x0F, 0xFF, 0x1C, 0x00, 0x01, 0x1D, 0x00, 0x00, 0x40, 0x81, 0x1F, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x40, 0x81, 0xFE, 0x9F, 0x3A, 0x8F, 0xD9, 0x41, 0xFE, 0x9F, 0x00};
const std::string kRecordText = "10 PRINT &O10&H1234102552561.50000005!1.5#PALETTE'A\xFE\x9F\r\n";

Bytes Program(std::initializer_list<Bytes> parts) {
  Bytes bytes = {0xFF};
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

TEST(LineDecoder, DecodeProgram) {
  struct Case {
    std::string name;
    Bytes file;
    DecodedProgram::Status status;
    std::string text;
    std::uint64_t lines;
  };
  const Bytes record = kRecord;
  const Case cases[] = {
      {"no lines", Program({{0x00, 0x00}}), DecodedProgram::kComplete, "", 0},
      {"the mark alone", Program({}), DecodedProgram::kComplete, "", 0},
      {"one line", Program({record, {0x00, 0x00}}), DecodedProgram::kComplete, kRecordText, 1},
      {"padding after the end link", Program({record, {0x00, 0x00, 0x1A, 0x91, 0x00, 0x33, 0xFF}}),
       DecodedProgram::kComplete, kRecordText, 1},
      {"no end link", Program({record, record}), DecodedProgram::kComplete, kRecordText + kRecordText, 2},
      {"number 65535", Program({{0x01, 0x01, 0xFF, 0xFF, 0x58, 0x00}}), DecodedProgram::kComplete, "65535 X\r\n", 1},
      {"empty line", Program({{0x01, 0x01, 0x14, 0x00, 0x00}}), DecodedProgram::kComplete, "20 \r\n", 1},
  };
  for (const Case& c : cases) {
    const DecodedProgram program = DecodeProgram(c.file);
    EXPECT_EQ(program.status, c.status) << c.name;
    EXPECT_EQ(program.text, c.text) << c.name;
    EXPECT_EQ(program.lineCount, c.lines) << c.name;
  }
}

// Cut anywhere inside a record, the program is damaged at that record's first byte, and the
// lines before it are kept.
TEST(LineDecoder, AProgramEndingInsideARecordIsDamaged) {
  for (std::size_t cut = 1; cut < kRecord.size(); ++cut) {
    const Bytes partial(kRecord.begin(), kRecord.begin() + static_cast<std::ptrdiff_t>(cut));
    const DecodedProgram program = DecodeProgram(Program({kRecord, partial}));
    EXPECT_EQ(program.status, DecodedProgram::kDamaged) << "cut " << cut;
    EXPECT_EQ(program.damagedOffset, 1 + kRecord.size()) << "cut " << cut;
    EXPECT_EQ(program.text, kRecordText) << "cut " << cut;
    EXPECT_EQ(program.lineCount, 1u);

    // Driven record by record over a strict source, the step that meets the end says so.
    StrictSource source(partial);
    std::string number;
    std::string line;
    const LinkResult link = ReadLineLink(source);
    const bool complete = link == LinkResult::kLine && ReadWordNumber(source, number) && DecodeLine(source, line);
    EXPECT_FALSE(complete) << "cut " << cut;
    EXPECT_TRUE(source.AtEnd()) << "cut " << cut;
  }
}

TEST(LineDecoder, ShortNumbersOption) {
  const Bytes tokens = {0x1D, 0xC3, 0xF5, 0x48, 0x82, 0x00};
  MemorySource exact(tokens);
  MemorySource listed(tokens);
  std::string a;
  std::string b;
  ASSERT_TRUE(DecodeLine(exact, a));
  ASSERT_TRUE(DecodeLine(listed, b, DecodeOptions{.numbers = NumberStyle::kList}));
  EXPECT_EQ(a, "3.14000015!\r\n");
  EXPECT_EQ(b, "3.14!\r\n");
}

TEST(LineDecoder, MemorySourcePositionsAreFileOffsets) {
  const Bytes bytes = {0x01, 0x02, 0x03};
  MemorySource source(bytes, 100);
  std::uint8_t b = 0;
  EXPECT_EQ(source.Position(), 100u);
  ASSERT_TRUE(source.Read(b));
  EXPECT_EQ(b, 0x01);
  source.StepBack();
  source.StepBack();  // never before the start
  EXPECT_EQ(source.Position(), 100u);
  ASSERT_TRUE(source.Read(b) && source.Read(b) && source.Read(b));
  EXPECT_EQ(b, 0x03);
  EXPECT_TRUE(source.AtEnd());
  EXPECT_FALSE(source.Read(b));
  EXPECT_EQ(source.Position(), 103u);
}

// The word-at-a-time search for the bytes a loader cuts a line at finds the first one at every
// place in lines of every length, among other control bytes and bytes above 127.
TEST(LoaderBreaks, TheFirstBreakAtEveryPlace) {
  const std::string fillers[] = {std::string(40, 'A'), std::string(40, '\x1B'), std::string(40, '\x09'),
                                 std::string(40, '\xDA'), "\x01\x1B\x19\x0B\x0C\x1C\xFF\x80\x7F\x20\x0E\x1B"};
  for (const std::string& filler : fillers) {
    for (std::size_t length = 0; length <= 24; ++length) {
      std::string line;
      while (line.size() < length) line += filler[line.size() % filler.size()];
      EXPECT_EQ(LoaderBreakIn(line), std::nullopt) << length;
      for (std::size_t at = 0; at < length; ++at) {
        for (const char b : {'\r', '\n', '\x1A'}) {
          std::string broken = line;
          broken[at] = b;
          if (at + 1 < length) broken[length - 1] = b == '\r' ? '\n' : '\r';  // a later one is not the first
          EXPECT_EQ(LoaderBreakIn(broken), static_cast<std::uint8_t>(b)) << length << " " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace klv
