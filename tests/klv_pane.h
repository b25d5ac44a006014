#pragma once
// klv in a tmux pane (tests/tmux_pane.h), as the end-to-end tests of key P drive it: a program
// as the picker lists it, picked with the arrow keys, and the print file that P leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace klv::test {

// The picker's frame title on the start directory.
inline constexpr const char* kPickerTitle = "C:\\\u2550";

// "GAME.BAS" as the picker lists it: the name padded to 8, then the extension.
inline std::string PickerEntry(const std::string& dosName) {
  const std::size_t dot = dosName.find('.');
  std::string base = dosName.substr(0, dot);
  base.resize(8, ' ');
  return base + dosName.substr(dot);
}

// A corpus program and the DOS name it is printed under.
struct CorpusProgram {
  const char* corpusName;
  const char* dosName;
};

// Copies the program into dir under its DOS name, writable, over any copy there.
inline void CopyProgramInto(const CorpusProgram& program, const std::filesystem::path& dir) {
  const std::filesystem::path to = dir / program.dosName;
  std::filesystem::copy_file(std::filesystem::path(CorpusDir()) / program.corpusName, to,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

// The print files (KLV$nnnn.LST) in dir.
inline std::set<std::string> PrintFilesIn(const std::filesystem::path& dir) {
  static const std::regex kName(R"(KLV\$[0-9]{1,5}\.LST)");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, kName)) names.insert(name);
  }
  return names;
}

// P, the program picked with the arrow keys and Enter, klv started in startDir; the name of the
// print file it made there (empty when none appeared within wait).
inline std::string PrintPickedProgram(const TmuxPane& pane, const std::filesystem::path& startDir,
                                      const std::string& dosName, std::chrono::milliseconds wait) {
  const std::set<std::string> before = PrintFilesIn(startDir);
  pane.Keys({"p"});
  const std::string entry = PickerEntry(dosName);
  if (!pane.WaitFor(entry)) {
    ADD_FAILURE() << "no " << entry << " in the picker\n" << pane.Capture();
    return {};
  }
  // The bar starts on the first entry, the row below the picker's title.
  const std::vector<std::string> rows = pane.Lines();
  int titleRow = -1;
  int entryRow = -1;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    if (titleRow < 0 && rows[r].find(kPickerTitle) != std::string::npos) titleRow = r;
    if (rows[r].find(entry) != std::string::npos) entryRow = r;
  }
  if (titleRow < 0 || entryRow <= titleRow) {
    ADD_FAILURE() << "cannot place " << entry << " in the picker\n" << pane.Capture();
    return {};
  }
  for (int r = titleRow + 1; r < entryRow; ++r) pane.Keys({"Down"});
  pane.Keys({"Enter"});
  std::string made;
  WaitUntil(
      [&] {
        for (const std::string& name : PrintFilesIn(startDir)) {
          if (!before.contains(name)) made = name;
        }
        return !made.empty();
      },
      wait);
  EXPECT_FALSE(made.empty()) << "no print file for " << dosName << "\n" << pane.Capture();
  return made;
}

}  // namespace klv::test
