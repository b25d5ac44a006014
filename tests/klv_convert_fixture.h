#pragma once
// klv-convert run as a program in a directory of the test's own, with corpus programs copied in:
// the fixture the tests of klv-convert's command line share.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv::test {

class KlvConvertRun : public ::testing::Test {
 protected:
  explicit KlvConvertRun(const std::string& tempPrefix) : temp_(tempPrefix) {}

  std::filesystem::path Copy(const std::string& corpusName, const std::string& to) const {
    return CopyCorpusFile(corpusName, dir_ / to);
  }
  static std::string Corpus(const std::string& name) { return ReadHostFile(std::filesystem::path(CorpusDir()) / name); }
  static std::string TextOf(const std::string& corpusName) {
    return ConvertedText(std::filesystem::path(CorpusDir()) / corpusName);
  }
  // klv-convert in dir_, its two streams apart; shellInput: what the shell puts on its standard input.
  CommandResult Run(const std::vector<std::string>& args, const std::string& shellInput = "/dev/null") const {
    std::string line = "cd " + ShellQuote(dir_.string()) + " && exec " + ShellQuote(kKlvConvert);
    for (const std::string& a : args) line += " " + ShellQuote(a);
    return RunCommand({"sh", "-c", line + " <" + ShellQuote(shellInput)});
  }
  // Every file below under (directories left out), as relative paths; none where it is not.
  static std::set<std::string> Tree(const std::filesystem::path& under) {
    std::set<std::string> files;
    if (!std::filesystem::exists(under)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(under)) {
      if (!e.is_directory()) files.insert(e.path().lexically_relative(under).string());
    }
    return files;
  }

  // First, so that it goes last.
  const TempDir temp_;
  const std::filesystem::path dir_ = temp_.Path();
};

}  // namespace klv::test
