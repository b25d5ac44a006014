// klv-convert -r on trees an unlucky or hostile user hands it: links already in the output
// directory, hard links, directories that cannot be searched, and a tree deeper than a path
// can name. Run as the real program.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_convert.h"
#include "cli/batch_inputs.h"
#include "cli/convert_options.h"
#include "platform/drives/host_unnamed_file.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using klv::test::kKlvConvert;
using klv::test::kBall;
using klv::test::kCalendar;

namespace fs = std::filesystem;

// Root may search any directory: the check of an unsearchable one runs as nobody.
constexpr uid_t kNobody = 65534;

class KlvConvertTree : public ::testing::Test {
 protected:
  fs::path Copy(const std::string& corpusName, const std::string& to) const {
    return test::CopyCorpusFile(corpusName, dir_ / to);
  }
  static std::string TextOf(const std::string& corpusName) {
    return test::ConvertedText(fs::path(test::CorpusDir()) / corpusName);
  }
  test::CommandResult Run(const std::vector<std::string>& args) const {
    std::string line = "cd " + test::ShellQuote(dir_.string()) + " && " + test::ShellQuote(kKlvConvert);
    for (const std::string& a : args) line += " " + test::ShellQuote(a);
    return test::RunShell(line);
  }
  // Every entry below under (links as links), as relative paths.
  static std::set<std::string> Tree(const fs::path& under) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(under)) {
      entries.insert(e.path().lexically_relative(under).string());
    }
    return entries;
  }

  const test::TempDir temp_{"klv-tree-run"};
  const fs::path dir_ = temp_.Path();
};

// A link in the output directory, made there before the run (by the user or by someone who
// may write there), never takes a text outside it.
TEST_F(KlvConvertTree, ALinkInTheOutputDirectoryIsAnErrorNamingItAndNothingIsWrittenThroughIt) {
  const struct {
    const char* link;    // below out/
    const char* target;  // relative to the link
  } rows[] = {
      {"sub", "../victim"},
      {"sub", "../victim/missing"},
      {"deep/sub", "../../victim"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.link);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "victim");
    Copy(kBall, "tree/sub/B.BAS");
    Copy(kCalendar, "tree/deep/sub/C.BAS");
    Copy(kCalendar, "tree/TOP.BAS");
    fs::create_directories((dir_ / "out" / row.link).parent_path());
    fs::create_symlink(row.target, dir_ / "out" / row.link);

    const test::CommandResult run = Run({"-r", "-o", "out", "tree"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(fs::is_empty(dir_ / "victim")) << run.out;
    EXPECT_NE(run.out.find(": cannot write out/" + std::string(row.link) + ": it is a symbolic link"), std::string::npos)
        << run.out;
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/TOP.BAS"), TextOf(kCalendar));
    EXPECT_TRUE(fs::is_symlink(dir_ / "out" / row.link));
  }
}

// Without unnamed files the text is written under a hidden name first: in the same directory,
// entered the same way.
TEST_F(KlvConvertTree, HiddenNamesStayInTheDirectoryEnteredSafely) {
  fs::create_directories(dir_ / "victim");
  Copy(kBall, "tree/sub/B.BAS");
  Copy(kBall, "tree/ok/B.BAS");
  fs::create_directories(dir_ / "out");
  fs::create_directory_symlink(dir_ / "victim", dir_ / "out/sub");
  // Through the real binary on a file system without unnamed files (the preloaded shim).
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The sanitizer's runtime would otherwise insist on coming first.
  const std::string asanOptions = (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  const test::CommandResult run = test::RunShell(
      "cd " + test::ShellQuote(dir_.string()) + " && " + test::ShellQuote(KLV_PRELOADABLE_CONVERT) +
          " -v -j 1 -r -o out tree",
      {std::string("LD_PRELOAD=") + KLV_NO_TMPFILE_SHIM, "ASAN_OPTIONS=" + asanOptions});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("klv-convert: tree/sub/B.BAS: cannot write out/sub: it is a symbolic link"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("klv-convert: tree/ok/B.BAS: converted into out/ok/B.BAS"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(dir_ / "victim"));
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"ok", "ok/B.BAS", "sub"}));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/ok/B.BAS"), TextOf(kBall));
}

// A text into a directory the run made is made under its own name once it is complete; into a
// directory that was there before, it is made under another name first and then renamed (on a
// file system without unnamed files, the preloaded shim): the shim kills the run right after a
// rename onto the name asked for, and only the second kind of directory sees one.
TEST_F(KlvConvertTree, OnlyDirectoriesTheRunMadeGetTheirTextsUnderTheirNamesAtOnce) {
  Copy(kBall, "tree/made/N.BAS");
  Copy(kCalendar, "tree/there/T.BAS");
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = (asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
  const struct {
    const char* renamedOnto;
    bool killed;
  } rows[] = {{"N.BAS", false}, {"T.BAS", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.renamedOnto);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out/there");
    const test::CommandResult run = test::RunShell(
        "cd " + test::ShellQuote(dir_.string()) + " && " + test::ShellQuote(KLV_PRELOADABLE_CONVERT) +
            " -j 1 -r -o out tree",
        {std::string("LD_PRELOAD=") + KLV_NO_TMPFILE_SHIM, "ASAN_OPTIONS=" + asanOptions,
         std::string("KLV_SHIM_KILL_AFTER_RENAME=") + row.renamedOnto});
    EXPECT_EQ(run.status, row.killed ? 128 + SIGKILL : 0) << run.out;
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/made/N.BAS"), TextOf(kBall));
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/there/T.BAS"), TextOf(kCalendar));
    EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"made", "made/N.BAS", "there", "there/T.BAS"}));
  }
}

// Made under its name at once or not, a text that cannot be written whole leaves nothing, and a
// text longer than a block is written as it comes; a second run finds them all up to date.
TEST_F(KlvConvertTree, TextsIntoDirectoriesTheRunMadeAreWholeOrGone) {
  constexpr const char* kPrime = "microsoft__MS-DOS__PRIME.BAS";  // a text of about 100 bytes
  Copy(kPrime, "tree/a/SMALL.BAS");
  Copy(kCalendar, "tree/a/LONGER.BAS");
  const std::string large = test::LargeTokenizedProgram(300u << 10);
  {
    fs::create_directories(dir_ / "tree/b");
    std::FILE* f = std::fopen((dir_ / "tree/b/LARGE.BAS").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(large.data(), 1, large.size(), f), large.size());
    std::fclose(f);
  }
  const std::string smallText = TextOf(kPrime);
  ASSERT_LT(smallText.size(), 512u);
  ASSERT_GT(TextOf(kCalendar).size(), 1024u);
  // With SIGXFSZ ignored, a write past the limit (1 KiB blocks, or 512 bytes) fails with EFBIG.
  test::CommandResult run = test::RunShell("cd " + test::ShellQuote(dir_.string()) + " && trap '' XFSZ; ulimit -f 1; " +
                                           test::ShellQuote(kKlvConvert) + " -j 1 -r -o out tree/a");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("klv-convert: tree/a/LONGER.BAS: cannot write out/LONGER.BAS: File too large"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"SMALL.BAS"}));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/SMALL.BAS"), smallText);
  fs::remove_all(dir_ / "out");
  run = Run({"-r", "-o", "out", "tree"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/a/SMALL.BAS"), smallText);
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/a/LONGER.BAS"), TextOf(kCalendar));
  const std::string largeText = test::ReadHostFile(dir_ / "out/b/LARGE.BAS");
  EXPECT_GT(largeText.size(), 200u << 10);
  EXPECT_TRUE(largeText == test::ConvertedText(dir_ / "tree/b/LARGE.BAS")) << largeText.size();
  run = Run({"-v", "-r", "-o", "out", "tree"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("3 files: 0 converted, 3 up to date"), std::string::npos) << run.out;
}

// What a run killed outright or a crash before the last sync may leave, a text cut short, is
// found by the next run wherever it is cut, as is a text changed anywhere: the file there is
// kept as it is and the run fails. Only the very text is up to date.
TEST_F(KlvConvertTree, ATextCutShortOrChangedAnywhereIsFoundByTheNextRun) {
  const std::string large = test::LargeTokenizedProgram(300u << 10);
  fs::create_directories(dir_ / "tree");
  {
    std::FILE* f = std::fopen((dir_ / "tree/LARGE.BAS").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(large.data(), 1, large.size(), f), large.size());
    std::fclose(f);
  }
  const std::string text = test::ConvertedText(dir_ / "tree/LARGE.BAS");
  ASSERT_GT(text.size(), 3u * 64 * 1024);
  std::string changed = text;
  changed[64 * 1024 + 10] ^= 1;
  const struct {
    const char* name;
    std::string there;
    bool upToDate;
  } rows[] = {{"the very text", text, true},
              {"empty", "", false},
              {"cut at a block's end", text.substr(0, 64 * 1024), false},
              {"one byte short", text.substr(0, text.size() - 1), false},
              {"one byte more", text + "\n", false},
              {"a byte changed in the second block", changed, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    test::WriteHostFile(dir_ / "out/LARGE.BAS", row.there);
    const test::CommandResult run = Run({"-v", "-r", "-o", "out", "tree"});
    EXPECT_EQ(run.status, row.upToDate ? 0 : 1) << run.out;
    EXPECT_NE(run.out.find(row.upToDate ? "tree/LARGE.BAS: up to date in out/LARGE.BAS"
                                        : "tree/LARGE.BAS: out/LARGE.BAS holds another text; kept as it is"),
              std::string::npos)
        << run.out.substr(0, 2000);
    EXPECT_TRUE(test::ReadHostFile(dir_ / "out/LARGE.BAS") == row.there);
  }
}

// The output directory itself is the user's to choose, a link to a directory included.
TEST_F(KlvConvertTree, AnOutputDirectoryGivenAsALinkIsFollowed) {
  Copy(kBall, "tree/sub/B.BAS");
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink("real", dir_ / "out");
  const test::CommandResult run = Run({"-r", "-o", "out", "tree"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(test::ReadHostFile(dir_ / "real/sub/B.BAS"), TextOf(kBall));
}

// Snapshots made with hard links hold one file under many names: each name gets its text in
// the output directory, while in place the one file is converted once.
TEST_F(KlvConvertTree, HardLinksGiveEveryNameItsTextInAnOutputDirectory) {
  Copy(kBall, "tree/disk1/GAME.BAS");
  fs::create_directory(dir_ / "tree/disk2");
  fs::create_hard_link(dir_ / "tree/disk1/GAME.BAS", dir_ / "tree/disk2/GAME.BAS");
  fs::create_hard_link(dir_ / "tree/disk1/GAME.BAS", dir_ / "tree/disk2/OTHER.BAS");

  const test::CommandResult out = Run({"-r", "-o", "out", "tree"});
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_EQ(out.out.find("the same file"), std::string::npos) << out.out;
  for (const char* name : {"disk1/GAME.BAS", "disk2/GAME.BAS", "disk2/OTHER.BAS"}) {
    EXPECT_EQ(test::ReadHostFile(dir_ / "out" / name), TextOf(kBall)) << name;
  }
  // The same path given twice is still one input.
  const test::CommandResult twice = Run({"-o", "again", "tree/disk1/GAME.BAS", "tree/disk1/GAME.BAS"});
  EXPECT_EQ(twice.status, 0) << twice.out;
  EXPECT_NE(twice.out.find(": the same file as tree/disk1/GAME.BAS; taken once"), std::string::npos) << twice.out;

  const test::CommandResult inPlace = Run({"-r", "tree"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.out;
  EXPECT_NE(inPlace.out.find("klv-convert: tree/disk2/GAME.BAS: the same file as tree/disk1/GAME.BAS; taken once"),
            std::string::npos)
      << inPlace.out;
  EXPECT_EQ(test::ReadHostFile(dir_ / "tree/disk1/GAME.KLV"), test::ReadHostFile(fs::path(test::CorpusDir()) / kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "tree/disk1/GAME.BAS"), TextOf(kBall));
}

// klv-convert run as nobody (when the test runs as root) in dir; its output and exit status.
test::CommandResult RunAsUser(const fs::path& dir, const std::vector<std::string>& args) {
  test::CommandResult result;
  int out[2];
  if (pipe(out) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(125);
    std::vector<char*> argv;
    std::vector<std::string> all = {kKlvConvert};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kKlvConvert.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

TEST_F(KlvConvertTree, ADirectoryThatCannotBeSearchedIsReportedAndFailsTheRun) {
  Copy(kBall, "tree/A.BAS");
  Copy(kBall, "tree/locked/L.BAS");
  Copy(kBall, "tree/locked/inner/I.BAS");
  Copy(kCalendar, "tree/z/Z.BAS");
  fs::create_directory(dir_ / "out");
  // Nobody must reach the tree and write the output.
  fs::permissions(dir_, fs::perms::all);
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    fs::permissions(e.path(), e.is_directory() ? fs::perms::all : fs::perms::owner_all | fs::perms::others_read);
  }
  fs::permissions(dir_ / "tree/locked", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const test::CommandResult run = RunAsUser(dir_, {"-r", "-o", "out", "tree"});
  fs::permissions(dir_ / "tree/locked", fs::perms::owner_all);
  ASSERT_NE(run.status, 126) << "cannot become nobody";
  if (run.status == 125) GTEST_SKIP() << "nobody cannot reach " << dir_ << " (a private temporary directory)";
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("klv-convert: tree/locked: cannot read the directory: Permission denied"), std::string::npos)
      << run.out;
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/A.BAS"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/z/Z.BAS"), TextOf(kCalendar));
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Each level's files come before its subdirectories, whole subtree by whole subtree, also
// where more directories wait for their next subdirectory than the walk keeps open.
TEST_F(KlvConvertTree, AWalkDeeperThanTheDirectoriesItHoldsKeepsItsOrder) {
  constexpr int kLevels = 80;
  std::string level = "tree";
  std::vector<std::string> expected;
  std::vector<std::string> lastOfLevel;
  for (int k = 0; k <= kLevels; ++k) {
    test::WriteHostFile(dir_ / level / "F.BAS", "x");
    expected.push_back(level + "/F.BAS");
    if (k < kLevels) {
      test::WriteHostFile(dir_ / level / "z/Z.BAS", "x");
      lastOfLevel.push_back(level + "/z/Z.BAS");
    }
    level += "/a";
  }
  expected.insert(expected.end(), lastOfLevel.rbegin(), lastOfLevel.rend());
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::size_t before = OpenDescriptors();
  const std::vector<BatchInput> inputs = CollectInputs({"tree"}, true, "out");
  EXPECT_EQ(OpenDescriptors(), before);
  std::vector<std::string> got;
  for (const BatchInput& input : inputs) {
    EXPECT_EQ(input.problem, "") << input.path;
    EXPECT_EQ(input.outputPath, "out/" + input.path.substr(5)) << input.path;
    got.push_back(input.path);
  }
  EXPECT_EQ(got, expected);
  ASSERT_EQ(chdir("/"), 0);
}

constexpr int kDeepLevels = 2100;  // "d/" each: deeper than PATH_MAX bytes

// The directory kDeepLevels below base, opened one level at a time.
int OpenBottom(const fs::path& base) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDeepLevels && fd >= 0; ++level) {
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

std::string ReadAt(int dirFd, const char* name) {
  std::string bytes;
  const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(" + std::string(name) + ": " + std::strerror(errno) + ")";
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

TEST_F(KlvConvertTree, ATreeDeeperThanAPathCanNameIsWalkedToItsBottom) {
  const std::string program = test::ReadHostFile(fs::path(test::CorpusDir()) / kBall);
  Copy(kCalendar, "tree/TOP.BAS");
  {
    int fd = open((dir_ / "tree").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < kDeepLevels && fd >= 0; ++level) {
      ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
      const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    ASSERT_GE(fd, 0);
    const int file = openat(fd, "GAME.BAS", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, program.data(), program.size()), static_cast<ssize_t>(program.size()));
    close(file);
    close(fd);
  }

  const test::CommandResult out = Run({"-r", "-o", "out", "tree"});
  EXPECT_EQ(out.status, 0) << out.out.substr(0, 2000);
  const int outBottom = OpenBottom(dir_ / "out");
  ASSERT_GE(outBottom, 0) << out.out.substr(0, 2000);
  EXPECT_EQ(ReadAt(outBottom, "GAME.BAS"), TextOf(kBall));
  close(outBottom);
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/TOP.BAS"), TextOf(kCalendar));

  const test::CommandResult inPlace = Run({"-r", "tree"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.out.substr(0, 2000);
  const int bottom = OpenBottom(dir_ / "tree");
  ASSERT_GE(bottom, 0);
  EXPECT_EQ(ReadAt(bottom, "GAME.BAS"), TextOf(kBall));
  EXPECT_EQ(ReadAt(bottom, "GAME.KLV"), program);
  close(bottom);

  // The directory's own removal goes by path; rm walks by descriptors.
  for (const char* top : {"tree", "out"}) {
    EXPECT_EQ(test::RunCommand({"rm", "-rf", (dir_ / top).string()}).status, 0) << top;
  }
}

}  // namespace
}  // namespace klv
