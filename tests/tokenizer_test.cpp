// The tokenizer that reads a converted line back as GW-BASIC would, and the verification built on
// it: known texts give known bytes, and the corpus programs' texts give their records back.

#include "convert/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/protection.h"
#include "convert/record_decoder.h"
#include "convert/verify.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::Bytes;
using test::Hex;

struct TokenCase {
  std::string text;
  Bytes tokens;  // without the closing 0x00
};

Bytes TokensOf(const std::string& text) {
  const TokenizedLine line = TokenizeLine(text);
  EXPECT_TRUE(line.complete) << text << ": " << line.error;
  Bytes tokens = line.tokens;
  EXPECT_FALSE(tokens.empty()) << text;
  if (!tokens.empty()) {
    EXPECT_EQ(tokens.back(), 0x00) << text;
    tokens.pop_back();
  }
  return tokens;
}

void ExpectTokens(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) EXPECT_EQ(Hex(TokensOf("10 " + c.text)), Hex(c.tokens)) << c.text;
}

TEST(Tokenizer, KeywordsAreWholeWords) {
  ExpectTokens({
      {"PRINT X;Y", {0x91, 0x20, 0x58, 0x3B, 0x59}},
      {"print x", {0x91, 0x20, 0x58}},
      {"PRINTCT", {0x50, 0x52, 0x49, 0x4E, 0x54, 0x43, 0x54}},  // a name, as GW-BASIC reads it
      {"PRINT CT", {0x91, 0x20, 0x43, 0x54}},
      {"TOTAL=1", {0x54, 0x4F, 0x54, 0x41, 0x4C, 0xE7, 0x12}},
      {"A$=INKEY$", {0x41, 0x24, 0xE7, 0xDE}},
      {"X=MID$(A$,2)", {0x58, 0xE7, 0xFF, 0x83, 0x28, 0x41, 0x24, 0x2C, 0x13, 0x29}},
      {"PRINT TAB(5)", {0x91, 0x20, 0xCE, 0x16, 0x29}},
      {"DEF FNA(X)=X", {0x97, 0x20, 0xD1, 0x41, 0x28, 0x58, 0x29, 0xE7, 0x58}},
      {"X=USR0(1)", {0x58, 0xE7, 0xD0, 0x11, 0x28, 0x12, 0x29}},
      {"GO TO 10", {0x89, 0x20, 0x0E, 0x0A, 0x00}},
      {"GO SUB 10", {0x8D, 0x20, 0x0E, 0x0A, 0x00}},
      {"PALETTE 1,2", {0xFE, 0x9F, 0x20, 0x12, 0x2C, 0x13}},
      {"X=LEFT$(A$,1)+CVI(B$)", {0x58, 0xE7, 0xFF, 0x81, 0x28, 0x41, 0x24, 0x2C, 0x12, 0x29, 0xE9, 0xFD, 0x81, 0x28, 0x42, 0x24, 0x29}},
      {"IF A<=B THEN 20 ELSE 30", {0x8B, 0x20, 0x41, 0xE8, 0xE7, 0x42, 0x20, 0xCD, 0x20, 0x0E, 0x14, 0x00, 0x20, 0x3A, 0xA1, 0x20, 0x0E, 0x1E, 0x00}},
      {"WHILE A:WEND", {0xB1, 0xE9, 0x20, 0x41, 0x3A, 0xB2}},
      {"? A", {0x91, 0x20, 0x41}},
  });
}

TEST(Tokenizer, StringsCommentsAndDataKeepTheirBytes) {
  ExpectTokens({
      {"PRINT \"PRINT:\"", {0x91, 0x20, 0x22, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x3A, 0x22}},
      {"PRINT \"open", {0x91, 0x20, 0x22, 0x6F, 0x70, 0x65, 0x6E}},
      {"REM print 1", {0x8F, 0x20, 0x70, 0x72, 0x69, 0x6E, 0x74, 0x20, 0x31}},
      {"A=1 ' note", {0x41, 0xE7, 0x12, 0x20, 0x3A, 0x8F, 0xD9, 0x20, 0x6E, 0x6F, 0x74, 0x65}},
      {"DATA 1,abc,\"x:y\":PRINT", {0x84, 0x20, 0x31, 0x2C, 0x61, 0x62, 0x63, 0x2C, 0x22, 0x78, 0x3A, 0x79, 0x22, 0x3A, 0x91}},
  });
}

TEST(Tokenizer, NumbersByGwBasicsTypeRules) {
  ExpectTokens({
      {"A=0", {0x41, 0xE7, 0x11}},
      {"A=9", {0x41, 0xE7, 0x1A}},
      {"A=10", {0x41, 0xE7, 0x0F, 0x0A}},
      {"A=255", {0x41, 0xE7, 0x0F, 0xFF}},
      {"A=256", {0x41, 0xE7, 0x1C, 0x00, 0x01}},
      {"A=32767", {0x41, 0xE7, 0x1C, 0xFF, 0x7F}},
      {"A=32768", {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x00, 0x90}},  // too big for an integer
      {"A=1.5", {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x40, 0x81}},
      {"A=1.50000005!", {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x40, 0x81}},
      {"A=.1", {0x41, 0xE7, 0x1D, 0xCD, 0xCC, 0x4C, 0x7D}},  // rounded to nearest
      {"A=7!", {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x60, 0x83}},
      {"A=1E+06", {0x41, 0xE7, 0x1D, 0x00, 0x24, 0x74, 0x94}},
      {"A=1E+06!", {0x41, 0xE7, 0x1D, 0x00, 0x24, 0x74, 0x94, 0x21}},  // the old text's "!" stands alone
      {"A=5.#", {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x83}},
      {"A=.1#", {0x41, 0xE7, 0x1F, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}},
      {"A=9.999995D+05", {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x23, 0x74, 0x94}},
      // More than 7 digits make a double, unless "!" follows them; an E does not make a single.
      {"A=12345678", {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x61, 0x3C, 0x98}},
      {"A=1.2345678E+07", {0x41, 0xE7, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x61, 0x3C, 0x98}},
      {"A=123456780!", {0x41, 0xE7, 0x1D, 0xA2, 0x79, 0x6B, 0x9B}},  // a tie, to the even mantissa,
      {"A=&H1F", {0x41, 0xE7, 0x0C, 0x1F, 0x00}},
      {"A=&O17", {0x41, 0xE7, 0x0B, 0x0F, 0x00}},
      {"A=-1", {0x41, 0xE7, 0xEA, 0x12}},
      {"A1=2", {0x41, 0x31, 0xE7, 0x13}},  // digits in a name are characters
  });
}

TEST(Tokenizer, LineNumbersAfterTheKeywordsThatTakeThem) {
  ExpectTokens({
      {"GOTO 100", {0x89, 0x20, 0x0E, 0x64, 0x00}},
      {"GOSUB 5", {0x8D, 0x20, 0x0E, 0x05, 0x00}},
      {"ON X GOTO 10, 20,30", {0x95, 0x20, 0x58, 0x20, 0x89, 0x20, 0x0E, 0x0A, 0x00, 0x2C, 0x20, 0x0E, 0x14, 0x00, 0x2C, 0x0E, 0x1E, 0x00}},
      {"LIST 10-20", {0x93, 0x20, 0x0E, 0x0A, 0x00, 0xEA, 0x0E, 0x14, 0x00}},
      {"RESTORE 40000", {0x8C, 0x20, 0x0E, 0x40, 0x9C}},
      {"IF ERL=100 THEN RESUME 20", {0x8B, 0x20, 0xD4, 0xE7, 0x0E, 0x64, 0x00, 0x20, 0xCD, 0x20, 0xA8, 0x20, 0x0E, 0x14, 0x00}},
      {"PRINT 100", {0x91, 0x20, 0x0F, 0x64}},
      {"OPEN F$ AS 1", {0xBA, 0x20, 0x46, 0x24, 0x20, 0x41, 0x53, 0x20, 0x31}},  // after a name: a character
  });
}

TEST(Tokenizer, TheLineNumberAndItsBlank) {
  const TokenizedLine line = TokenizeLine("65535  END");
  ASSERT_TRUE(line.complete);
  EXPECT_EQ(line.number, 65535);
  EXPECT_EQ(Hex(line.tokens), Hex({0x20, 0x81, 0x00}));  // one blank is the layout's, the second stored
  EXPECT_FALSE(TokenizeLine("PRINT").complete);
  EXPECT_FALSE(TokenizeLine("65536 END").complete);
  EXPECT_FALSE(TokenizeLine("10 A=&H10000").complete);
  EXPECT_FALSE(TokenizeLine("10 A=1E+39").complete);
  EXPECT_TRUE(TokenizeLine("10").complete);
}

// Records built by hand: what the verification makes of a spelled-out keyword, another encoding
// of a constant and a keyword stored against a name.
Bytes Program(const std::vector<Bytes>& lines) {
  Bytes file = {0xFF};
  std::uint16_t number = 10;
  for (const Bytes& tokens : lines) {
    file.insert(file.end(), {0x01, 0x01, static_cast<std::uint8_t>(number), 0x00});
    file.insert(file.end(), tokens.begin(), tokens.end());
    file.push_back(0x00);
    number = static_cast<std::uint16_t>(number + 10);
  }
  file.insert(file.end(), {0x00, 0x00});
  return file;
}

TEST(Verify, FindsWhatChangesAndWhatOnlyLooksDifferent) {
  const VerifyReport report = VerifyProgram(Program({
      {0x91, 0x20, 0x58},                                // PRINT X: lossless
      {0x91, 0x43, 0x54},                                // PRINTCT, written PRINT CT
      {0x41, 0xE7, 0x0F, 0x05},                          // A=5 in a byte constant
      {0x50, 0x41, 0x4C, 0x45, 0x54, 0x54, 0x45, 0x20, 0x12},  // PALETTE in letters
      {0x41, 0xE7, 0x1D, 0x00, 0x00, 0x40, 0x81},        // A=1.5
      {0x41, 0xE7, 0x1D, 0x00, 0x00, 0xC0, 0x81},        // A=-1.5 as one constant
  }));
  EXPECT_EQ(report.lines, 6u);
  EXPECT_EQ(report.Overall(), Verdict::kDifferent);
  EXPECT_EQ(report.equivalentLines, 2u);
  EXPECT_EQ(report.differentLines, 2u);
  EXPECT_EQ(report.blankLines, 1u);
  EXPECT_EQ(report.constantLines, 1u);
  ASSERT_EQ(report.findings.size(), 4u);
  EXPECT_EQ(report.findings[0].number, 20);
  EXPECT_EQ(report.findings[0].verdict, Verdict::kEquivalent);
  EXPECT_EQ(report.findings[1].number, 30);
  EXPECT_EQ(report.findings[1].verdict, Verdict::kEquivalent);
  EXPECT_EQ(report.findings[2].number, 40);
  EXPECT_EQ(report.findings[2].how, "the name PALETTE is the keyword PALETTE in GW-BASIC");
  EXPECT_EQ(report.findings[3].number, 60);
  EXPECT_EQ(report.findings[3].verdict, Verdict::kDifferent);
  const std::string text = VerifyReportText("P.BAS", report);
  EXPECT_EQ(text.substr(0, text.find('\n')), "P.BAS: not lossless (6 lines, 2 differ, 2 equivalent)");
  EXPECT_NE(text.find("\n  line 40 differs: the name PALETTE"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  line 20 equivalent: a blank"), std::string::npos) << text;

  EXPECT_EQ(VerifyReportText("Q.BAS", VerifyProgram(Program({{0x91, 0x20, 0x58}}))), "Q.BAS: lossless (1 line)\n");
  const VerifyReport damaged = VerifyProgram(Bytes{0xFF, 0x01, 0x01, 0x0A, 0x00, 0x91});
  EXPECT_EQ(damaged.Overall(), Verdict::kDifferent);
  EXPECT_FALSE(damaged.readable);
}

// Where GW-BASIC reads a plain number as a line number (after GOTO, in an ON ... GOTO list, in a
// range, after ERL and a comparison), a single's "!" is the only thing that keeps 38025! a
// constant: neither the bare text nor a long line fitted for LOAD may leave it off. Elsewhere it
// still goes.
std::string ProgramText(const Bytes& file, const DecodeOptions& options) {
  std::string text;
  AppendRecords(MemorySource(std::span<const std::uint8_t>(file).subspan(1), 1), text, options,
                [](std::string_view, std::size_t) { return true; });
  return text;
}

TEST(Verify, ASingleInALineNumbersPlaceKeepsItsSuffix) {
  const struct {
    const char* text;
    const char* bare;  // the default style's line
  } cases[] = {
      {"10 GOTO 38025!", "10 GOTO 38025!"},
      {"10 ON I GOSUB 100, 38025!", "10 ON I GOSUB 100, 38025!"},
      {"10 LIST 10-38025!", "10 LIST 10-38025!"},
      {"10 IF ERL <> 38025! THEN 20", "10 IF ERL <> 38025! THEN 20"},
      {"10 IF X THEN 38025! ELSE 20", "10 IF X THEN 38025! ELSE 20"},
      {"10 X = 38025!", "10 X = 38025"},
      {"10 PRINT 100, 38025!", "10 PRINT 100, 38025"},
      {"10 GOTO 100: X = 38025!", "10 GOTO 100: X = 38025"},
  };
  for (const auto& c : cases) {
    const TokenizedLine line = TokenizeLine(c.text);
    ASSERT_TRUE(line.complete) << c.text;
    const Bytes file = Program({Bytes(line.tokens.begin(), line.tokens.end() - 1)});
    const DecodeOptions shortest{.numbers = NumberStyle::kShortest};
    EXPECT_EQ(ProgramText(file, shortest), std::string(c.bare) + "\r\n") << c.text;
    for (const DecodeOptions& options : {DecodeOptions{}, shortest}) {
      EXPECT_EQ(VerifyProgram(file, options).Overall(), Verdict::kLossless) << c.text;
    }
  }
  // A line too long for LOAD loses the "!" that change nothing from the left, THEN's not.
  std::string text = "10 IF X THEN 38025! ELSE PRINT 38025!";
  while (text.size() < 262) text += ",38025!";
  const TokenizedLine line = TokenizeLine(text);
  ASSERT_TRUE(line.complete);
  const Bytes file = Program({Bytes(line.tokens.begin(), line.tokens.end() - 1)});
  const std::string fitted = ProgramText(file, {});
  EXPECT_EQ(fitted.substr(0, 37), "10 IF X THEN 38025! ELSE PRINT 38025,");
  EXPECT_LE(fitted.size(), 255u + 2) << fitted;
  EXPECT_EQ(VerifyProgram(file).Overall(), Verdict::kLossless);
}

// A prefix before a byte of 0x80 or below is no keyword: the decoder writes nothing for it and
// reads that byte as a token of its own (here the quote that opens a string), and so must the
// comparison, which then names the prefix and not a keyword made of it and the quote.
TEST(Verify, ABarePrefixIsAByteOfItsOwn) {
  const VerifyReport report = VerifyProgram(Program({
      {0x91, 0x20, 0xFF, 0x22, 0x41, 0x22},  // PRINT "A" with a bare prefix before the string
      {0x91, 0x20, 0xFE, 0x3A, 0x58},  // PRINT :X with a bare prefix before the colon
  }));
  ASSERT_EQ(report.findings.size(), 2u);
  EXPECT_EQ(report.findings[0].verdict, Verdict::kDifferent);
  EXPECT_EQ(report.findings[0].how, "byte 3 (FF) stands for no token and is not written");
  EXPECT_EQ(report.findings[1].how, "byte 3 (FE) stands for no token and is not written");
}

// The whole shared corpus when it is there: every constant reads back under correct rounding and
// under GW-BASIC's own reader, and every line fits GW-BASIC's LOAD, MANOR.BAS's too once its
// redundant suffixes are left off. Only the program stored by a BASIC that has no PALETTE
// keyword reads back otherwise, in its two PALETTE lines, and CADKEY.BAS has a line too long.
TEST(Verify, TheSharedCorpusReadsBackButForAnotherBasicsNames) {
  const std::filesystem::path dir = test::SharedCorpusDir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no shared corpus at " << dir;
  std::vector<std::string> different;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".BAS" || name == "jonatasdemello__gwbasic__DONKEY.BAS") continue;
    Bytes bytes = test::ReadHostBytes(entry.path());
    if (bytes.at(0) == kProtectedMark) bytes = Unprotect(bytes);
    const VerifyReport report = VerifyProgram(bytes);
    if (report.Overall() != Verdict::kDifferent) continue;
    different.push_back(name);
    for (const LineFinding& finding : report.findings) {
      if (finding.verdict != Verdict::kDifferent) continue;
      if (name == "robhagemans__hoard-of-gwbasic__CADKEY.BAS") {
        EXPECT_EQ(finding.number, 170);
        EXPECT_EQ(finding.how, "is 259 characters; GW-BASIC loads at most 255");
        continue;
      }
      EXPECT_NE(finding.how.find("PALETTE"), std::string::npos) << name << ": " << finding.how;
    }
  }
  std::sort(different.begin(), different.end());
  EXPECT_EQ(different, (std::vector<std::string>{"jonatasdemello__gwbasic__MUSICA.BAS",
                                                 "robhagemans__hoard-of-gwbasic__CADKEY.BAS"}));
}

// Every program of the project's corpus: its text, tokenized again, gives its records back,
// byte for byte or differing only where the text adds a blank or a constant has another form.
TEST(Verify, EveryCorpusProgramReadsBackAsItself) {
  std::uint64_t lines = 0;
  std::uint64_t lossless = 0;
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".BAS" || name.rfind("made__damaged__", 0) == 0) continue;
    Bytes bytes = test::ReadHostBytes(entry.path());
    ASSERT_FALSE(bytes.empty()) << name;
    if (bytes[0] == kProtectedMark) bytes = Unprotect(bytes);
    ASSERT_EQ(bytes[0], kTokenizedMark) << name;
    const VerifyReport report = VerifyProgram(bytes);
    EXPECT_NE(report.Overall(), Verdict::kDifferent) << VerifyReportText(name, report);
    EXPECT_GT(report.lines, 0u) << name;
    lines += report.lines;
    lossless += report.lines - report.equivalentLines - report.differentLines;
    ++programs;
  }
  EXPECT_GE(programs, 40);
  EXPECT_GT(lines, 8000u);
  EXPECT_GT(lossless, lines - 20);  // nearly every line byte for byte
}

// Verified window by window, as --verify reads a file, a program gives the report it gives at
// once: a record cut by a window's end is taken whole from the next, a window too short for one
// record is widened, and a record past 64 KiB is damage wherever the windows fall.
TEST(Verify, WindowByWindowAsAtOnce) {
  Bytes records;
  for (const auto& entry : std::filesystem::directory_iterator(test::CorpusDir())) {
    if (entry.path().extension() != ".BAS" || entry.path().filename().string().rfind("made__", 0) == 0) continue;
    const Bytes bytes = test::ReadHostBytes(entry.path());
    if (bytes.empty() || bytes[0] != kTokenizedMark) continue;
    // The records up to the end link, which each program has.
    const VerifyReport alone = VerifyProgram(bytes);
    if (!alone.readable) continue;
    MemorySource source(std::span<const std::uint8_t>(bytes).subspan(1), 1);
    std::string text;
    std::uint16_t number = 0;
    while (ReadLineLink(source) == LinkResult::kLine && ReadWord(source, number) && DecodeLine(source, text)) {
    }
    records.insert(records.end(), bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(source.Position()) - 2);
  }
  ASSERT_GT(records.size(), 100000u);
  // Lines a loader would cut short, and one PALETTE line of another BASIC.
  const Bytes odd = {0x01, 0x01, 0x0A, 0x00, 0x8F, 0x0D, 0x00, 0x01, 0x01, 0x14, 0x00,
                     0x50, 0x41, 0x4C, 0x45, 0x54, 0x54, 0x45, 0x20, 0x12, 0x00};
  Bytes program{0xFF};
  program.insert(program.end(), odd.begin(), odd.end());
  program.insert(program.end(), records.begin(), records.end());
  Bytes tooLong = program;
  const Bytes longStart = {0x01, 0x01, 0x1E, 0x00, 0x8F};
  tooLong.insert(tooLong.end(), longStart.begin(), longStart.end());
  tooLong.insert(tooLong.end(), kLongestRecord, 'C');
  Bytes cut = program;
  cut.insert(cut.end(), {0x01, 0x01, 0x1E, 0x00, 0x91});
  Bytes ended = program;
  ended.insert(ended.end(), {0x00, 0x00, 0x41});
  std::mt19937 random(17);
  for (const Bytes& file : {program, ended, cut, tooLong}) {
    const VerifyReport whole = VerifyProgram(file);
    ProgramVerifier verifier;
    std::size_t at = 1;
    std::size_t want = 1 + random() % 4096;
    while (!verifier.Done()) {
      const std::size_t end = std::min(file.size(), at + want);
      const std::size_t taken = verifier.Take(std::span(file).subspan(at, end - at), at, end == file.size());
      at += taken;
      want = taken == 0 ? kLongestRecord + 2 : 1 + random() % 4096;
    }
    const VerifyReport& windows = verifier.Report();
    EXPECT_EQ(VerifyReportText("P.BAS", windows), VerifyReportText("P.BAS", whole));
    EXPECT_EQ(windows.lines, whole.lines);
    EXPECT_GT(whole.lines, 1000u);
    EXPECT_EQ(whole.differentLines, 2u);
  }
  EXPECT_EQ(VerifyProgram(tooLong).problem,
            "damaged: the line that starts at byte " + std::to_string(program.size()) + " runs past 64 KiB");
  EXPECT_EQ(VerifyProgram(cut).problem,
            "damaged: it ends inside the line that starts at byte " + std::to_string(program.size()));
  EXPECT_EQ(VerifyProgram(program).findings.at(0).how,
            "holds a carriage return (byte 13), which a loader reads as a line end");
}

}  // namespace
}  // namespace klv

namespace klv {
namespace {

// --verify holds each line's text to both readers and to GW-BASIC's line length: the record here
// is that of the first text, and each other text of the line is a difference that names the
// constant, or the length, and the reader that disagrees.
TEST(Verify, EachConstantReadsBackUnderBothReadersAndEachLineLoads) {
  struct Case {
    std::string stored;  // the text whose record is compared
    std::string text;
    std::string how;     // empty: lossless
  };
  const std::string longLine = "10 PRINT \"" + std::string(244, 'x') + "\"";  // 255 characters
  const Case cases[] = {
      {"10 X=1.25!", "10 X=1.25!", ""},
      // KLV's historical text of 1.25: GW-BASIC rounds 125000005 to 125000008 first.
      {"10 X=1.25!", "10 X=1.25000005!",
       "the constant 1.25! is stored as 1D 00 00 20 81, GW-BASIC's reader reads it as 1D 01 00 20 81"},
      // One unit in the last digit of the text written.
      {"10 X=1.25!", "10 X=1.26!", "the constant 1.25! is stored as 1D 00 00 20 81, read back under correct rounding as 1D AE 47 21 81"},
      {"10 X=3.14159265358979#", "10 X=3.14159265358978#",
       "the constant 3.14159265358979# is stored as 1F 88 68 21 A2 DA 0F 49 82, read back under correct rounding as 1F D4 67 21 A2 DA 0F 49 82"},
      {"10 X=1.99999988!", "10 X=1.99999993!",
       "the constant 1.99999988! is stored as 1D FF FF 7F 81, GW-BASIC's reader reads it as 1D 00 00 00 82"},
      {longLine, longLine, ""},
      {longLine + "x", longLine + "x", "is 256 characters; GW-BASIC loads at most 255"},
  };
  for (const Case& c : cases) {
    const TokenizedLine stored = TokenizeLine(c.stored);
    ASSERT_TRUE(stored.complete) << c.stored;
    const LineFinding finding = VerifyLineText(stored.number, stored.tokens, c.text);
    EXPECT_EQ(finding.verdict, c.how.empty() ? Verdict::kLossless : Verdict::kDifferent) << c.text;
    EXPECT_EQ(finding.how, c.how) << c.text;
  }
}

}  // namespace
}  // namespace klv
