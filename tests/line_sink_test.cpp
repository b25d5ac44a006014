// The conversion job on its own: what it hands a sink, in which order, and
// the outcome it returns, on DOS drives and a sink that records its calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "convert/conversion_job.h"
#include "app/dos_job_files.h"
#include "convert/protection.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

// Takes every line; the calls it gets, in order, as text.
class RecordingSink final : public LineSink {
 public:
  explicit RecordingSink(bool takesPlainText = false) : takesPlainText_(takesPlainText) {}
  bool Open() override { return Call("open"); }
  bool TakesPlainText() const override { return takesPlainText_; }
  bool Line(std::string_view text) override {
    lines.emplace_back(text);
    return refuseLineAt_ != static_cast<int>(lines.size()) || Fail();
  }
  // A batch, taken whole as a writing sink would: its lines recorded as Line would, and how many
  // it held.
  bool Lines(std::string_view text, std::span<const std::uint32_t> ends) override {
    EXPECT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), text.size());
    batches.push_back(ends.size());
    std::size_t start = 0;
    bool refused = false;
    for (const std::uint32_t end : ends) {
      EXPECT_GT(end, start);
      lines.emplace_back(text.substr(start, end - start));
      refused = refused || refuseLineAt_ == static_cast<int>(lines.size());
      start = end;
    }
    return !refused || Fail();
  }
  bool Finish() override { return Call("finish"); }
  bool Discard() override { return Call("discard"); }
  JobOutcome Failure() const override { return JobOutcome::IoError(DosError::kShortWrite, JobStep::kOutputWrite, "OUT"); }

  void RefuseLine(int n) { refuseLineAt_ = n; }
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::vector<std::size_t> batches;

 private:
  bool Call(const char* name) {
    calls.emplace_back(name);
    return true;
  }
  bool Fail() {
    calls.emplace_back("line refused");
    return false;
  }
  bool takesPlainText_;
  int refuseLineAt_ = 0;
};

class RecordingProgress final : public JobProgress {
 public:
  // stopAt: Stopped() answers true from its nth question on (0: never).
  // followsEachLine: false for a front end told only of each batch's last line.
  explicit RecordingProgress(int stopAt = 0, bool followsEachLine = true)
      : stopAt_(stopAt), followsEachLine_(followsEachLine) {}
  void Begin() override { seen.emplace_back("begin"); }
  void Line(std::string_view number) override { seen.emplace_back(number); }
  void End() override { seen.emplace_back("end"); }
  bool Stopped() override { return stopAt_ > 0 && ++asked_ >= stopAt_; }
  bool FollowsEachLine() const override { return followsEachLine_; }
  std::vector<std::string> seen;

 private:
  int stopAt_;
  bool followsEachLine_;
  int asked_ = 0;
};

std::string Record(int number, const std::string& tokens) {
  std::string r("\x01\x01", 2);
  r += static_cast<char>(number & 0xFF);
  r += static_cast<char>(number >> 8);
  return r + tokens + std::string(1, '\0');
}

// One job on a fresh machine, GAME.BAS on its drive C: holding bytes (no
// such file when there are none).
struct JobSetup {
  std::optional<std::string> bytes = std::nullopt;
  std::string path = "C:\\GAME.BAS";
  bool takesPlainText = false;
  int stopAt = 0;
  int refuseLineAt = 0;
  std::vector<test::Fault> faults = {};
  unsigned threads = 1;
  bool batches = false;  // a front end that does not follow each line
  bool loaderLines = true;
};

// What the job returned, and what the sink and the progress were handed.
struct JobRun {
  JobOutcome outcome;
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::vector<std::string> progress;
  std::vector<std::size_t> batches;
};

// Runs the job; however it ends, it must leave no file open.
JobRun RunJob(const JobSetup& setup) {
  test::TestMachine machine;
  if (setup.bytes) test::WriteHostFile(machine.HostC("GAME.BAS"), *setup.bytes);
  test::InjectFaults(machine.faults, setup.faults);
  DosJobFiles files(machine.drives);
  RecordingSink sink(setup.takesPlainText);
  sink.RefuseLine(setup.refuseLineAt);
  RecordingProgress progress(setup.stopAt, !setup.batches);
  ConversionRequest request{setup.path, {.loaderLines = setup.loaderLines}, false};
  request.decodeThreads = setup.threads;
  JobRun run{ConversionJob(request, files, files, sink, progress), sink.calls, sink.lines, progress.seen, {}};
  run.batches = sink.batches;
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
  return run;
}

TEST(ConversionJobSink, EachOutcomeWithItsCallsToTheSink) {
  const std::string program = "\xFF" + Record(10, "\x91 X") + Record(20, "\x8F hi");
  const std::string ended = program + std::string(2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool takesPlainText;
    JobResult result;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    std::vector<std::string> progress;
    std::uint64_t damagedAt;
  };
  const Case cases[] = {
      {"tokenized", ended, false, JobResult::kConverted, {"open", "finish"},
       {"10 PRINT X\r\n", "20 REM hi\r\n"}, {"begin", "10", "20", "end"}, 0},
      {"no end link", program, false, JobResult::kConverted, {"open", "finish"},
       {"10 PRINT X\r\n", "20 REM hi\r\n"}, {"begin", "10", "20", "end"}, 0},
      {"damaged: the second record is cut", program.substr(0, program.size() - 2), false, JobResult::kDamaged,
       {"open", "discard"}, {"10 PRINT X\r\n"}, {"begin", "10", "end"}, 9},
      {"plain text, converting", "10 PRINT X\r\n", false, JobResult::kPlainText, {"open", "discard"}, {}, {}, 0},
      {"plain text, printing", "10 PRINT X\r\n20 END", true, JobResult::kConverted, {"open", "finish"},
       {"10 PRINT X\r\n", "20 END\r\n"}, {}, 0},
      {"empty: text like any other", "", false, JobResult::kPlainText, {"open", "discard"}, {}, {}, 0},
      {"protected", "\xFE\x01\x02", false, JobResult::kProtected, {"open", "discard"}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobRun run = RunJob({.bytes = c.bytes, .takesPlainText = c.takesPlainText});
    EXPECT_EQ(run.outcome.result, c.result);
    EXPECT_EQ(run.outcome.damagedAt, c.damagedAt);
    EXPECT_EQ(run.calls, c.calls);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.progress, c.progress);
  }
}

TEST(ConversionJobSink, FailuresEndTheJobWithTheFilesClosed) {
  const std::string program = "\xFF" + Record(10, "\x91 X") + Record(20, "\x8F hi") + std::string(2, '\0');
  {
    SCOPED_TRACE("the sink refuses a line");
    const JobRun run = RunJob({.bytes = program, .refuseLineAt = 2});
    EXPECT_EQ(run.outcome.result, JobResult::kIoError);
    EXPECT_EQ(run.outcome.step, JobStep::kOutputWrite);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open", "line refused"}));
    // The window stays for the fatal report.
    EXPECT_EQ(run.progress, (std::vector<std::string>{"begin", "10", "20"}));
  }
  {
    SCOPED_TRACE("the source cannot be read");
    const JobRun run = RunJob({.bytes = program, .faults = {{DosOp::kRead, 1, DosError::kAccessDenied}}});
    EXPECT_EQ(run.outcome.result, JobResult::kIoError);
    EXPECT_EQ(run.outcome.error, DosError::kAccessDenied);
    EXPECT_EQ(run.outcome.step, JobStep::kSourceRead);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open", "discard"}));
  }
  {
    SCOPED_TRACE("the source is missing");
    const JobRun run = RunJob({.path = "C:\\NONE.BAS"});
    EXPECT_EQ(run.outcome.result, JobResult::kIoError);
    EXPECT_EQ(run.outcome.error, DosError::kFileNotFound);
    EXPECT_TRUE(run.calls.empty());
  }
}

// A front end that asks the job to stop (klv-convert on a signal) gets the
// output given up, wherever the job stands: at a line, or with every line
// decoded but the output not yet finished.
TEST(ConversionJobSink, AStopEndsTheJobWithTheOutputGivenUp) {
  const std::string program = "\xFF" + Record(10, "\x91 X") + Record(20, "\x8F hi") + std::string(2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool takesPlainText;
    int stopAt;
    std::vector<std::string> lines;
    std::vector<std::string> progress;
  };
  const Case cases[] = {
      {"at the first line", program, false, 1, {}, {"begin"}},
      {"at the second line", program, false, 2, {"10 PRINT X\r\n"}, {"begin", "10"}},
      {"before the output is finished", program, false, 3, {"10 PRINT X\r\n", "20 REM hi\r\n"},
       {"begin", "10", "20"}},
      {"printing text, at the second line", "A\r\nB\r\n", true, 2, {"A\r\n"}, {}},
      {"printing text, before the output is finished", "A\r\nB\r\n", true, 3, {"A\r\n", "B\r\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobRun run = RunJob({.bytes = c.bytes, .takesPlainText = c.takesPlainText, .stopAt = c.stopAt});
    EXPECT_EQ(run.outcome.result, JobResult::kInterrupted);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"open", "discard"}));
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.progress, c.progress);
  }
}

// A record longer than the job's read window, up to the longest there is: read again from a
// wider one.
TEST(ConversionJobSink, ARecordLongerThanTheWindowIsReadWhole) {
  const std::string comment(kLongestRecord - 6, 'C');  // link, number, REM, comment, 0x00
  const std::string program = "\xFF" + Record(10, "\x91 X") + Record(20, "\x8F" + comment) + Record(30, "\x91 Y");
  const std::string bytes = program + std::string(2, '\0');
  const JobRun run = RunJob({.bytes = bytes});
  EXPECT_EQ(run.outcome.result, JobResult::kConverted);
  ASSERT_EQ(run.lines.size(), 3u);
  std::string text;
  for (const std::string& line : run.lines) text += line;
  EXPECT_TRUE(text == DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())).text);
  EXPECT_GT(run.lines[1].size(), comment.size());
  EXPECT_EQ(run.lines[2].substr(0, 3), "30 ");
}

// A record past the longest there is, ended or not, is damage where it starts, once the job has
// read that far: the lines before it are handed on, and no stream is read to its end for it.
TEST(ConversionJobSink, ARecordPastTheLongestIsDamageWhereItStarts) {
  const std::string before = "\xFF" + Record(10, "\x91 X") + Record(20, "\x91 Y");
  const std::string tooLong = Record(30, "\x8F" + std::string(kLongestRecord - 5, 'C'));
  const std::string endless = std::string("\x01\x01\x1E\x00\x8F", 5) + std::string(3 * kLongestRecord, 'A');
  const std::string after = Record(40, "\x91 Z") + std::string(2, '\0');
  const struct {
    const char* name;
    std::string bytes;
    bool protect;
  } cases[] = {
      {"one byte too long, then more lines", before + tooLong + after, false},
      {"one byte too long, at the end of the file", before + tooLong, false},
      {"never ending", before + endless, false},
      {"protected, one byte too long", before + tooLong + after, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.bytes;
    if (c.protect) {
      const std::vector<std::uint8_t> coded = Protect(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      bytes.assign(coded.begin(), coded.end());
    }
    test::TestMachine machine;
    test::WriteHostFile(machine.HostC("GAME.BAS"), bytes);
    DosJobFiles files(machine.drives);
    RecordingSink sink;
    RecordingProgress progress;
    const JobOutcome outcome = ConversionJob({"C:\\GAME.BAS", {}, true}, files, files, sink, progress);
    EXPECT_EQ(outcome.result, JobResult::kDamaged);
    EXPECT_EQ(outcome.damage, Damage::kTooLong);
    EXPECT_EQ(outcome.damagedAt, before.size());
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"10 PRINT X\r\n", "20 PRINT Y\r\n"}));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"open", "discard"}));
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
  // The whole-program decoder draws the line at the same place.
  const std::string whole = before + tooLong + after;
  const DecodedProgram decoded = DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
  EXPECT_EQ(decoded.status, DecodedProgram::kDamaged);
  EXPECT_EQ(decoded.damagedOffset, before.size());
  EXPECT_EQ(decoded.text, "10 PRINT X\r\n20 PRINT Y\r\n");
}

// The bytes a loader reads as a line end or the end of the text, wherever the decoder writes them
// as they are: the outcome names each line and its first such byte. In token position 0x0D
// writes nothing and 0x1A is the digit 9.
TEST(ConversionJobSink, LinesALoaderWouldCutShortAreNamed) {
  std::string program = "\xFF" + Record(10, "\x8F X\rY") + Record(20, "\x91 \"A\nB\"") +
                        Record(30, "\x84 1,\x1A,2") + Record(40, "\x91 \x0D\x1A") + Record(50, "A\x0A") +
                        Record(60, "\x91 \"\r\n\x1A\"") + Record(70, "\x91 X");
  const JobRun run = RunJob({.bytes = program});
  EXPECT_EQ(run.outcome.result, JobResult::kConverted);
  ASSERT_EQ(run.outcome.breaks.count, 5u);
  const std::vector<std::pair<int, int>> expected = {{10, 13}, {20, 10}, {30, 26}, {50, 10}, {60, 13}};
  ASSERT_EQ(run.outcome.breaks.first.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run.outcome.breaks.first[i].line, expected[i].first);
    EXPECT_EQ(run.outcome.breaks.first[i].byte, expected[i].second);
  }
  EXPECT_EQ(run.lines[3], "40 PRINT 9\r\n");
  // Many such lines: the first ones are kept, all are counted.
  std::string many = "\xFF";
  for (int line = 1; line <= 250; ++line) many += Record(line, "\x8F\x1A");
  const JobRun manyRun = RunJob({.bytes = many});
  EXPECT_EQ(manyRun.outcome.breaks.count, 250u);
  ASSERT_EQ(manyRun.outcome.breaks.first.size(), LoaderBreaks::kKept);
  EXPECT_EQ(manyRun.outcome.breaks.first.back().line, LoaderBreaks::kKept);
  // Damaged further on: the lines handed on before are still named.
  const JobRun damaged = RunJob({.bytes = program.substr(0, program.size() - 3)});
  EXPECT_EQ(damaged.outcome.result, JobResult::kDamaged);
  EXPECT_EQ(damaged.outcome.breaks.count, 5u);
}

// A program of 3.2 MB, most of it constants, with strings, DATA and comments
// among them (NUL bytes inside operands included): long and costly enough to
// be decoded on several threads.
std::string LongProgramOfConstants() {
  std::mt19937 random(7);
  const std::string pieces[] = {"\x91\"A:B\"", "\x84 1,\"X:Y\",2:", "\x8F NOTE", "\x3A\x8F\xD9 C", "\x91 X"};
  std::string program = "\xFF";
  for (int line = 1; program.size() < 3200 * 1000; ++line) {
    std::string tokens = "\x91";
    for (int i = 0; i < 20; ++i) {
      const bool single = random() % 2 == 0;
      tokens += single ? '\x1D' : '\x1F';
      for (int b = 0; b < (single ? 4 : 8); ++b) tokens += static_cast<char>(random() % 8 == 0 ? 0 : random());
      tokens += ',';
    }
    tokens += pieces[random() % std::size(pieces)];
    program += Record(line % 65000, tokens);
  }
  return program;
}

// Decoded on several threads, a program reaches the sink and the screen as
// on one: every line in order, and the same end, whatever ends the job.
TEST(ConversionJobSink, ManyThreadsHandOnWhatOneThreadDoes) {
  const std::string program = LongProgramOfConstants();
  const std::string ended = program + std::string(2, '\0');
  const std::size_t middle = program.size() / 2;
  struct Case {
    const char* name;
    std::string bytes;
    int stopAt;
    int refuseLineAt;
    JobResult result;
  };
  const Case cases[] = {
      {"whole", ended, 0, 0, JobResult::kConverted},
      {"no end link", program, 0, 0, JobResult::kConverted},
      {"cut inside its last record", program.substr(0, program.size() - 3), 0, 0, JobResult::kDamaged},
      {"cut in the middle", program.substr(0, middle), 0, 0, JobResult::kDamaged},
      {"an end link in the middle", program.substr(0, middle) + std::string(40, '\0'), 0, 0, JobResult::kConverted},
      {"stopped at a line far in", ended, 12000, 0, JobResult::kInterrupted},
      {"a line refused far in", ended, 0, 15000, JobResult::kIoError},
      {"a record past the longest after it", program + Record(9, "\x8F" + std::string(kLongestRecord, '\r')) + ended,
       0, 0, JobResult::kDamaged},
      {"lines a loader would cut short", program + Record(9, "\x8F\r") + ended.substr(1), 0, 0,
       JobResult::kConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobRun one = RunJob({.bytes = c.bytes, .stopAt = c.stopAt, .refuseLineAt = c.refuseLineAt, .threads = 1});
    const JobRun many = RunJob({.bytes = c.bytes, .stopAt = c.stopAt, .refuseLineAt = c.refuseLineAt, .threads = 4});
    EXPECT_EQ(one.outcome.result, c.result);
    EXPECT_EQ(many.outcome.result, one.outcome.result);
    EXPECT_EQ(many.outcome.damagedAt, one.outcome.damagedAt);
    EXPECT_EQ(many.outcome.damage, one.outcome.damage);
    EXPECT_EQ(one.outcome.breaks.count, std::string_view(c.name) == "lines a loader would cut short" ? 1u : 0u);
    EXPECT_EQ(many.outcome.breaks.count, one.outcome.breaks.count);
    EXPECT_EQ(many.calls, one.calls);
    EXPECT_GT(one.lines.size(), 8000u);
    EXPECT_TRUE(many.lines == one.lines);
    EXPECT_TRUE(many.progress == one.progress);
  }
}

// A program of several read windows, with lines a loader would cut short or could not hold all
// through it (at the start, the end and around where the windows meet): handed on in batches,
// to a front end that does not follow each line, it gives the sink the same lines, the outcome
// the same notes, and the screen the last line of each batch.
std::string ProgramOfManyWindows() {
  std::string program = "\xFF";
  for (int line = 1; program.size() < 300 * 1000; ++line) {
    std::string tokens = "\x91 \"A:B\",X;Y";
    if (line % 97 == 1) tokens = "\x8F hold\r on";
    if (line % 131 == 0) tokens = "\x91 \"A\nB\",\"\x1A\"";
    if (line % 401 == 7) tokens = "\x8F" + std::string(300, 'L');
    // Lines of every length, so that the windows meet inside lines of all kinds.
    tokens += "\x3A\x8F" + std::string(static_cast<std::size_t>(line % 53), 'c');
    program += Record(line, tokens);
  }
  return program;
}

TEST(ConversionJobSink, BatchesHandOnWhatLineByLineDoes) {
  const std::string program = ProgramOfManyWindows();
  const std::string ended = program + std::string(2, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    unsigned threads;
    JobResult result;
  };
  const Case cases[] = {
      {"whole", ended, 1, JobResult::kConverted},
      {"no end link", program, 1, JobResult::kConverted},
      {"cut inside its last record", program.substr(0, program.size() - 3), 1, JobResult::kDamaged},
      {"on several threads", LongProgramOfConstants() + Record(9, "\x8F\r") + std::string(2, '\0'), 4,
       JobResult::kConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JobRun each = RunJob({.bytes = c.bytes, .threads = c.threads});
    const JobRun batched = RunJob({.bytes = c.bytes, .threads = c.threads, .batches = true});
    EXPECT_EQ(each.outcome.result, c.result);
    EXPECT_EQ(batched.outcome.result, each.outcome.result);
    EXPECT_EQ(batched.outcome.damagedAt, each.outcome.damagedAt);
    EXPECT_EQ(batched.calls, each.calls);
    EXPECT_TRUE(batched.lines == each.lines);
    EXPECT_TRUE(each.batches.empty());
    ASSERT_GT(batched.batches.size(), 2u);
    // The notes, the first ones line by line and all of them counted.
    const auto cutShort = [](const std::string& line) {
      return line.substr(0, line.size() - 2).find_first_of("\r\n\x1A") != std::string::npos;
    };
    EXPECT_EQ(each.outcome.breaks.count, static_cast<std::uint64_t>(std::count_if(each.lines.begin(), each.lines.end(), cutShort)));
    EXPECT_GT(each.outcome.breaks.count, 0u);
    EXPECT_EQ(batched.outcome.breaks.count, each.outcome.breaks.count);
    ASSERT_EQ(batched.outcome.breaks.first.size(), each.outcome.breaks.first.size());
    for (std::size_t i = 0; i < each.outcome.breaks.first.size(); ++i) {
      EXPECT_EQ(batched.outcome.breaks.first[i].line, each.outcome.breaks.first[i].line);
      EXPECT_EQ(batched.outcome.breaks.first[i].byte, each.outcome.breaks.first[i].byte);
    }
    EXPECT_EQ(batched.outcome.longLines.count, each.outcome.longLines.count);
    ASSERT_EQ(batched.outcome.longLines.first.size(), each.outcome.longLines.first.size());
    for (std::size_t i = 0; i < each.outcome.longLines.first.size(); ++i) {
      EXPECT_EQ(batched.outcome.longLines.first[i].line, each.outcome.longLines.first[i].line);
      EXPECT_EQ(batched.outcome.longLines.first[i].length, each.outcome.longLines.first[i].length);
    }
    // The screen: each batch's last line, between the job's start and end.
    std::vector<std::string> shown = {"begin"};
    std::size_t last = 0;
    for (const std::size_t size : batched.batches) {
      last += size;
      const std::string& line = batched.lines[last - 1];
      shown.push_back(line.substr(0, line.find(' ')));
    }
    shown.emplace_back("end");
    EXPECT_TRUE(batched.progress == shown);
    EXPECT_EQ(each.progress.size(), each.lines.size() + 2);
  }
  // The long lines are noted only in a text for a loader.
  const JobRun listing = RunJob({.bytes = ended, .batches = true, .loaderLines = false});
  EXPECT_EQ(listing.outcome.longLines.count, 0u);
  EXPECT_GT(RunJob({.bytes = ended, .batches = true}).outcome.longLines.count, 0u);
}

// Stopped before a batch, the job hands on none of it; refused inside one, it ends there.
TEST(ConversionJobSink, ABatchIsStoppedOrRefusedWhole) {
  const std::string program = ProgramOfManyWindows() + std::string(2, '\0');
  const JobRun first = RunJob({.bytes = program, .batches = true});
  ASSERT_GT(first.batches.size(), 2u);
  const JobRun stopped = RunJob({.bytes = program, .stopAt = 2, .batches = true});
  EXPECT_EQ(stopped.outcome.result, JobResult::kInterrupted);
  EXPECT_EQ(stopped.calls, (std::vector<std::string>{"open", "discard"}));
  ASSERT_EQ(stopped.batches.size(), 1u);
  EXPECT_EQ(stopped.lines.size(), first.batches[0]);
  EXPECT_EQ(stopped.progress.size(), 2u);
  const JobRun refused = RunJob({.bytes = program, .refuseLineAt = static_cast<int>(first.batches[0]) + 1, .batches = true});
  EXPECT_EQ(refused.outcome.result, JobResult::kIoError);
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"open", "line refused"}));
  EXPECT_EQ(refused.batches.size(), 2u);
}

}  // namespace
}  // namespace klv
