// The real klv in a tmux pane, started where it cannot show its screen: it
// ends at once with exit code 1 and one line that says why, instead of
// drawing on a terminal that cannot show it or ending without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs_under_test.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace {

using klv::test::kKlv;

namespace fs = std::filesystem;

TEST(KlvStart, WithoutAUsableTerminalItSaysWhyAndEnds) {
  if (!klv::test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is not built";
  const struct {
    const char* what;
    std::string term;
    bool stdinFromNull;
    std::string reason;
  } rows[] = {
      {"a terminal that cannot place the cursor", "dumb", false,
       "klv: the terminal type cannot place the cursor (TERM=dumb)"},
      {"an unknown terminal", "no-such-terminal", false, "klv: the terminal type is unknown (TERM)"},
      {"no terminal on the standard input", "tmux-256color", true, "klv: the standard input is not a terminal"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const klv::test::TempDir home("klv-start");
    klv::test::PaneOptions options;
    options.workDir = home.Path();
    options.environment.push_back("TERM=" + row.term);
    options.environment.push_back("XDG_CONFIG_HOME=" + (home.Path() / "config").string());
    const std::vector<std::string> command =
        row.stdinFromNull ? std::vector<std::string>{"sh", "-c", "exec \"$0\" </dev/null", kKlv}
                          : std::vector<std::string>{kKlv};
    const klv::test::TmuxPane pane(command, options);
    ASSERT_EQ(pane.WaitForExit(), 1) << pane.Capture();
    const std::vector<std::string> lines = pane.Lines();
    const auto exitLine = std::find(lines.begin(), lines.end(), "exit=1");
    ASSERT_NE(exitLine, lines.end()) << pane.Capture();
    // The reason is the one line the program wrote.
    ASSERT_NE(exitLine, lines.begin()) << pane.Capture();
    EXPECT_EQ(*(exitLine - 1), row.reason) << pane.Capture();
    EXPECT_EQ(std::count_if(lines.begin(), exitLine, [](const std::string& l) { return !l.empty(); }), 1)
        << pane.Capture();
  }
}

// The directory klv was started in is removed under it: the next key that
// needs drive C: ends the program with a line that names the directory.
TEST(KlvStart, AStartDirectoryRemovedWhileItRunsEndsItWithAClearMessage) {
  if (!klv::test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is not built";
  for (const char* key : {"c", "Escape"}) {
    SCOPED_TRACE(key);
    const klv::test::TempDir home("klv-start");
    const fs::path start = home.Path() / "start";
    fs::create_directories(start);
    klv::test::WriteHostFile(start / "GAME.BAS", std::string("\xFF\x00\x00", 3));
    klv::test::PaneOptions options;
    options.workDir = start;
    options.environment.push_back("XDG_CONFIG_HOME=" + (home.Path() / "config").string());
    const klv::test::TmuxPane pane({kKlv}, options);
    // The first start's notice, then the menu.
    ASSERT_TRUE(pane.WaitFor("Default one created")) << pane.Capture();
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitFor("Current Dir is C:\\")) << pane.Capture();
    fs::remove_all(start);
    pane.Keys({key});
    ASSERT_EQ(pane.WaitForExit(), 1) << pane.Capture();
    // A long path wraps in the pane: the lines are read as one.
    std::string shown = pane.Capture();
    std::erase(shown, '\n');
    EXPECT_NE(shown.find("klv: " + start.string() + " was removed while KLV ran."), std::string::npos) << shown;
  }
}

}  // namespace
