// klv-convert as a filter that GNU parallel maps over files: the forms doc/archives.md shows give the
// same texts as klv-convert run on each file alone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using klv::test::kKlvConvert;

namespace fs = std::filesystem;

const char* const kPrograms[] = {
    "microsoft__MS-DOS__MORTGAGE.BAS",         "microsoft__MS-DOS__CALENDAR.BAS",
    "danvk__gwbasic-decoder__GAME.BAS",        "robhagemans__hoard-of-gwbasic__APP.BAS",
    "robhagemans__hoard-of-gwbasic__WDGRAF.BAS", "robhagemans__hoard-of-gwbasic__snakes.BAS",
};

// Each test works on its own copies of the corpus programs, so the text files written beside them
// leave the corpus as it is.
class ParallelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (test::RunCommand({"parallel", "--version"}).status != 0) GTEST_SKIP() << "GNU parallel is not installed";
    for (const char* name : kPrograms) {
      files_.push_back(test::CopyCorpusFile(name, dir_ / name).string());
    }
  }

  static std::string AloneText(const std::string& file) {
    // An empty text fails here, as two conversions that both gave nothing would compare equal.
    std::string text = test::ConvertedText(file);
    EXPECT_FALSE(text.empty()) << file;
    return text;
  }

  // Declared before dir_, which is initialised from its path.
  const test::TempDir temp_{"klv-parallel"};
  const fs::path dir_ = temp_.Path();
  std::vector<std::string> files_;
};

TEST_F(ParallelTest, KeptInOrderTheTextsAreThoseOfOneFileAtATime) {
  std::string expected;
  for (const std::string& file : files_) expected += AloneText(file);
  // -k puts the outputs in argument order although four jobs run at once; without it they come as
  // the jobs finish.
  std::vector<std::string> args = {"parallel", "--will-cite", "-j", "4", "-k", kKlvConvert, "--stdout", ":::"};
  args.insert(args.end(), files_.begin(), files_.end());
  const test::CommandResult run = test::RunCommand(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

TEST_F(ParallelTest, OneTextFilePerProgram) {
  // The inner command is quoted as a whole, so its redirection is left to the shell that parallel
  // starts for each file. There {} is the file and {.} the same path without its extension, so
  // APP.BAS is written to APP.TXT.
  std::string command = "parallel --will-cite -j 4 " + test::ShellQuote(kKlvConvert + " --stdout {} > {.}.TXT") + " :::";
  for (const std::string& file : files_) command += " " + test::ShellQuote(file);
  const test::CommandResult run = test::RunShell(command);
  ASSERT_EQ(run.status, 0) << run.out;
  for (const std::string& file : files_) {
    const fs::path text = fs::path(file).replace_extension(".TXT");
    EXPECT_EQ(test::ReadHostFile(text), AloneText(file)) << text;
  }
}

}  // namespace
}  // namespace klv
