// Lines handed on a batch at a time: the loader-break notes found over a whole batch, and
// klv-convert's shaping of a batch, each against the same done line by line.

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

#include "cli/convert_sinks.h"
#include "convert/loader_breaks.h"

namespace klv {
namespace {

// A batch of decoded lines, each "number text\r\n".
struct Batch {
  std::string text;
  std::vector<std::uint32_t> ends;

  void Add(int number, const std::string& body) {
    text += std::to_string(number) + " " + body + "\r\n";
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }
};

// The notes as the job made them line by line, each line searched on its own.
LoaderBreaks NotedLineByLine(const Batch& batch) {
  LoaderBreaks breaks;
  std::size_t start = 0;
  for (const std::uint32_t end : batch.ends) {
    const std::string_view line = std::string_view(batch.text).substr(start, end - start);
    const std::size_t numberLength = line.find(' ');
    if (const auto b = LoaderBreakIn(line.substr(numberLength, line.size() - numberLength - 2))) {
      breaks.Note({static_cast<std::uint16_t>(std::stoi(std::string(line.substr(0, numberLength)))), *b});
    }
    start = end;
  }
  return breaks;
}

void ExpectSameNotes(const LoaderBreaks& got, const LoaderBreaks& expected) {
  EXPECT_EQ(got.count, expected.count);
  ASSERT_EQ(got.first.size(), expected.first.size());
  for (std::size_t i = 0; i < got.first.size(); ++i) {
    EXPECT_EQ(got.first[i].line, expected.first[i].line) << i;
    EXPECT_EQ(got.first[i].byte, expected.first[i].byte) << i;
  }
}

// Every such byte and every other control byte at every place of lines of many lengths, among
// lines that hold none, so that the blocks the batch is counted in cut lines everywhere.
TEST(BatchedLoaderBreaks, NameTheLinesASearchOfEachLineNames) {
  const char bytes[] = {'\r', '\n', '\x1A', '\x01', '\x09', '\x1B', '\x7F', '\xFF'};
  for (const char b : bytes) {
    for (std::size_t length = 1; length <= 80; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        Batch batch;
        for (int line = 1; line <= 3; ++line) batch.Add(line, std::string(length + static_cast<std::size_t>(line), 'x'));
        std::string body(length, 'y');
        body[at] = b;
        batch.Add(65529, body);
        for (int line = 5; line <= 7; ++line) batch.Add(line, std::string(length, 'z'));
        LoaderBreaks breaks;
        NoteLoaderBreaks(batch.text, batch.ends, breaks);
        SCOPED_TRACE(testing::Message() << int(static_cast<unsigned char>(b)) << " " << length << " " << at);
        ExpectSameNotes(breaks, NotedLineByLine(batch));
        EXPECT_EQ(breaks.count, IsLoaderBreak(static_cast<std::uint8_t>(b)) ? 1u : 0u);
      }
    }
  }
}

TEST(BatchedLoaderBreaks, AManyLinesBatchKeepsTheFirstAndCountsAll) {
  std::mt19937 random(11);
  Batch batch;
  for (int line = 0; line < 5000; ++line) {
    std::string body(random() % 200, 'a');
    for (char& c : body) c = static_cast<char>(random() % 40 == 0 ? random() % 32 : 'A' + random() % 26);
    batch.Add(line, body);
  }
  LoaderBreaks breaks;
  NoteLoaderBreaks(batch.text, batch.ends, breaks);
  const LoaderBreaks expected = NotedLineByLine(batch);
  EXPECT_GT(expected.count, LoaderBreaks::kKept);
  ExpectSameNotes(breaks, expected);
  // The bytes up to 26 in the batch, counted over any cut of it.
  for (std::size_t cut = 0; cut < 300; ++cut) {
    const std::string_view text = std::string_view(batch.text).substr(cut, batch.text.size() - 2 * cut);
    std::size_t low = 0;
    for (const char c : text) low += static_cast<unsigned char>(c) <= 26 ? 1 : 0;
    EXPECT_EQ(CountBytesUpToCtrlZ(text), low) << cut;
  }
}

// Takes every line, as one text, and remembers how they came.
class TextRecorder final : public LineSink {
 public:
  bool Open() override { return true; }
  bool TakesPlainText() const override { return false; }
  bool Line(std::string_view text) override {
    lines.emplace_back(text);
    return true;
  }
  bool Lines(std::string_view text, std::span<const std::uint32_t> ends) override {
    ++batches;
    std::size_t start = 0;
    for (const std::uint32_t end : ends) {
      lines.emplace_back(text.substr(start, end - start));
      start = end;
    }
    EXPECT_EQ(start, text.size());
    return true;
  }
  bool Finish() override { return true; }
  bool Discard() override { return true; }
  JobOutcome Failure() const override { return {}; }

  std::vector<std::string> lines;
  int batches = 0;
};

// Lines with CR LF of their own inside and characters above 127: a batch comes out shaped as
// its lines would one by one, line for line, and a character set of iconv's own goes by line.
TEST(BatchedShapedText, ABatchIsShapedAsItsLines) {
  Batch batch;
  batch.Add(10, "PRINT \"A\r\nB\"");
  batch.Add(20, "REM \x80\xE1\xFB caf\x82");
  batch.Add(30, "REM ends in CR\r");
  batch.Add(40, "");
  const ShapedTextSink::Shape shapes[] = {{false, false, ""}, {true, false, ""}, {false, true, ""}, {true, true, ""},
                                          {false, false, "UTF-16LE"}};
  for (const ShapedTextSink::Shape& shape : shapes) {
    SCOPED_TRACE(shape.encoding + (shape.lf ? " lf" : "") + (shape.utf8 ? " utf8" : ""));
    TextRecorder byLine;
    TextRecorder byBatch;
    ShapedTextSink lineSink(byLine, shape, "P.BAS");
    ShapedTextSink batchSink(byBatch, shape, "P.BAS");
    ASSERT_TRUE(lineSink.Open() && batchSink.Open());
    std::size_t start = 0;
    for (const std::uint32_t end : batch.ends) {
      ASSERT_TRUE(lineSink.Line(std::string_view(batch.text).substr(start, end - start)));
      start = end;
    }
    ASSERT_TRUE(batchSink.Lines(batch.text, batch.ends));
    EXPECT_EQ(byBatch.lines, byLine.lines);
    EXPECT_EQ(byBatch.batches, shape.encoding.empty() ? 1 : 0);
    EXPECT_EQ(batchSink.Lines(), lineSink.Lines());
    EXPECT_EQ(batchSink.Lines(), batch.ends.size());
  }
}

// A character the set does not have names its line, in a batch as line by line.
TEST(BatchedShapedText, AnUnknownCharacterNamesItsLineInABatch) {
  Batch batch;
  batch.Add(10, "PRINT 1");
  batch.Add(20, "REM \xE1");
  TextRecorder inner;
  ShapedTextSink sink(inner, {false, false, "ASCII"}, "P.BAS");
  ASSERT_TRUE(sink.Open());
  EXPECT_FALSE(sink.Lines(batch.text, batch.ends));
  EXPECT_EQ(inner.lines, std::vector<std::string>{"10 PRINT 1\r\n"});
  EXPECT_NE(sink.Failure().reason.find("line 2 "), std::string::npos) << sink.Failure().reason;
}

}  // namespace
}  // namespace klv
