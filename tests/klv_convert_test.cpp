// klv-convert run as a program, on copies of programs in a temporary directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "convert/line_decoder.h"
#include "convert/protection.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

extern char** environ;

namespace klv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadHostBytes;
using test::ShellQuote;

const fs::path kBinary = KLV_BINARY_DIR "/cli/klv-convert";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class KlvConvert : public ::testing::Test {
 protected:
  // shellPrefix runs before the program in the same shell (limits, ignored signals).
  RunResult Run(const std::vector<std::string>& args, const std::string& shellPrefix = "") const {
    std::string command = shellPrefix + ShellQuote(kBinary.string());
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    const fs::path out = dir_ / ".out";
    const fs::path err = dir_ / ".err";
    command += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string());
    const int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadText(out);
    result.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return result;
  }

  fs::path CopyCorpus(const std::string& corpusName, const std::string& name) const {
    return test::CopyCorpusFile(corpusName, dir_ / name);
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const test::TempDir temp_{"klv-convert-test"};
  const fs::path dir_ = temp_.Path();
};

const std::string kPlainTwin = "microsoft__MS-DOS__MORTGAGE.BAS";
const std::string kProtectedTwin = "made__protected__microsoft__MS-DOS__MORTGAGE.BAS";
const std::string kDamaged = "made__damaged__microsoft__MS-DOS__DONKEY.BAS";

// klv-convert's text: the fewest digits both readers give back.
std::string DecodedText(const Bytes& bytes) { return DecodeProgram(bytes, {.numbers = NumberStyle::kShortest}).text; }

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Standard error without the summary line every run ends with (its own tests check it).
std::string Messages(const std::string& err) {
  const std::size_t start = err.size() < 2 ? 0 : err.rfind('\n', err.size() - 2);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::string last = err.substr(from);
  const bool summary = last.starts_with("klv-convert: ") && last.size() > 13 && last[13] >= '0' && last[13] <= '9' &&
                       last.find(" file") != std::string::npos;
  return summary ? err.substr(0, from) : err;
}

TEST_F(KlvConvert, ConvertsInPlaceAndKeepsTheProgramAsBackup) {
  const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
  const Bytes original = ReadHostBytes(game);
  const RunResult run = Run({game.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadHostBytes(dir_ / "GAME.KLV"), original);
  EXPECT_EQ(ReadText(game), DecodedText(original));
  EXPECT_EQ(ReadText(game).rfind("940 REM The IBM Personal Computer Mortgage\r\n", 0), 0u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"GAME.BAS", "GAME.KLV"}));
  EXPECT_EQ(run.err, "klv-convert: 1 file: 1 converted\n");  // the summary alone: no line per file without -v
  EXPECT_TRUE(run.out.empty());
}

TEST_F(KlvConvert, BackupNamesFollowTheCaseOfTheExtension) {
  struct Case {
    std::string name;
    std::string backup;
  };
  const Case cases[] = {{"game.bas", "game.klv"}, {"Game.Bas", "Game.KLV"}, {"MIXED.bas", "MIXED.klv"},
                        {"prog", "prog.klv"}, {"PROG", "PROG.KLV"}, {"a.b.GWB", "a.b.KLV"}};
  for (const Case& c : cases) {
    const fs::path file = CopyCorpus(kPlainTwin, c.name);
    const RunResult run = Run({file.string()});
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_TRUE(fs::exists(dir_ / c.backup)) << c.name;
    EXPECT_EQ(ReadHostBytes(dir_ / c.backup), ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin)) << c.name;
    fs::remove(dir_ / c.backup);
    fs::remove(file);
  }
}

TEST_F(KlvConvert, NeverOverwritesABackupOrTextFile) {
  for (const std::string side : {"GAME.KLV", "GAME.TXT"}) {
    const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
    WriteBytes(dir_ / side, "keep me");
    const RunResult run = Run({game.string()});
    EXPECT_EQ(run.exitCode, 1) << side;
    EXPECT_EQ(Messages(run.err), "klv-convert: " + game.string() + ": " + (dir_ / side).string() +
                                     " is in the way; not converted\n");
    EXPECT_EQ(ReadText(dir_ / side), "keep me") << side;
    EXPECT_EQ(ReadHostBytes(game), ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin)) << side;
    EXPECT_EQ(Listing().size(), 2u) << side;
    fs::remove(dir_ / side);
    fs::remove(game);
  }
}

TEST_F(KlvConvert, FilesThatCannotBeConvertedAreReportedAndLeftAlone) {
  struct Case {
    std::string what;
    std::string content;
    std::string message;
    int exitCode;  // a text is no program left unconverted
  };
  const Case cases[] = {
      {"protected", ReadText(fs::path(test::CorpusDir()) / kProtectedTwin), ": protected; --unprotect converts it", 1},
      {"plain text", "10 PRINT \"HI\"\r\n", ": text already; nothing to convert", 0},
      {"empty: text like any other, as for key C", "", ": text already; nothing to convert", 0},
      {"damaged", ReadText(fs::path(test::CorpusDir()) / kDamaged), ": damaged", 1},
      {"cut inside a line", std::string("\xFF\x01\x01\x0A\x00\x91\x20", 7),
       ": damaged: it ends inside the line at byte 1; --salvage keeps the lines before it", 1},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / "GAME.BAS";
    WriteBytes(file, c.content);
    const RunResult run = Run({file.string()});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_NE(run.err.find("klv-convert: " + file.string() + c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(LineCount(Messages(run.err)), 1) << run.err;
    EXPECT_EQ(ReadText(file), c.content) << c.what;
    EXPECT_EQ(Listing(), std::vector<std::string>{"GAME.BAS"}) << c.what;
    fs::remove(file);
  }
  const RunResult missing = Run({(dir_ / "NONE.BAS").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("klv-convert: " + (dir_ / "NONE.BAS").string() + ": cannot read it: No such file"),
            std::string::npos)
      << missing.err;
}

// A text that cannot be written completely leaves the program as it was and no partial text.
TEST_F(KlvConvert, AFailedWriteLeavesTheProgramAlone) {
  const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
  const Bytes original = ReadHostBytes(game);
  ASSERT_GT(DecodedText(original).size(), 2048u);
  // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG.
  const RunResult run = Run({game.string()}, "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The text that could not be written is the one for GAME.BAS: no GAME.TXT is ever made.
  EXPECT_NE(run.err.find("klv-convert: " + game.string() + ": cannot write " + game.string() + ": File too large"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadHostBytes(game), original);
  EXPECT_EQ(Listing(), std::vector<std::string>{"GAME.BAS"});
}

// The text klv-convert has open in dir and the bytes written to it so far,
// whatever name it has or lacks.
std::uintmax_t BytesOfTextBeingWritten(pid_t pid, const fs::path& dir, const fs::path& program) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path target = fs::read_symlink(fd.path(), ec);
    if (ec || target == program || target.parent_path() != dir) continue;
    struct stat st {};
    if (::stat(fd.path().c_str(), &st) == 0) return static_cast<std::uintmax_t>(st.st_size);
  }
  return 0;
}

// A signal while a long text is written stops klv-convert: the program keeps
// its name and bytes, nothing else is left, and the exit status is the
// signal's.
TEST_F(KlvConvert, ASignalDuringTheConversionLeavesOnlyTheProgram) {
  const std::string program = test::LargeTokenizedProgram(64u << 20);
  const fs::path big = dir_ / "BIG.BAS";
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteBytes(big, program);
    const std::string binary = kBinary.string();
    const std::string arg = big.string();
    char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Once a block of the text is on the disk.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool writing = false;
    int status = 0;
    while (!writing && std::chrono::steady_clock::now() < deadline && waitpid(pid, &status, WNOHANG) == 0) {
      writing = BytesOfTextBeingWritten(pid, dir_, big) >= 64 * 1024;
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(writing) << "the text was never seen being written";
    ::kill(pid, signal);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Listing(), std::vector<std::string>{"BIG.BAS"});
    EXPECT_TRUE(ReadText(big) == program);
  }
}

// The environment that preloads tests/no_tmpfile_shim.c: a file system
// without unnamed files, and the shim's other switches as given.
std::vector<std::string> WithoutUnnamedFiles(std::vector<std::string> assignments = {}) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  assignments.push_back(std::string("LD_PRELOAD=") + KLV_NO_TMPFILE_SHIM);
  // The sanitizer's runtime would otherwise insist on coming first.
  assignments.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
  return assignments;
}

// klv-convert as a process of its own, its messages collected; linked so that the shim can be
// preloaded into it.
class Started {
 public:
  Started(const std::vector<std::string>& args, const std::vector<std::string>& assignments) {
    err_ = memfd_create("klv-convert-err", MFD_CLOEXEC);
    std::vector<std::string> argv = {KLV_PRELOADABLE_CONVERT};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::vector<std::string> env = test::EnvironmentWith(assignments);
    std::vector<char*> argp;
    std::vector<char*> envp;
    for (const std::string& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_, STDERR_FILENO);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ::close(err_);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Whether it stopped itself (KLV_SHIM_STOP_AT_WRITE) rather than ended.
  bool Stopped() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  // Goes on from the stop (or is killed outright) to its end.
  RunResult End(int signal = SIGCONT) {
    RunResult result;
    int status = 0;
    ::kill(pid_, signal);
    if (waitpid(pid_, &status, 0) == pid_) result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    result.err = test::command_detail::ReadWhole(err_);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

std::vector<std::string> HiddenFilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find("klv-part") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Without unnamed files, a second run on the same program, started while the
// first writes, neither takes the first's hidden file for a leftover nor
// gives it its own half-written text: the first publishes its whole text,
// the second is refused with a message. Each run stops itself after its first
// block of text, so that both are surely writing at once.
TEST_F(KlvConvert, TwoRunsWithoutUnnamedFilesKeepTheirTextsApart) {
  const std::string program = test::LargeTokenizedProgram(1u << 20);
  const std::string text = DecodedText(Bytes(program.begin(), program.end()));
  const fs::path big = dir_ / "BIG.BAS";
  const fs::path out = dir_ / "out";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path text;  // where the text goes
    std::vector<std::string> listing;
  };
  const Case cases[] = {
      {"into an output directory", {"-o", out.string(), big.string()}, out / "BIG.BAS", {"BIG.BAS", "out"}},
      {"in place", {big.string()}, big, {"BIG.BAS", "BIG.KLV", "out"}},
  };
  const std::vector<std::string> stopping = WithoutUnnamedFiles({"KLV_SHIM_STOP_AT_WRITE=1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(out);
    WriteBytes(big, program);
    Started first(c.args, stopping);
    ASSERT_TRUE(first.Stopped());
    Started second(c.args, stopping);
    ASSERT_TRUE(second.Stopped());
    EXPECT_EQ(HiddenFilesIn(c.text.parent_path()).size(), 2u);
    const RunResult firstRun = first.End();
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err;
    EXPECT_TRUE(ReadText(c.text) == text) << "the first run reported a text of " << fs::file_size(c.text)
                                           << " bytes, not " << text.size() << ": " << firstRun.err;
    const RunResult secondRun = second.End();
    EXPECT_EQ(secondRun.exitCode, 1) << secondRun.err;
    // The name the second run's text was to take was free when it began.
    EXPECT_EQ(Messages(secondRun.err), "klv-convert: " + big.string() + ": " +
                                           (c.text == big ? (dir_ / "BIG.KLV") : c.text).string() +
                                           " is in the way; not converted\n");
    EXPECT_TRUE(ReadText(c.text) == text);
    EXPECT_EQ(Listing(), c.listing);
    EXPECT_TRUE(HiddenFilesIn(c.text.parent_path()).empty());
    if (c.text != big) {
      EXPECT_TRUE(ReadText(big) == program);
    } else {
      EXPECT_TRUE(ReadText(dir_ / "BIG.KLV") == program);
    }
  }

  // A run killed outright leaves its hidden file; no one holds it, so the
  // next run removes it.
  fs::remove_all(dir_);
  fs::create_directories(out);
  WriteBytes(big, program);
  Started killed({"-o", out.string(), big.string()}, stopping);
  ASSERT_TRUE(killed.Stopped());
  killed.End(SIGKILL);
  EXPECT_EQ(HiddenFilesIn(out).size(), 1u);
  Started next({"-o", out.string(), big.string()}, WithoutUnnamedFiles());
  const RunResult nextRun = next.End(0);
  EXPECT_EQ(nextRun.exitCode, 0) << nextRun.err;
  EXPECT_TRUE(ReadText(out / "BIG.BAS") == text);
  EXPECT_TRUE(HiddenFilesIn(out).empty());
}

// A directory of the output removed while the run writes into it is made again for the texts
// that follow there, whether the run made it or it was there before: the run stops itself after
// its first text's write (the shim), the directory goes, and the run goes on.
TEST_F(KlvConvert, AnOutputDirectoryRemovedDuringTheRunIsMadeAgain) {
  const std::string text = DecodedText(ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin));
  for (const bool thereBefore : {false, true}) {
    SCOPED_TRACE(thereBefore ? "there before" : "made by the run");
    fs::remove_all(dir_);
    CopyCorpus(kPlainTwin, "tree/a/A1.BAS");
    CopyCorpus(kPlainTwin, "tree/a/A2.BAS");
    const fs::path out = dir_ / "out";
    if (thereBefore) fs::create_directories(out / "a");
    Started run({"-j", "1", "-r", "-o", out.string(), (dir_ / "tree").string()},
                WithoutUnnamedFiles({"KLV_SHIM_STOP_AT_WRITE=1"}));
    ASSERT_TRUE(run.Stopped());
    fs::remove_all(out / "a");
    const RunResult result = run.End();
    EXPECT_TRUE(ReadText(out / "a/A2.BAS") == text) << result.err;
    // The first text went with the directory, whole (made at once) or before it had its name.
    EXPECT_FALSE(fs::exists(out / "a/A1.BAS")) << result.err;
    EXPECT_EQ(result.exitCode, thereBefore ? 1 : 0) << result.err;
  }
}

// A run killed between its two renames leaves the program only as NAME.KLV.
// The next run on NAME.BAS, or over its directory, converts NAME.KLV again
// into NAME.BAS and says so; NAME.KLV stays, and nothing else is touched: a
// NAME.KLV that holds no tokenized program, nor the backup of another name,
// nor a run that converts nothing in place.
TEST_F(KlvConvert, AProgramLeftOnlyAsItsBackupIsConvertedAgain) {
  const fs::path sub = dir_ / "sub";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> made;  // in sub
    std::string err;                // with sub for "sub/"
    int exitCode;
  };
  const Case cases[] = {
      {"named", {"sub/GAME.BAS"}, {"GAME.BAS"},
       "klv-convert: sub/GAME.BAS: was missing: converted again from sub/GAME.KLV\n", 0},
      {"named in lower case", {"sub/game.bas"}, {"game.bas"},
       "klv-convert: sub/game.bas: was missing: converted again from sub/game.klv\n", 0},
      {"a name whose backup holds no program", {"sub/NOTE.BAS"}, {},
       "klv-convert: sub/NOTE.BAS: cannot read it: No such file or directory\n", 1},
      {"a walk", {"-r", "sub"}, {"GAME.BAS", "game.bas"},
       "klv-convert: sub/GAME.BAS: was missing: converted again from sub/GAME.KLV\n"
       "klv-convert: sub/game.bas: was missing: converted again from sub/game.klv\n", 0},
      {"a walk to standard output", {"-r", "--stdout", "sub"}, {}, "", 0},
      {"a walk into a directory", {"-r", "-o", "out", "sub"}, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(sub);
    const fs::path backup = CopyCorpus(kPlainTwin, "sub/GAME.KLV");
    CopyCorpus(kPlainTwin, "sub/game.klv");
    WriteBytes(sub / "NOTE.KLV", "a note\r\n");
    // Converted in place under a name without an extension: PROG.KLV is PROG's.
    CopyCorpus(kPlainTwin, "sub/PROG.KLV");
    WriteBytes(sub / "PROG", "10 REM the text\r\n");
    const RunResult run = Run(c.args, "cd " + ShellQuote(dir_.string()) + " && ");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(Messages(run.err), c.err);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(sub)) names.push_back(e.path().filename().string());
    std::vector<std::string> listing = {"GAME.KLV", "NOTE.KLV", "PROG", "PROG.KLV", "game.klv"};
    listing.insert(listing.end(), c.made.begin(), c.made.end());
    std::sort(names.begin(), names.end());
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(names, listing);
    const Bytes program = ReadHostBytes(backup);
    for (const std::string name : {"GAME.BAS", "game.bas"}) {
      if (fs::exists(sub / name)) {
        EXPECT_EQ(ReadText(sub / name), DecodedText(program)) << name;
      }
    }
    EXPECT_EQ(ReadHostBytes(sub / "game.klv"), program);
    EXPECT_EQ(ReadText(sub / "NOTE.KLV"), "a note\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
  }
}

// The same after a real SIGKILL right after the first rename, on a file
// system without unnamed files: the rerun also removes the killed run's
// hidden file.
TEST_F(KlvConvert, ARunKilledBetweenItsRenamesIsFinishedByTheNext) {
  const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
  const Bytes program = ReadHostBytes(game);
  Started killed({game.string()}, WithoutUnnamedFiles({"KLV_SHIM_KILL_AFTER_RENAME=GAME.KLV"}));
  const RunResult killedRun = killed.End(0);
  EXPECT_EQ(killedRun.exitCode, -1) << killedRun.err;
  ASSERT_FALSE(fs::exists(game));
  EXPECT_EQ(HiddenFilesIn(dir_).size(), 1u);
  Started next({game.string()}, WithoutUnnamedFiles());
  const RunResult nextRun = next.End(0);
  EXPECT_EQ(nextRun.exitCode, 0) << nextRun.err;
  EXPECT_EQ(Messages(nextRun.err),
            "klv-convert: " + game.string() + ": was missing: converted again from " + (dir_ / "GAME.KLV").string() + "\n");
  EXPECT_EQ(ReadText(game), DecodedText(program));
  EXPECT_EQ(ReadHostBytes(dir_ / "GAME.KLV"), program);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"GAME.BAS", "GAME.KLV"}));
}

// In place the original is renamed away before its text takes the name, so
// each text is flushed before it is named. Into an output directory nothing
// is renamed: the texts are flushed by one syncfs before the run ends, and a
// failed syncfs fails the run.
TEST_F(KlvConvert, OutputDirectoryTextsAreFlushedOnceAtTheEnd) {
  const fs::path a = CopyCorpus(kPlainTwin, "A.BAS");
  const fs::path b = CopyCorpus(kPlainTwin, "B.BAS");
  const std::string text = DecodedText(ReadHostBytes(a));
  const fs::path log = dir_ / "syncs";
  const fs::path out = dir_ / "out";
  auto syncs = [&] {
    std::string lines = ReadText(log);
    fs::remove(log);
    return lines;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> shim;
    int exitCode;
    std::string syncs;
    std::string lastMessage;
  };
  const std::string logged = "KLV_SHIM_SYNC_LOG=" + log.string();
  const Case cases[] = {
      {"into an output directory", {"-v", "-j", "2", "-o", out.string(), a.string(), b.string()}, {logged}, 0,
       "syncfs\n", "klv-convert: " + b.string() + ": converted into " + (out / "B.BAS").string() + "\n"},
      {"the flush fails", {"-v", "-j", "2", "-o", out.string(), a.string(), b.string()},
       {logged, "KLV_SHIM_SYNCFS_FAILS=1"}, 1, "syncfs\n",
       "klv-convert: " + out.string() + ": cannot write the texts to the disk: Input/output error\n"},
      {"in place", {"-v", "-j", "2", a.string(), b.string()}, {logged}, 0, "fsync\nfsync\n",
       "klv-convert: " + b.string() + ": converted; the program is kept as " + (dir_ / "B.KLV").string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    Started run(c.args, WithoutUnnamedFiles(c.shim));
    const RunResult result = run.End(0);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Messages(result.err).ends_with(c.lastMessage)) << result.err;
    EXPECT_EQ(syncs(), c.syncs);
    const fs::path written = c.args.size() > 5 ? out : dir_;
    EXPECT_EQ(ReadText(written / "A.BAS"), text);
    EXPECT_EQ(ReadText(written / "B.BAS"), text);
  }
}

// The text takes the program's mode, and its owner and group where the
// process may: root gives it any, anyone else at least a group of their own.
TEST_F(KlvConvert, TheTextKeepsTheProgramsModeOwnerAndGroup) {
  const auto [owner, group] = test::OwnerAndGroupToGive();
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path p = CopyCorpus(kPlainTwin, "P.BAS");
    ASSERT_EQ(::chown(p.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    const RunResult run = Run({p.string()}, "umask 022; ");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(ReadText(p), DecodedText(ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin)));
  }
}

TEST_F(KlvConvert, UnprotectConvertsAProtectedProgram) {
  const fs::path secret = CopyCorpus(kProtectedTwin, "SECRET.BAS");
  const Bytes coded = ReadHostBytes(secret);
  const RunResult run = Run({"--unprotect", secret.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadText(secret), DecodedText(ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin)));
  EXPECT_EQ(ReadHostBytes(dir_ / "SECRET.KLV"), coded);
}

TEST_F(KlvConvert, StdoutWritesTheTextsAndTouchesNothing) {
  const fs::path a = CopyCorpus(kPlainTwin, "A.BAS");
  const fs::path b = CopyCorpus(kProtectedTwin, "B.BAS");
  const fs::path c = CopyCorpus(kDamaged, "C.BAS");
  const RunResult refused = Run({"--stdout", a.string(), b.string(), c.string()});
  const std::string plainText = DecodedText(ReadHostBytes(a));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, plainText);
  EXPECT_EQ(LineCount(Messages(refused.err)), 2) << refused.err;  // the protected and the damaged file

  const RunResult run = Run({"--stdout", "--unprotect", a.string(), b.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, plainText + plainText);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"A.BAS", "B.BAS", "C.BAS"}));
  EXPECT_EQ(ReadHostBytes(b), ReadHostBytes(fs::path(test::CorpusDir()) / kProtectedTwin));
}

TEST_F(KlvConvert, Utf8AndShortNumbers) {
  // 10 PRINT "╔é";3.14!
  const std::string program("\xFF\x01\x01\x0A\x00\x91\x20\x22\xC9\x82\x22\x3B\x1D\xC3\xF5\x48\x82\x00\x00\x00", 20);
  const fs::path file = dir_ / "T.BAS";
  WriteBytes(file, program);
  EXPECT_EQ(Run({"--stdout", file.string()}).out, "10 PRINT \"\xC9\x82\";3.14\r\n");
  EXPECT_EQ(Run({"--stdout", "--utf8", file.string()}).out, "10 PRINT \"\u2554\u00E9\";3.14\r\n");
  EXPECT_EQ(Run({"--stdout", "--short-numbers", file.string()}).out, "10 PRINT \"\xC9\x82\";3.14!\r\n");
  const RunResult inPlace = Run({"--utf8", "--short-numbers", file.string()});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_EQ(ReadText(file), "10 PRINT \"\u2554\u00E9\";3.14!\r\n");
}

// --numbers: the fewest digits both readers give back by default, without the "!" that changes
// nothing; key C's historical text; GW-BASIC's LIST, which --short-numbers also names.
TEST_F(KlvConvert, NumbersStyles) {
  // 10 X=46.8!*1000!+.25#: 46.8 is 46.79999929 stored, 1000! keeps its "!", .25 its "#".
  const std::string program("\xFF\x01\x01\x0A\x00X\xE7\x1D\x33\x33\x3B\x86\xEB\x1D\x00\x00\x7A\x8A\xE9"
                            "\x1F\x00\x00\x00\x00\x00\x00\x00\x7F\x00\x00\x00", 31);
  const fs::path file = dir_ / "N.BAS";
  WriteBytes(file, program);
  const struct {
    std::vector<std::string> options;
    std::string text;
  } cases[] = {
      {{}, "10 X=46.8*1000!+.25#\r\n"},
      {{"--numbers=shortest"}, "10 X=46.8*1000!+.25#\r\n"},
      {{"--numbers", "historical"}, "10 X=46.79999929!*1000!+.25#\r\n"},
      {{"--numbers=list"}, "10 X=46.8!*1000!+.25#\r\n"},
      {{"--short-numbers"}, "10 X=46.8!*1000!+.25#\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--stdout", file.string()});
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.text) << (c.options.empty() ? "default" : c.options[0]);
    args[args.size() - 2] = "--verify";
    EXPECT_EQ(Run(args).exitCode, 0) << (c.options.empty() ? "default" : c.options[0]);
  }
  const RunResult wrong = Run({"--numbers=exact", "--stdout", file.string()});
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_NE(wrong.err.find("--numbers is historical, shortest or list, not 'exact'"), std::string::npos) << wrong.err;
}

// Lines GW-BASIC's LOAD reads whole: key C's text of a line too long leaves off the "!" that
// change nothing until it fits; one that still does not fit is written whole and named on
// standard error, in every style.
TEST_F(KlvConvert, LinesLongerThanGwBasicLoadsAreFittedOrReported) {
  const auto record = [](std::uint16_t number, const std::string& tokens) {
    const std::string body = std::string(1, static_cast<char>(number & 0xFF)) + static_cast<char>(number >> 8) + tokens;
    return std::string("\x01\x01", 2) + body + std::string(1, '\0');
  };
  const std::string half("\x1D\x00\x00\x00\x80", 5);  // .5!
  // 180 PRINT "x...x": 259 characters. 190 X=.5!+.5! :PRINT "x...x": 257, 255 without the "!".
  const std::string program = "\xFF" + record(180, "\x91 \"" + std::string(247, 'x') + "\"") +
                              record(190, "X\xE7" + half + "\xE9" + half + " :\x91 \"" + std::string(234, 'x') + "\"") +
                              std::string(2, '\0');
  const fs::path file = dir_ / "GAME.BAS";
  WriteBytes(file, program);
  const std::string line180 = "180 PRINT \"" + std::string(247, 'x') + "\"\r\n";
  const std::string reported = "klv-convert: " + file.string() + ": line 180 is 259 characters; GW-BASIC loads at most 255\n" +
                               "klv-convert: 1 file: 1 converted\n";
  const RunResult historical = Run({"--numbers=historical", "--stdout", file.string()});
  EXPECT_EQ(historical.exitCode, 0) << historical.err;
  EXPECT_EQ(historical.out, line180 + "190 X=.5+.5 :PRINT \"" + std::string(234, 'x') + "\"\r\n");
  EXPECT_EQ(historical.err, reported);
  // The shortest text has no such "!" to begin with.
  const RunResult shortest = Run({"--stdout", file.string()});
  EXPECT_EQ(shortest.out, historical.out);
  EXPECT_EQ(shortest.err, reported);
  // --verify proves the fitted text, and holds the long line a difference.
  const RunResult verify = Run({"--verify", "--numbers=historical", file.string()});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_EQ(verify.out, file.string() + ": not lossless (2 lines, 1 differ, 0 equivalent)\n"
                        "  line 180 differs: is 259 characters; GW-BASIC loads at most 255\n");
}

// Programs of several read blocks: each record, string and comment may fall across a block's
// end, and a protected program's end mark is known only at the end of the file.
TEST_F(KlvConvert, LargeProgramsAcrossReadBlocksConvertAsInMemory) {
  const Bytes corpus = ReadHostBytes(fs::path(test::CorpusDir()) / kPlainTwin);
  // The corpus program's line records over and over, then the end link or not.
  MemorySource source(std::span<const std::uint8_t>(corpus).subspan(1), 1);
  std::string number;
  std::string line;
  std::uint64_t recordsEnd = 1;
  while (ReadLineLink(source) == LinkResult::kLine && ReadWordNumber(source, number) && DecodeLine(source, line)) {
    recordsEnd = source.Position();
  }
  const Bytes records(corpus.begin() + 1, corpus.begin() + static_cast<std::ptrdiff_t>(recordsEnd));
  ASSERT_GT(records.size(), 1000u);
  ASSERT_EQ(DecodeProgram(Bytes{0xFF}).text, "");
  Bytes big{0xFF};
  while (big.size() < 300 * 1024) big.insert(big.end(), records.begin(), records.end());
  Bytes ended = big;
  ended.insert(ended.end(), {0, 0});
  // Long strings and a long comment, up to the longest record there is: one run of the
  // decoder's copy each, across a block's end.
  const std::string longString = "\x01\x01\x0A\x00\x91 \"" + std::string(60000, 'S') + "\"" + std::string(1, '\0');
  const std::string longComment = "\x01\x01\x14\x00\x8F" + std::string(kLongestRecord - 6, 'C') + std::string(1, '\0');
  Bytes longLines{0xFF};
  longLines.insert(longLines.end(), longString.begin(), longString.end());
  longLines.insert(longLines.end(), longComment.begin(), longComment.end());
  longLines.insert(longLines.end(), longString.begin(), longString.end());
  longLines.insert(longLines.end(), {0, 0});
  const std::string expectedText = DecodedText(ended);
  ASSERT_EQ(DecodedText(big), expectedText);  // a missing end link ends the program with the file
  struct Case {
    const char* name;
    Bytes file;
    bool unprotect;
    std::string text;
  };
  const Case cases[] = {
      {"with its end link", ended, false, expectedText},
      {"without an end link", big, false, expectedText},
      {"protected, with its end link", Protect(ended), true, expectedText},
      {"protected, without an end link", Protect(big), true, expectedText},
      {"strings and a comment across blocks", longLines, false, DecodedText(longLines)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.text.size(), 150u * 1024);
    const fs::path file = dir_ / "BIG.BAS";
    WriteBytes(file, std::string(c.file.begin(), c.file.end()));
    std::vector<std::string> args = {"--stdout", file.string()};
    if (c.unprotect) args.insert(args.begin(), "--unprotect");
    const RunResult toStdout = Run(args);
    EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_TRUE(toStdout.out == c.text) << toStdout.out.size() << " bytes, not " << c.text.size();
    // --verify reads it window by window as the conversion does, and finds every line.
    std::vector<std::string> verifyArgs = args;
    verifyArgs[c.unprotect ? 1 : 0] = "--verify";
    const RunResult verified = Run(verifyArgs);
    // Lines of 60,000 characters are more than GW-BASIC loads: each is a difference.
    const bool loadable = c.file != longLines;
    EXPECT_EQ(verified.exitCode, loadable ? 0 : 1) << verified.out << verified.err;
    const std::string lines = std::to_string(LineCount(c.text)) + " lines";
    EXPECT_EQ(verified.out.substr(0, verified.out.find('\n') + 1),
              file.string() + (loadable ? ": lossless (" + lines + ")\n" : ": not lossless (" + lines + ", 3 differ, 0 equivalent)\n"));
    args.erase(std::find(args.begin(), args.end(), "--stdout"));
    const RunResult inPlace = Run(args);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    EXPECT_TRUE(ReadText(file) == c.text);
    EXPECT_TRUE(ReadHostBytes(dir_ / "BIG.KLV") == c.file);
    fs::remove(file);
    fs::remove(dir_ / "BIG.KLV");
  }
}

TEST_F(KlvConvert, UsageErrorsHelpAndVersion) {
  const RunResult none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_FALSE(none.err.empty());
  const RunResult unknown = Run({"--bogus", "X.BAS"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("--bogus"), std::string::npos);
  EXPECT_TRUE(Listing().empty());
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: klv-convert"), std::string::npos);
  EXPECT_NE(help.out.find("--unprotect"), std::string::npos);
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("klv-convert ", 0), 0u) << version.out;
  // After "--" a name that looks like an option is a file.
  const RunResult dashed = Run({"--", "--bogus"});
  EXPECT_EQ(dashed.exitCode, 1);
  EXPECT_NE(dashed.err.find("klv-convert: --bogus: cannot read it"), std::string::npos) << dashed.err;
}

// --verify tokenizes each text again and compares it with the program; it changes no file.
TEST_F(KlvConvert, VerifyProvesAConversionAndChangesNothing) {
  const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
  const fs::path prime = CopyCorpus("microsoft__MS-DOS__PRIME.BAS", "PRIME.BAS");
  // A program saved by another BASIC: PALETTE spelled out in letters is a name there.
  const fs::path other = dir_ / "OTHER.BAS";
  WriteBytes(other, std::string("\xFF\x01\x01\x0A\x00PALETTE \x12\x00\x01\x01\x14\x00\x81\x00\x00\x00", 23));
  const Bytes gameBytes = ReadHostBytes(game);

  const RunResult good = Run({"--verify", game.string(), prime.string()});
  EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
  EXPECT_EQ(good.out.rfind(game.string() + ": lossless (", 0), 0u) << good.out;
  EXPECT_NE(good.out.find(prime.string() + ": equivalent (7 lines, 1 equivalent)\n  line 50 equivalent: a blank"),
            std::string::npos) << good.out;
  EXPECT_TRUE(good.err.empty()) << good.err;

  const RunResult bad = Run({"--verify", other.string(), game.string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out.rfind(other.string() + ": not lossless (2 lines, 1 differ, 0 equivalent)\n"
                          "  line 10 differs: the name PALETTE is the keyword PALETTE in GW-BASIC\n", 0), 0u) << bad.out;

  const RunResult protectedFile = Run({"--verify", CopyCorpus(kProtectedTwin, "CODED.BAS").string()});
  EXPECT_EQ(protectedFile.exitCode, 1);
  EXPECT_NE(protectedFile.err.find(": protected; --unprotect converts it"), std::string::npos) << protectedFile.err;
  EXPECT_EQ(Run({"--verify", "--unprotect", (dir_ / "CODED.BAS").string()}).exitCode, 0);

  EXPECT_EQ(Run({"--verify"}).exitCode, 2);
  EXPECT_EQ(ReadHostBytes(game), gameBytes);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"CODED.BAS", "GAME.BAS", "OTHER.BAS", "PRIME.BAS"}));
}

// --verify reads as a conversion does and says what a conversion says of a file it would not
// take: a FIFO is refused at once instead of waited on, a directory is named as one, an empty
// file is text already.
TEST_F(KlvConvert, VerifyRefusesWhatAConversionRefuses) {
  const fs::path fifo = dir_ / "F.BAS";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path directory = dir_ / "D.BAS";
  fs::create_directory(directory);
  const fs::path empty = dir_ / "E.BAS";
  WriteBytes(empty, "");
  const struct {
    fs::path file;
    std::string message;
  } cases[] = {
      {fifo, "klv-convert: " + fifo.string() + ": cannot read it: it is not a regular file\n"},
      {directory, "klv-convert: " + directory.string() + ": a directory; --recursive converts the programs in it\n"},
      {empty, "klv-convert: " + empty.string() + ": text already; nothing to convert\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    const RunResult run = Run({"--verify", c.file.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// A line holding a carriage return, a line feed or a Ctrl-Z keeps it (the bytes are the
// program's), but a loader would read the text otherwise: each such line is named on standard
// error, in the order of the files whatever -j, also with --utf8 (which leaves those bytes as
// they are), and --verify calls it a difference.
TEST_F(KlvConvert, LinesALoaderWouldCutShortAreNamed) {
  // 10 REM X<CR>30 KILL "*.*"   20 PRINT "A<^Z>"   30 PRINT X
  using namespace std::string_literals;
  const std::string game = "\xFF\x01\x01\x0A\x00\x8F X\r30 KILL \"*.*\"\x00\x01\x01\x14\x00\x91 \"A\x1A\"\x00"
                           "\x01\x01\x1E\x00\x91 X\x00\x00\x00"s;
  // 5 DATA 1,<LF>2
  const std::string data = "\xFF\x01\x01\x05\x00\x84 1,\n2\x00\x00\x00"s;
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    const fs::path file = dir_ / ("F" + std::to_string(i) + ".BAS");
    WriteBytes(file, i % 2 == 0 ? game : data);
    files.push_back(file.string());
  }
  const std::string& f0 = files[0];
  const std::string& f1 = files[1];
  const RunResult one = Run({"--stdout", f0});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out, "10 REM X\r30 KILL \"*.*\"\r\n20 PRINT \"A\x1A\"\r\n30 PRINT X\r\n");
  const std::string gameLines =
      "klv-convert: " + f0 + ": line 10 holds a carriage return (byte 13), which a loader reads as a line end\n" +
      "klv-convert: " + f0 + ": line 20 holds a Ctrl-Z (byte 26), which a loader reads as the end of the text\n";
  EXPECT_EQ(Messages(one.err), gameLines);
  EXPECT_EQ(Messages(Run({"--stdout", "--utf8", f0}).err), gameLines);

  std::vector<std::string> serial = {"--stdout", "-j", "1"};
  serial.insert(serial.end(), files.begin(), files.end());
  std::vector<std::string> parallel = serial;
  parallel[2] = "4";
  const RunResult inOrder = Run(serial);
  const RunResult sideBySide = Run(parallel);
  EXPECT_NE(inOrder.err.find(gameLines + "klv-convert: " + f1 +
                             ": line 5 holds a line feed (byte 10), which a loader reads as a line end\n"),
            std::string::npos) << inOrder.err;
  EXPECT_EQ(LineCount(Messages(inOrder.err)), 9);
  EXPECT_EQ(sideBySide.err, inOrder.err);
  EXPECT_EQ(sideBySide.out, inOrder.out);

  const RunResult inPlace = Run({"-v", f0});
  EXPECT_EQ(inPlace.exitCode, 0);
  EXPECT_EQ(Messages(inPlace.err),
            "klv-convert: " + f0 + ": converted; the program is kept as " + (dir_ / "F0.KLV").string() + "\n" + gameLines);
  EXPECT_EQ(ReadText(dir_ / "F0.BAS"), one.out);

  const RunResult verified = Run({"--verify", files[2], f1});
  EXPECT_EQ(verified.exitCode, 1);
  EXPECT_EQ(verified.out, files[2] + ": not lossless (3 lines, 2 differ, 0 equivalent)\n"
                          "  line 10 differs: holds a carriage return (byte 13), which a loader reads as a line end\n"
                          "  line 20 differs: holds a Ctrl-Z (byte 26), which a loader reads as the end of the text\n" +
                          f1 + ": not lossless (1 line, 1 differ, 0 equivalent)\n"
                          "  line 5 differs: holds a line feed (byte 10), which a loader reads as a line end\n");
}

// --verify holds only the first findings of a program, and counts the rest; so does the
// conversion's list of lines a loader would cut short.
TEST_F(KlvConvert, VerifyListsTheFirstFindingsAndCountsTheRest) {
  std::string program = "\xFF";
  for (int line = 1; line <= 150; ++line) {
    program += std::string("\x01\x01", 2) + static_cast<char>(line) + std::string(1, '\0') + "\x8F\r" + std::string(1, '\0');
  }
  const fs::path file = dir_ / "MANY.BAS";
  WriteBytes(file, program);
  const RunResult run = Run({"--verify", file.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out.rfind(file.string() + ": not lossless (150 lines, 150 differ, 0 equivalent)\n", 0), 0u) << run.out;
  EXPECT_EQ(LineCount(run.out), 1 + 100 + 1);
  EXPECT_NE(run.out.find("  line 100 differs: "), std::string::npos);
  EXPECT_EQ(run.out.find("  line 101 differs: "), std::string::npos);
  EXPECT_NE(run.out.find("\n  and 50 more lines not listed\n"), std::string::npos) << run.out;
  // The conversion names as many lines on standard error, and counts the rest.
  const RunResult converted = Run({"--stdout", file.string()});
  EXPECT_EQ(converted.exitCode, 0);
  EXPECT_EQ(LineCount(Messages(converted.err)), 100 + 1);
  EXPECT_NE(converted.err.find(file.string() + ": line 100 holds a carriage return"), std::string::npos);
  EXPECT_NE(converted.err.find("\nklv-convert: " + file.string() +
                               ": 50 more lines hold a carriage return, line feed or Ctrl-Z\n"),
            std::string::npos) << converted.err;
}

// --verify proves the text the options given with it write: --short-numbers rounds constants as
// LIST does, and one that reads back as another value is a difference. A UTF-8 text is not
// GW-BASIC's, so --utf8 is refused.
TEST_F(KlvConvert, VerifyProvesTheTextOfItsOptions) {
  // 10 PRINT 16777215! (LIST's seven digits read back as 16777220)
  const fs::path file = dir_ / "S.BAS";
  WriteBytes(file, std::string("\xFF\x01\x01\x0A\x00\x91 \x1D\xFF\xFF\x7F\x98\x00\x00\x00", 15));
  EXPECT_EQ(Run({"--stdout", "--short-numbers", file.string()}).out, "10 PRINT 1.677722E+07\r\n");
  const RunResult exact = Run({"--verify", file.string()});
  EXPECT_EQ(exact.exitCode, 0);
  EXPECT_EQ(exact.out, file.string() + ": lossless (1 line)\n");
  const RunResult rounded = Run({"--verify", "--short-numbers", file.string()});
  EXPECT_EQ(rounded.exitCode, 1);
  EXPECT_EQ(rounded.out, file.string() + ": not lossless (1 line, 1 differ, 0 equivalent)\n"
                         "  line 10 differs: the constant 1.677722E+07 is stored as 1D FF FF 7F 98, read back under correct rounding as "
                         "1D 02 00 00 99\n");
  const RunResult utf8 = Run({"--verify", "--utf8", file.string()});
  EXPECT_EQ(utf8.exitCode, 2);
  EXPECT_NE(utf8.err.find("--verify does not go with --utf8"), std::string::npos) << utf8.err;
  EXPECT_TRUE(utf8.out.empty());
}

// A record longer than 64 KiB (more than GW-BASIC's whole program segment) is damage once the
// reader passes that length: the lines before it are written, and a stream that never ends is
// not read to its end for it.
TEST_F(KlvConvert, ARecordPastTheLongestIsDamageAtOnce) {
  const std::string before("\xFF\x01\x01\x0A\x00\x91 X\x00", 9);
  const std::string start("\x01\x01\x14\x00\x8F", 5);
  const fs::path file = dir_ / "LONG.BAS";
  WriteBytes(file, before + start + std::string(kLongestRecord - 5, 'C') + std::string(3, '\0'));
  const std::string damaged = ": damaged: the line at byte 9 runs past 64 KiB; --salvage keeps the lines before it\n";
  const RunResult run = Run({"--stdout", file.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "10 PRINT X\r\n");
  EXPECT_EQ(Messages(run.err), "klv-convert: " + file.string() + damaged);
  const RunResult verified = Run({"--verify", file.string()});
  EXPECT_EQ(verified.exitCode, 1);
  EXPECT_EQ(verified.out, file.string() + ": damaged: the line that starts at byte 9 runs past 64 KiB\n");
  // 64 MiB of a comment that never ends, on a pipe: the first 64 KiB tell.
  const RunResult endless = Run({"--stdout", "-"}, "{ printf '\\377\\001\\001\\012\\000\\221 X\\000\\001\\001\\024\\000\\217'; "
                                                   "head -c 64M /dev/zero | tr '\\000' A; } | ");
  EXPECT_EQ(endless.exitCode, 1);
  EXPECT_EQ(endless.out, "10 PRINT X\r\n");
  EXPECT_EQ(Messages(endless.err), "klv-convert: standard input" + damaged);
}

// Standard input and output in their own words: an empty input is empty, not text already, and
// no failure of a filter; "-"
// can be read once; a closed standard input is named as such; a report --verify cannot write
// is a failure that says so.
TEST_F(KlvConvert, StandardStreamsInTheirOwnWords) {
  const RunResult empty = Run({"--stdout", "-"}, "exec </dev/null; ");
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(Messages(empty.err), "klv-convert: standard input: empty; it holds no program\n");
  const fs::path game = CopyCorpus(kPlainTwin, "GAME.BAS");
  const RunResult twice = Run({"--stdout", "-", "-"}, "exec <" + ShellQuote(game.string()) + "; ");
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("- (standard input) is given more than once"), std::string::npos) << twice.err;
  EXPECT_TRUE(twice.out.empty());
  const RunResult closed = Run({"--stdout", "-"}, "exec <&-; ");
  EXPECT_EQ(closed.exitCode, 1);
  EXPECT_EQ(Messages(closed.err), "klv-convert: standard input: cannot read it: Bad file descriptor\n");
  const std::string full = ShellQuote(kBinary.string()) + " --verify " + ShellQuote(game.string()) + " >/dev/full 2>" +
                           ShellQuote((dir_ / "err").string());
  const int status = std::system(full.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(ReadText(dir_ / "err"), "klv-convert: cannot write to standard output: No space left on device\n");
}

TEST_F(KlvConvert, EveryTokenizedCorpusProgramConverts) {
  std::vector<std::string> args;
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(test::CorpusDir())) {
    if (entry.path().extension() != ".BAS") continue;
    const Bytes bytes = ReadHostBytes(entry.path());
    if (bytes.empty() || bytes[0] != 0xFF) continue;
    copies.push_back(dir_ / entry.path().filename());
    fs::copy_file(entry.path(), copies.back());
    args.push_back(copies.back().string());
  }
  ASSERT_GE(copies.size(), 40u);
  const RunResult run = Run(args);
  EXPECT_EQ(run.exitCode, 1);  // the damaged one
  EXPECT_EQ(LineCount(Messages(run.err)), 1) << run.err;  // the damaged one
  for (const fs::path& copy : copies) {
    const Bytes original = ReadHostBytes(fs::path(test::CorpusDir()) / copy.filename());
    fs::path backup = copy;
    backup.replace_extension(".KLV");
    if (copy.filename() == kDamaged) {
      EXPECT_NE(run.err.find(copy.string() + ": damaged"), std::string::npos);
      EXPECT_EQ(ReadHostBytes(copy), original);
      EXPECT_FALSE(fs::exists(backup));
      continue;
    }
    EXPECT_EQ(ReadHostBytes(backup), original) << copy;
    EXPECT_EQ(ReadText(copy), DecodedText(original)) << copy;
  }
}

}  // namespace
}  // namespace klv
