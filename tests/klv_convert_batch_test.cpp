// klv-convert on archives, run as a program: trees, an output directory, files side by side,
// standard input, and files that are not programs at all.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/klv_convert_fixture.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace klv {
namespace {

using klv::test::kKlvConvert;
using klv::test::kBall;
using klv::test::kCalendar;
using klv::test::kApp;
using klv::test::kDamaged;
using klv::test::kProtected;

namespace fs = std::filesystem;

// Hides the fixture's Run with one that merges both streams, so a test can look for messages and
// output in one string. The price is that this Run takes no file for standard input.
class KlvConvertBatch : public test::KlvConvertRun {
 protected:
  KlvConvertBatch() : KlvConvertRun("klv-batch-run") {}
  // Its two streams together.
  test::CommandResult Run(std::vector<std::string> args) const {
    // The program goes in front so that Joined quotes its path like the other arguments; args is a
    // copy, and the caller's list stays as it was.
    args.insert(args.begin(), kKlvConvert);
    return test::RunShell("cd " + test::ShellQuote(dir_.string()) + " && " + Joined(args));
  }
  static std::string Joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + test::ShellQuote(a);
    return line;
  }
};

TEST_F(KlvConvertBatch, ATreeIntoAnOutputDirectoryLeavesTheProgramsAloneAndNeverOverwrites) {
  Copy(kBall, "arc/BALL.BAS");
  Copy(kCalendar, "arc/disk1/cal.bas");
  Copy(kApp, "arc/disk1/deep/APP.Bas");
  Copy(kDamaged, "arc/disk2/BROKEN.BAS");
  Copy(kProtected, "arc/disk2/SECRET.BAS");
  test::WriteHostFile(dir_ / "arc/README.TXT", "not a program");
  fs::create_symlink(dir_ / "arc/BALL.BAS", dir_ / "arc/disk2/LINK.BAS");
  // Tree lists files only, but the symbolic link and README.TXT are among them, so a later
  // comparison notices any file added to the archive or taken away from it.
  const std::set<std::string> before = Tree(dir_ / "arc");

  const test::CommandResult run = Run({"-r", "-o", "out", "arc"});
  EXPECT_EQ(run.status, 1) << run.out;  // the damaged and the protected one
  EXPECT_EQ(Tree(dir_ / "arc"), before);
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/BALL.BAS"), Corpus(kBall));
  // One directory argument is mirrored without its own name: arc/disk1/cal.bas becomes
  // out/disk1/cal.bas, with the case of each name kept. The two failures, the README and the link
  // leave nothing here.
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"BALL.BAS", "disk1/cal.bas", "disk1/deep/APP.Bas"}));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/BALL.BAS"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/disk1/cal.bas"), TextOf(kCalendar));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/disk1/deep/APP.Bas"), TextOf(kApp));
  EXPECT_NE(run.out.find("klv-convert: arc/disk2/BROKEN.BAS: damaged"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("klv-convert: arc/disk2/SECRET.BAS: protected; --unprotect converts it"), std::string::npos)
      << run.out;
  // The link points to a program that the walk finds anyway under its own name, so it is passed
  // over without a message.
  EXPECT_EQ(run.out.find("LINK.BAS"), std::string::npos) << run.out;

  // A private program gives a private text.
  EXPECT_EQ(fs::status(dir_ / "out/BALL.BAS").permissions(), fs::status(dir_ / "arc/BALL.BAS").permissions());
  fs::permissions(dir_ / "arc/disk1/cal.bas", fs::perms::owner_read | fs::perms::owner_write);
  // A file named directly goes straight into the output directory: private/cal.bas, without disk1.
  // ASSERT, because the next line reads the mode of that file.
  ASSERT_EQ(Run({"-o", "private/", "arc/disk1/cal.bas"}).status, 0);
  EXPECT_EQ(fs::status(dir_ / "private/cal.bas").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // Again: every text is there already, and stays as it is; the one edited since is the failure.
  test::WriteHostFile(dir_ / "out/BALL.BAS", "edited by hand");
  const test::CommandResult again = Run({"--recursive", "--output-dir=out", "arc"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("klv-convert: arc/BALL.BAS: out/BALL.BAS holds another text; kept as it is"),
            std::string::npos) << again.out;
  // The three not converted are the edited BALL.BAS, the damaged program and the protected one;
  // the two up to date are cal.bas and APP.Bas. The README and the link are not counted.
  EXPECT_NE(again.out.find("5 files: 0 converted, 2 up to date, 3 not converted"), std::string::npos) << again.out;
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/BALL.BAS"), "edited by hand");
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"BALL.BAS", "disk1/cal.bas", "disk1/deep/APP.Bas"}));
}

TEST_F(KlvConvertBatch, SideBySideTheMessagesAndTextsAreThoseOfOneAtATime) {
  std::vector<std::string> files;
  int n = 0;
  // The order of a directory iterator is unspecified, so the copies get plain numbered names and
  // the list is sorted afterwards. The sort goes by characters, which puts F10.BAS before F2.BAS;
  // that does no harm, as it only has to be one fixed order.
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    const std::string name = "F" + std::to_string(n++) + ".BAS";
    fs::copy_file(e.path(), dir_ / name);
    files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  auto args = [&](std::vector<std::string> options) {
    options.insert(options.end(), files.begin(), files.end());
    return options;
  };
  const test::CommandResult one = test::RunCommand(args({kKlvConvert, "--stdout", "-j", "1"}));
  const test::CommandResult many = test::RunCommand(args({kKlvConvert, "--stdout", "--jobs", "8"}));
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err, one.err);

  // In place: the same messages, and every file as one at a time leaves it.
  const fs::path copyA = dir_ / "a";
  const fs::path copyB = dir_ / "b";
  // Converting in place rewrites the files, so each run needs a fresh directory of its own with
  // the same names in it. Relative names then keep the messages of both runs comparable.
  for (const fs::path& copy : {copyA, copyB}) {
    fs::create_directory(copy);
    for (const std::string& f : files) fs::copy_file(dir_ / f, copy / f);
  }
  const test::CommandResult a = test::RunShell("cd " + test::ShellQuote(copyA.string()) + " && " +
                                               Joined(args({kKlvConvert, "-j1"})));
  const test::CommandResult b = test::RunShell("cd " + test::ShellQuote(copyB.string()) + " && " +
                                               Joined(args({kKlvConvert, "-j8"})));
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
  // The sets of names are compared first because the loop below walks only the first copy; a file
  // that only the second one had would otherwise go unnoticed.
  EXPECT_EQ(Tree(copyA), Tree(copyB));
  for (const std::string& f : Tree(copyA)) EXPECT_EQ(test::ReadHostFile(copyA / f), test::ReadHostFile(copyB / f)) << f;
}

// The lines before the place where a program breaks are what can be saved of it: they reach
// standard output, side by side as one at a time, and the message says where it broke.
TEST_F(KlvConvertBatch, ADamagedProgramsLinesBeforeTheDamageReachStandardOutput) {
  const std::string whole = Corpus("robhagemans__hoard-of-gwbasic__AUTORACE.BAS");
  test::WriteHostFile(dir_ / "HALF.BAS", whole.substr(0, whole.size() / 2));  // a record starts at the half
  // Two bytes of the next record are left over, so the program breaks inside the line that starts
  // at size / 2. That offset is the one the message must name, not the end of the file.
  test::WriteHostFile(dir_ / "CUT.BAS", whole.substr(0, whole.size() / 2 + 2));
  Copy(kBall, "BALL.BAS");
  // Run merges the streams, so -q is needed to keep messages out of the text that serves as the
  // expected output below.
  const test::CommandResult half = Run({"-q", "--stdout", "HALF.BAS"});
  ASSERT_EQ(half.status, 0);
  // Guards the comparison below: with an empty or tiny text it would prove little about lines
  // being saved.
  ASSERT_GT(half.out.size(), 10000u);
  for (const char* jobs : {"1", "4"}) {
    // RunCommand keeps the two streams apart, which lets the output be compared exactly while the
    // message is looked for in err. It does not change directory here, hence the full paths.
    const test::CommandResult run = test::RunCommand(
        {kKlvConvert, "--stdout", "-j", jobs, (dir_ / "CUT.BAS").string(), (dir_ / "BALL.BAS").string()});
    EXPECT_EQ(run.status, 1) << jobs;
    EXPECT_EQ(run.out, half.out + TextOf(kBall)) << jobs;
    EXPECT_NE(run.err.find("CUT.BAS: damaged: it ends inside the line at byte " + std::to_string(whole.size() / 2)),
              std::string::npos)
        << run.err;
  }
}

TEST_F(KlvConvertBatch, StandardInputIsAFilterWithStdoutOnly) {
  const fs::path ball = Copy(kBall, "BALL.BAS");
  const test::CommandResult filtered =
      test::RunShell(Joined({kKlvConvert, "-q", "--stdout", "-"}) + " < " + test::ShellQuote(ball.string()));
  EXPECT_EQ(filtered.status, 0);
  EXPECT_EQ(filtered.out, TextOf(kBall));
  const test::CommandResult inPlace = Run({"-"});
  // Status 2 marks a mistake in the command line, as against 1 for a file that could not be
  // converted.
  EXPECT_EQ(inPlace.status, 2);
  EXPECT_NE(inPlace.out.find("goes only with --stdout"), std::string::npos) << inPlace.out;
}

// Nothing that is not a regular file is read or moved: a FIFO would hang, a device never end.
TEST_F(KlvConvertBatch, FilesThatAreNotProgramsAreRefusedAtOnce) {
  // Nobody writes to this FIFO, so a plain open for reading would block. ASSERT, because the rows
  // below mean nothing without it.
  ASSERT_EQ(::mkfifo((dir_ / "FIFO.BAS").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "ZERO.BAS");
  fs::create_directory(dir_ / "DIR.BAS");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {{"FIFO.BAS"}, "klv-convert: FIFO.BAS: cannot read it: it is not a regular file"},
      {{"--stdout", "FIFO.BAS"}, "klv-convert: FIFO.BAS: cannot read it: it is not a regular file"},
      {{"ZERO.BAS"}, "klv-convert: ZERO.BAS: cannot read it: it is not a regular file"},
      {{"--stdout", "ZERO.BAS"}, "klv-convert: ZERO.BAS: cannot read it: it is not a regular file"},
      {{"DIR.BAS"}, "klv-convert: DIR.BAS: a directory; --recursive converts the programs in it"},
  };
  for (const auto& row : rows) {
    // If the program hangs after all, timeout ends it after 20 seconds with a status of its own,
    // 124, and the check for status 1 fails instead of the whole test run standing still.
    std::vector<std::string> args = {"timeout", "20"};
    args.push_back(kKlvConvert);
    args.insert(args.end(), row.args.begin(), row.args.end());
    const test::CommandResult run = test::RunShell("cd " + test::ShellQuote(dir_.string()) + " && " + Joined(args));
    EXPECT_EQ(run.status, 1) << Joined(row.args) << ": " << run.out;
    EXPECT_NE(run.out.find(row.message), std::string::npos) << run.out;
  }
  // DIR.BAS is missing from the set because this Tree leaves directories out. The set also shows
  // that no .KLV file was made for anything refused.
  EXPECT_EQ(Tree(dir_), (std::set<std::string>{"FIFO.BAS", "ZERO.BAS"}));
  EXPECT_TRUE(fs::is_fifo(dir_ / "FIFO.BAS"));
  // is_symlink looks at the link itself, so this fails if the link was replaced by a file.
  EXPECT_TRUE(fs::is_symlink(dir_ / "ZERO.BAS"));
}

TEST_F(KlvConvertBatch, TheSameFileTwiceIsConvertedOnceAndIsNoFailure) {
  const fs::path ball = Copy(kBall, "BALL.BAS");
  // Two spellings of one path: comparing the names as text would not find the duplicate.
  const test::CommandResult run = Run({"BALL.BAS", "./BALL.BAS"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("klv-convert: ./BALL.BAS: the same file as BALL.BAS; taken once"), std::string::npos) << run.out;
  // In place, the program's own bytes are kept under .KLV and the text takes the .BAS name. A
  // second round over the same file would start from that text.
  EXPECT_EQ(test::ReadHostFile(dir_ / "BALL.KLV"), Corpus(kBall));
  EXPECT_EQ(test::ReadHostFile(ball), TextOf(kBall));
}

TEST_F(KlvConvertBatch, HelpAndVersionThatCannotBeWrittenAreFailures) {
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails for lack of space. Only standard output is sent there, so the
    // message still arrives through standard error.
    const test::CommandResult run = test::RunShell(Joined({kKlvConvert, option}) + " > /dev/full");
    EXPECT_EQ(run.status, 1) << option;
    EXPECT_NE(run.out.find("cannot write to standard output"), std::string::npos) << run.out;
  }
}

TEST_F(KlvConvertBatch, UsageErrors) {
  // X.BAS is never created. Status 2 rather than 1 therefore shows that the options are judged
  // before the file is looked for.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o"}, {"-j", "0", "X.BAS"}, {"--jobs=many", "X.BAS"}, {"-o", "out", "--stdout", "X.BAS"}}) {
    const test::CommandResult run = Run(args);
    EXPECT_EQ(run.status, 2) << Joined(args);
    EXPECT_NE(run.out.find("Try 'klv-convert --help'"), std::string::npos) << run.out;
  }
}

// On a terminal: a progress line while it works, and a summary that counts every file.
TEST_F(KlvConvertBatch, OnATerminalARunEndsWithASummary) {
  if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Copy(kBall, "arc/BALL.BAS");
  Copy(kCalendar, "arc/CAL.BAS");
  Copy(kDamaged, "arc/BROKEN.BAS");
  Copy(kProtected, "arc/SECRET.BAS");
  test::PaneOptions options;
  options.workDir = dir_;
  // The summary has 75 characters and must stay on one row to be found whole; the wide pane leaves
  // room for longer messages too.
  options.width = 160;
  test::TmuxPane pane({kKlvConvert, "-r", "-o", "out", "arc"}, options);
  ASSERT_TRUE(pane.Started());
  // The wait comes before the checks of the screen, so that they see the final state and not a
  // progress line still being drawn.
  ASSERT_EQ(pane.WaitForExit(), 1) << pane.Capture();
  EXPECT_TRUE(pane.Shows("klv-convert: 4 files: 2 converted, 2 not converted (1 damaged, 1 protected)")) << pane.Capture();
  EXPECT_FALSE(pane.Shows("klv-convert: 4 of 4 files")) << "the progress line is cleared: " << pane.Capture();
}

}  // namespace
}  // namespace klv
