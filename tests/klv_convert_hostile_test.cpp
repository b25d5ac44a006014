// klv-convert where things are tight or odd: few descriptors for many files side by side, names
// with control characters in one-line messages, and runs racing on one program.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_convert.h"
#include "cli/host_job_files.h"
#include "cli/message_names.h"
#include "cli/output_dir_sink.h"
#include "convert/conversion_job.h"
#include "convert/text_sink.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using klv::test::kKlvConvert;
using klv::test::kBall;
using klv::test::kDamaged;
using klv::test::kProtected;

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// klv-convert in dir with these arguments, no shell between: names reach it byte for byte.
test::CommandResult RunIn(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", dir.string(), kKlvConvert});
  return test::RunCommand(args);
}

TEST(MessageNames, OnlyNamesWithControlCharactersAreEscapedAsLsDoes) {
  const struct {
    std::string name;
    std::string alone;
    std::string quoted;
  } rows[] = {
      {"GAME.BAS", "GAME.BAS", "\"GAME.BAS\""},
      {"dir/a b.bas", "dir/a b.bas", "\"dir/a b.bas\""},
      // Nothing that keeps a message on its line is changed: the messages of such names stay.
      {"A\\B.BAS", "A\\B.BAS", "\"A\\B.BAS\""},
      {"say \"hi\".BAS", "say \"hi\".BAS", "\"say \"hi\".BAS\""},
      {"\xC3\x89T\xC3\x89.BAS", "\xC3\x89T\xC3\x89.BAS", "\"\xC3\x89T\xC3\x89.BAS\""},
      {"A\nB.BAS", "\"A\\nB.BAS\"", "\"A\\nB.BAS\""},
      {"\x1B[2JX.BAS", "\"\\033[2JX.BAS\"", "\"\\033[2JX.BAS\""},
      {"T\tA\\B\"C\x7F\r\x01", "\"T\\tA\\\\B\\\"C\\177\\r\\001\"", "\"T\\tA\\\\B\\\"C\\177\\r\\001\""},
  };
  const test::TempDir temp("klv-names");
  for (const auto& row : rows) {
    EXPECT_EQ(NameInMessage(row.name), row.alone) << row.alone;
    EXPECT_EQ(QuotedInMessage(row.name), row.quoted) << row.alone;
    if (!NeedsEscapes(row.name) || row.name.find('/') != std::string::npos) continue;
    // The escaped form is the one ls writes.
    test::WriteHostFile(temp.Path() / row.name, "");
    const std::string lsInDir = "cd \"$1\" && ls --quoting-style=c -- \"$2\"";
    const test::CommandResult ls =
        test::RunCommand({"sh", "-c", lsInDir, "sh", temp.Path().string(), row.name}, {"LC_ALL=C"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_EQ(ls.out, row.alone + "\n");
  }
}

// Each message stays on its line, and names the file as the table above writes it.
TEST(KlvConvertNames, ANameWithANewlineKeepsEachMessageOnOneLine) {
  const test::TempDir temp("klv-newline-names");
  const fs::path dir = temp.Path();
  test::CopyCorpusFile(kBall, dir / "A\nB.BAS");
  test::CopyCorpusFile(kProtected, dir / "SE\nCRET.BAS");
  test::CopyCorpusFile(kDamaged, dir / "BRO\x1BKEN.BAS");
  fs::create_directory(dir / "D\nIR.BAS");

  const test::CommandResult into = RunIn(dir, {"-v", "-o", "out\n/", "A\nB.BAS"});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(Lines(into.err), (std::vector<std::string>{"klv-convert: \"A\\nB.BAS\": converted into \"out\\n/A\\nB.BAS\"",
                                                       "klv-convert: 1 file: 1 converted"}));
  const test::CommandResult again = RunIn(dir, {"-v", "-o", "out\n/", "A\nB.BAS"});
  EXPECT_EQ(Lines(again.err), (std::vector<std::string>{"klv-convert: \"A\\nB.BAS\": up to date in \"out\\n/A\\nB.BAS\"",
                                                        "klv-convert: 1 file: 0 converted, 1 up to date"}));

  const test::CommandResult run = RunIn(
      dir, {"-v", "-j", "1", "A\nB.BAS", "./A\nB.BAS", "SE\nCRET.BAS", "BRO\x1BKEN.BAS", "D\nIR.BAS", "MISS\nING.BAS"});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 7u) << run.err;
  EXPECT_EQ(lines[0], "klv-convert: \"A\\nB.BAS\": converted; the program is kept as \"A\\nB.KLV\"");
  EXPECT_EQ(lines[1], "klv-convert: \"./A\\nB.BAS\": the same file as \"A\\nB.BAS\"; taken once");
  EXPECT_EQ(lines[2], "klv-convert: \"SE\\nCRET.BAS\": protected; --unprotect converts it");
  EXPECT_EQ(lines[3].rfind("klv-convert: \"BRO\\033KEN.BAS\": damaged: it ends inside the line at byte ", 0), 0u)
      << lines[3];
  EXPECT_EQ(lines[4], "klv-convert: \"D\\nIR.BAS\": a directory; --recursive converts the programs in it");
  EXPECT_EQ(lines[5], "klv-convert: \"MISS\\nING.BAS\": cannot read it: No such file or directory");
}

// A program whose texts, each more than a held sink keeps in memory, wait for their turn behind
// a long first one.
class KlvConvertDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteHostFile(dir_ / "tree/A000.BAS", test::LargeTokenizedProgram(8u << 20));
    const std::string program = test::LargeTokenizedProgram(200000);
    for (int i = 1; i <= 100; ++i) test::WriteHostFile(dir_ / ("tree/F" + std::to_string(1000 + i) + ".BAS"), program);
  }
  // klv-convert with at most 64 descriptors, as `ulimit -n 64` leaves it.
  test::CommandResult RunLimited(const std::string& arguments) const {
    return test::RunShell("cd " + test::ShellQuote(dir_.string()) + " && ulimit -n 64 && exec " +
                          test::ShellQuote(kKlvConvert) + " " + arguments + " 2>err");
  }
  std::string Err() const { return test::ReadHostFile(dir_ / "err"); }

  const test::TempDir temp_{"klv-descriptors"};
  const fs::path dir_ = temp_.Path();
};

TEST_F(KlvConvertDescriptors, HeldTextsSideBySideStayWithinALowLimit) {
  ASSERT_GT(test::ConvertedText(dir_ / "tree/F1001.BAS").size(), StdoutSink::kHeldInMemory);
  const test::CommandResult one =
      test::RunCommand({kKlvConvert, "-j", "1", "-r", "--stdout", (dir_ / "tree").string()});
  ASSERT_EQ(one.status, 0) << one.err;
  // Its lines are longer than GW-BASIC loads, which each job reports in the files' order.
  ASSERT_NE(one.err.find("tree/F1100.BAS: line 1 is 282 characters; GW-BASIC loads at most 255\n"), std::string::npos);
  // The limited runs name the files from the directory, as "tree/...".
  std::string expectedErr = one.err;
  const std::string prefix = dir_.string() + "/";
  for (std::size_t at = expectedErr.find(prefix); at != std::string::npos; at = expectedErr.find(prefix, at)) {
    expectedErr.erase(at, prefix.size());
  }
  for (const char* jobs : {"64", "1024"}) {
    const test::CommandResult many = RunLimited(std::string("-j ") + jobs + " -r --stdout tree");
    EXPECT_EQ(many.status, 0) << jobs << ": " << Err();
    EXPECT_TRUE(Err() == expectedErr) << jobs << ": " << Err().substr(0, 2000);
    EXPECT_TRUE(many.out == one.out) << jobs << ": " << many.out.size() << " bytes, not " << one.out.size();
  }
}

TEST_F(KlvConvertDescriptors, AThousandJobsInPlaceAndIntoADirectoryUnderAnyLimit) {
  const std::string text = test::ConvertedText(dir_ / "tree/F1001.BAS");
  for (const bool limited : {false, true}) {
    SCOPED_TRACE(limited ? "ulimit -n 64" : "the usual limit");
    fs::remove_all(dir_ / "copy");
    fs::remove_all(dir_ / "out");
    fs::copy(dir_ / "tree", dir_ / "copy");
    const std::string limit = limited ? "ulimit -n 64 && " : "";
    for (const char* arguments : {"-j 1024 -r -o out tree", "-j 1024 -r copy"}) {
      const test::CommandResult run = test::RunShell("cd " + test::ShellQuote(dir_.string()) + " && " + limit +
                                                     test::ShellQuote(kKlvConvert) + " " + arguments);
      EXPECT_EQ(run.status, 0) << arguments << ": " << run.out.substr(0, 2000);
      EXPECT_EQ(run.out.find("Too many open files"), std::string::npos) << arguments;
    }
    for (int i = 1; i <= 100; ++i) {
      const std::string name = "F" + std::to_string(1000 + i) + ".BAS";
      ASSERT_EQ(test::ReadHostFile(dir_ / "out" / name), text) << name;
      ASSERT_EQ(test::ReadHostFile(dir_ / "copy" / name), text) << name;
    }
  }
}

// Files that let a racing run in at one step: the program is moved away as another run's
// conversion moves it, just before this run takes that step.
class RacedFiles final : public JobSourceFiles, public JobOutputFiles {
 public:
  enum class Step { kMakingTheText, kRenamingToBackup };
  RacedFiles(Step step, std::string program, std::string backup)
      : step_(step), program_(std::move(program)), backup_(std::move(backup)) {}

  DosError OpenRead(std::string_view path, FileHandle& handle) override { return host_.OpenRead(path, handle); }
  DosError Read(FileHandle handle, std::uint8_t* into, std::size_t count, std::size_t& got) override {
    return host_.Read(handle, into, count, got);
  }
  DosError CreateUnnamed(std::string_view path, std::string_view model, FileHandle& handle) override {
    if (step_ == Step::kMakingTheText) MoveAway();
    return host_.CreateUnnamed(path, model, handle);
  }
  DosError Publish(FileHandle handle) override { return host_.Publish(handle); }
  DosError Write(FileHandle handle, const char* bytes, std::size_t count, std::size_t& put) override {
    return host_.Write(handle, bytes, count, put);
  }
  DosError Close(FileHandle handle) override { return host_.Close(handle); }
  DosError Erase(std::string_view path) override { return host_.Erase(path); }
  DosError Rename(std::string_view from, std::string_view to) override {
    if (step_ == Step::kRenamingToBackup) MoveAway();
    return host_.Rename(from, to);
  }
  bool Exists(std::string_view path) override { return host_.Exists(path); }
  std::string LastErrorText() const override { return host_.LastErrorText(); }

 private:
  void MoveAway() {
    if (moved_) return;
    moved_ = true;
    fs::rename(program_, backup_);
  }

  Step step_;
  std::string program_;
  std::string backup_;
  bool moved_ = false;
  HostJobFiles host_;
};

// klv-convert makes no NAME.TXT: a run that loses the race names the program it no longer finds.
TEST(KlvConvertRace, ARunThatLosesTheProgramNamesTheProgram) {
  const test::TempDir temp("klv-race");
  const std::string program = (temp.Path() / "GAME.BAS").string();
  for (const RacedFiles::Step step : {RacedFiles::Step::kMakingTheText, RacedFiles::Step::kRenamingToBackup}) {
    fs::remove_all(temp.Path());
    test::CopyCorpusFile(kBall, program);
    const SidePaths sides = SideNamesOf(program);
    RacedFiles files(step, program, sides.backup);
    TextSink sink(files, program, sides);
    JobProgress progress;
    const JobOutcome outcome = ConversionJob(ConversionRequest{program, {}, false, {}, 1}, files, files, sink, progress);
    EXPECT_EQ(NotConverted(program, outcome),
              "klv-convert: " + program + ": cannot write " + program + ": No such file or directory");
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(temp.Path()), fs::directory_iterator()),
              std::set<fs::path>{sides.backup});
  }
}

// A failure carries its step as a value and the system's words for it: the front end asks no
// file service or sink afterwards, and the fatal report keeps its step names.
TEST(KlvConvertFailures, TheOutcomeCarriesTheStepAndTheSystemsReason) {
  const struct {
    JobStep step;
    const char* label;
  } labels[] = {{JobStep::kSourceOpen, "source open"},   {JobStep::kSourceRead, "source read"},
                {JobStep::kTextOpen, "text open"},       {JobStep::kTextRead, "text read"},
                {JobStep::kOutputWrite, "output write"}, {JobStep::kOutputName, "output name"},
                {JobStep::kOutputClose, "output close"}, {JobStep::kRenameText, "rename text"},
                {JobStep::kRenameToBackup, "rename to backup"}};
  for (const auto& row : labels) EXPECT_EQ(Label(row.step), row.label);

  const test::TempDir temp("klv-reason");
  const std::string program = (temp.Path() / "GAME.BAS").string();
  JobProgress progress;
  {
    SCOPED_TRACE("the program is missing");
    HostJobFiles files;
    TextSink sink(files, program, SideNamesOf(program));
    const JobOutcome outcome = ConversionJob(ConversionRequest{program, {}, false, {}, 1}, files, files, sink, progress);
    EXPECT_EQ(outcome.step, JobStep::kSourceOpen);
    EXPECT_EQ(outcome.reason, "No such file or directory");
    EXPECT_EQ(NotConverted(program, outcome), "klv-convert: " + program + ": cannot read it: No such file or directory");
  }
  {
    SCOPED_TRACE("the text's directory cannot be made");
    test::CopyCorpusFile(kBall, program);
    const std::string text = (temp.Path() / "GAME.BAS" / "sub" / "GAME.TXT").string();
    HostJobFiles files(temp.Path().string());  // the output root, as -o gives it
    OutputDirSink sink(files, text, program);
    const JobOutcome outcome = ConversionJob(ConversionRequest{program, {}, false, {}, 1}, files, files, sink, progress);
    EXPECT_EQ(outcome.result, JobResult::kRefused);
    EXPECT_EQ(outcome.reason, "Not a directory");
    EXPECT_EQ(NotConverted(program, outcome),
              "klv-convert: " + program + ": cannot write " + program + ": Not a directory");  // the file in the way
  }
}

// klv-convert's files answer with the same DOS codes as the drives: a path in circles is one
// that cannot be followed, a name taken is 80.
TEST(KlvConvertFailures, HostFilesShareTheDrivesErrnoMap) {
  const test::TempDir temp("klv-errno");
  const fs::path loop = temp.Path() / "LOOP.BAS";
  fs::create_symlink(loop, loop);
  HostJobFiles files;
  FileHandle handle = -1;
  EXPECT_EQ(files.OpenRead(loop.string(), handle), DosError::kPathNotFound);
  EXPECT_EQ(files.LastErrorText(), "Too many levels of symbolic links");
  const fs::path a = temp.Path() / "A.BAS";
  const fs::path b = temp.Path() / "B.BAS";
  test::CopyCorpusFile(kBall, a.string());
  test::CopyCorpusFile(kBall, b.string());
  EXPECT_EQ(files.Rename(a.string(), b.string()), DosError::kFileExists);
}

// Three runs at once on one program, their messages on one standard error: one converts it, the
// others say why they did not, each message a line of its own that names a file that is there or
// was: the program or its backup.
TEST(KlvConvertRace, ThreeRunsAtOnceNameOnlyTheProgramAndItsBackup) {
  const test::TempDir temp("klv-three-runs");
  const fs::path dir = temp.Path();
  const std::string script = "cd " + test::ShellQuote(dir.string()) + " && for round in $(seq 40); do rm -f G.*; " +
                             "cp " + test::ShellQuote((fs::path(test::CorpusDir()) / kBall).string()) + " G.BAS; " +
                             "for run in 1 2 3; do " + test::ShellQuote(kKlvConvert) + " -v G.BAS 2>>e & done; wait; " +
                             "ls G.*; done; cat e";
  const test::CommandResult rounds = test::RunShell(script);
  ASSERT_EQ(rounds.status, 0) << rounds.out.substr(0, 2000);
  const std::string done = "klv-convert: G.BAS: converted; the program is kept as G.KLV";
  // Found between another run's two renames: the program is made again from its backup.
  const std::string restored = "klv-convert: G.BAS: was missing: converted again from G.KLV";
  const std::set<std::string> messages = {
      done,
      restored,
      "klv-convert: G.KLV: G.BAS is in the way; not converted",  // made again from the backup by another
      "klv-convert: G.BAS: cannot rename G.BAS: File exists",     // made again by another between the renames
      "klv-convert: G.KLV: cannot rename G.BAS: File exists",
      "klv-convert: G.BAS: G.KLV is in the way; not converted",
      // Converted by another before it was looked at.
      "klv-convert: G.BAS: converted already; the program is kept as G.KLV",
      "klv-convert: G.BAS: cannot read it: No such file or directory",      // moved away before it was opened
      "klv-convert: G.BAS: cannot write G.BAS: No such file or directory",  // moved away while it was converted
      "klv-convert: G.BAS: cannot write G.KLV: File exists",                // converted by another meanwhile
  };
  std::size_t converted = 0;
  std::size_t listed = 0;
  for (const std::string& line : Lines(rounds.out)) {
    if (line == "G.BAS" || line == "G.KLV") {
      ++listed;
      continue;
    }
    if (line.starts_with("klv-convert: 1 file: ")) continue;  // each run's summary
    converted += line == done || line == restored ? 1 : 0;
    EXPECT_TRUE(messages.count(line) == 1) << line;
  }
  EXPECT_EQ(listed, 80u);
  EXPECT_EQ(converted, 40u);
  EXPECT_EQ(test::ReadHostFile(dir / "G.KLV"), test::ReadHostFile(fs::path(test::CorpusDir()) / kBall));
}

}  // namespace
}  // namespace klv
