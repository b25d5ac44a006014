// klv-convert's batch pieces: which files an argument list names, and work side by side that
// is handed on in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/batch_inputs.h"
#include "cli/host_job_files.h"
#include "cli/output_tree.h"
#include "convert/ordered_work.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

TEST(BatchInputs, BasExtensionInAnyCase) {
  const struct {
    const char* name;
    bool taken;
  } rows[] = {{"GAME.BAS", true}, {"game.bas", true}, {"Game.Bas", true}, {"A.bAs", true},
              {".BAS", false},    {"GAME.BA", false}, {"GAME.BASIC", false}, {"GAMEBAS", false},
              {"GAME.TXT", false}, {"X.BAS~", false}};
  for (const auto& row : rows) EXPECT_EQ(HasBasExtension(row.name), row.taken) << row.name;
}

class BatchInputsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"arc/ZED.BAS", "arc/game.bas", "arc/notes.txt", "arc/b/B.Bas", "arc/a/A.BAS",
                             "arc/a/deep/D.BAS", "elsewhere/OUT.BAS", "single.bas"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    fs::create_symlink(root_ / "elsewhere/OUT.BAS", root_ / "arc/LINK.BAS");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "arc/linked");
  }
  std::string P(const std::string& relative) const { return (root_ / relative).string(); }

  const test::TempDir temp_{"klv-batch"};
  const fs::path root_ = temp_.Path();
};

TEST_F(BatchInputsTree, ARecursiveWalkTakesBasFilesInNameOrderAndFollowsNoLink) {
  const std::vector<BatchInput> inputs = CollectInputs({P("arc"), P("single.bas")}, true, "/out");
  std::vector<std::pair<std::string, std::string>> got;
  std::vector<std::string> notPrograms;  // counted, never converted
  for (const BatchInput& i : inputs) {
    EXPECT_EQ(i.problem, "") << i.path;
    if (i.notProgram) {
      notPrograms.push_back(i.path);
      continue;
    }
    got.emplace_back(i.path, i.outputPath);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {P("arc/ZED.BAS"), "/out/ZED.BAS"},         {P("arc/game.bas"), "/out/game.bas"},
      {P("arc/a/A.BAS"), "/out/a/A.BAS"},         {P("arc/a/deep/D.BAS"), "/out/a/deep/D.BAS"},
      {P("arc/b/B.Bas"), "/out/b/B.Bas"},         {P("single.bas"), "/out/single.bas"},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(notPrograms, std::vector<std::string>{P("arc/notes.txt")});
}

// A directory whose entries take several reads of the system's listing still gives every one,
// each once, with the size and identity its look gave.
TEST_F(BatchInputsTree, ADirectoryListedInSeveralReadsGivesEveryEntryOnce) {
  const fs::path big = root_ / "big";
  fs::create_directories(big / "sub");
  std::set<std::string> expected;
  // Over 100 KiB of entries: long names, in no order of their own.
  for (int i = 0; i < 900; ++i) {
    const std::string name = std::string(90, 'a' + i % 26) + std::to_string(i * 7919 % 900) + ".BAS";
    std::ofstream(big / name) << std::string(static_cast<std::size_t>(i % 5), 'x');
    expected.insert(P("big/" + name));
  }
  std::ofstream(big / "sub/LAST.BAS") << "x";
  expected.insert(P("big/sub/LAST.BAS"));
  const std::vector<BatchInput> inputs = CollectInputs({P("big")}, true, "");
  std::set<std::string> got;
  for (const BatchInput& i : inputs) {
    EXPECT_EQ(i.problem, "") << i.path;
    EXPECT_TRUE(got.insert(i.path).second) << i.path;
    struct stat st {};
    ASSERT_EQ(::lstat(i.path.c_str(), &st), 0) << i.path;
    EXPECT_TRUE(i.identified) << i.path;
    EXPECT_EQ(i.inode, st.st_ino) << i.path;
    EXPECT_EQ(i.size, static_cast<std::uint64_t>(st.st_size)) << i.path;
  }
  EXPECT_EQ(got, expected);
  // The directory's files come before its subdirectories'.
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(inputs.back().path, P("big/sub/LAST.BAS"));
}

TEST_F(BatchInputsTree, WithoutRecursiveADirectoryIsReportedAndFilesAreTakenAsGiven) {
  const std::vector<BatchInput> inputs = CollectInputs({P("arc"), P("arc/notes.txt"), "-", P("missing.bas")}, false, "");
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0].problem, "a directory; --recursive converts the programs in it");
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    EXPECT_EQ(inputs[i].problem, "") << inputs[i].path;
    EXPECT_EQ(inputs[i].outputPath, "") << inputs[i].path;
  }
  EXPECT_EQ(inputs[2].path, "-");
}

// A program cut short while it is read (another program truncating it) must not pass for a
// shorter program: the read fails.
TEST_F(BatchInputsTree, ASourceThatShrinksWhileItIsReadIsAReadError) {
  const fs::path file = root_ / "BIG.BAS";
  std::ofstream(file, std::ios::binary) << std::string(200000, 'x');
  HostJobFiles files;
  FileHandle handle = 0;
  ASSERT_EQ(files.OpenRead(file.string(), handle), DosError::kNone);
  std::vector<std::uint8_t> block(65536);
  std::size_t got = 0;
  ASSERT_EQ(files.Read(handle, block.data(), block.size(), got), DosError::kNone);
  EXPECT_EQ(got, block.size());
  fs::resize_file(file, 100000);
  EXPECT_NE(files.Read(handle, block.data(), block.size(), got), DosError::kNone);
  EXPECT_EQ(files.LastErrorText(), "the file shrank while it was read");
  files.Close(handle);

  // Read to its end unchanged, the same file is fine.
  ASSERT_EQ(files.OpenRead(file.string(), handle), DosError::kNone);
  std::size_t total = 0;
  do {
    ASSERT_EQ(files.Read(handle, block.data(), block.size(), got), DosError::kNone);
    total += got;
  } while (got == block.size());
  EXPECT_EQ(total, 100000u);
  files.Close(handle);
}

TEST(OrderedWork, ResultsComeInOrderWithBoundedLookAhead) {
  for (const unsigned workers : {1u, 2u, 8u}) {
    constexpr std::size_t kItems = 200;
    constexpr std::size_t kAhead = 16;
    std::atomic<std::size_t> emitted{0};
    std::atomic<std::size_t> furthestAhead{0};
    std::vector<int> timesWorked(kItems, 0);
    std::vector<std::size_t> order;
    RunInOrder<std::size_t>(
        kItems, workers, kAhead,
        [&](std::size_t i) {
          const std::size_t lead = i - emitted.load();
          std::size_t seen = furthestAhead.load();
          while (lead > seen && !furthestAhead.compare_exchange_weak(seen, lead)) {
          }
          ++timesWorked[i];
          std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 300));
          return i * 3;
        },
        [&](std::size_t i, std::size_t result) {
          EXPECT_EQ(result, i * 3);
          order.push_back(i);
          emitted = i + 1;
        });
    ASSERT_EQ(order.size(), kItems) << workers;
    for (std::size_t i = 0; i < kItems; ++i) {
      EXPECT_EQ(order[i], i);
      EXPECT_EQ(timesWorked[i], 1) << i;
    }
    EXPECT_LT(furthestAhead.load(), kAhead) << workers;
    if (workers > 1) {
      EXPECT_GT(furthestAhead.load(), 0u) << "nothing ran side by side";
    }
  }
}

// An emit that says stop ends the run: nothing after it is emitted, and no
// item is started past the look-ahead of the one that stopped it.
TEST(OrderedWork, AnEmitThatReturnsFalseStopsTheRun) {
  for (const unsigned workers : {1u, 2u, 8u}) {
    constexpr std::size_t kItems = 200;
    constexpr std::size_t kAhead = 8;
    constexpr std::size_t kStopAt = 50;
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> order;
    RunInOrder<std::size_t>(
        kItems, workers, kAhead,
        [&](std::size_t i) {
          ++started;
          std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 200));
          return i;
        },
        [&](std::size_t i, std::size_t) {
          order.push_back(i);
          return i != kStopAt;
        });
    ASSERT_EQ(order.size(), kStopAt + 1) << workers;
    EXPECT_EQ(order.back(), kStopAt);
    EXPECT_LE(started.load(), kStopAt + 1 + kAhead) << workers;
  }
}

// A throw from an emit or a work ends the run like a stop, on any number of
// threads: the workers are joined and the throw comes out of the run (a
// worker left waiting would hang the join instead).
TEST(OrderedWork, AThrowFromAnEmitOrAWorkComesOutOfTheRun) {
  struct Row {
    const char* name;
    bool fromEmit;
  };
  for (const Row& r : {Row{"emit", true}, Row{"work", false}}) {
    for (const unsigned workers : {1u, 2u, 8u}) {
      SCOPED_TRACE(r.name);
      constexpr std::size_t kItems = 400;
      constexpr std::size_t kThrowAt = 60;
      std::atomic<std::size_t> started{0};
      std::vector<std::size_t> order;
      const auto run = [&] {
        RunInOrder<std::size_t>(
            kItems, workers, 16,
            [&](std::size_t i) {
              ++started;
              if (!r.fromEmit && i == kThrowAt) throw std::runtime_error("work failed");
              std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 100));
              return i;
            },
            [&](std::size_t i, std::size_t) {
              if (r.fromEmit && i == kThrowAt) throw std::runtime_error("emit failed");
              order.push_back(i);
            });
      };
      EXPECT_THROW(run(), std::runtime_error) << workers;
      ASSERT_EQ(order.size(), kThrowAt) << workers;
      EXPECT_EQ(order.back(), kThrowAt - 1);
      EXPECT_LT(started.load(), kItems) << workers;
    }
  }
}

// Batches given, each taken by one worker that works its items one after the other, on any
// number of workers; the results still come in their own order. A throw from an
// item started early ends the run without waiting for items never started.
TEST(OrderedWork, EachBatchIsOneWorkersInTurnAndResultsComeInTheirOwnOrder) {
  constexpr std::size_t kItems = 120;
  // Runs of 1 to 7 items, taken from the back of the list to its front.
  std::vector<ItemRange> batches;
  for (std::size_t end = kItems, n = 1; end > 0; n = n % 7 + 1) {
    const std::size_t first = end > n ? end - n : 0;
    batches.push_back({first, end});
    end = first;
  }
  for (const unsigned workers : {2u, 8u}) {
    SCOPED_TRACE(workers);
    std::mutex mutex;
    std::vector<std::thread::id> workedOn(kItems);
    std::vector<std::size_t> started;
    std::vector<std::size_t> order;
    RunInOrder<std::size_t>(
        kItems, workers, kItems,
        [&](std::size_t i) {
          {
            const std::lock_guard lock(mutex);
            started.push_back(i);
            workedOn[i] = std::this_thread::get_id();
          }
          std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 200));
          return i * 3;
        },
        [&](std::size_t i, std::size_t result) {
          EXPECT_EQ(result, i * 3);
          order.push_back(i);
        },
        batches);
    ASSERT_EQ(order.size(), kItems);
    for (std::size_t i = 0; i < kItems; ++i) EXPECT_EQ(order[i], i);
    ASSERT_EQ(started.size(), kItems);
    const auto startedAt = [&](std::size_t item) {
      return static_cast<std::size_t>(std::find(started.begin(), started.end(), item) - started.begin());
    };
    for (std::size_t b = 0; b < batches.size(); ++b) {
      for (std::size_t i = batches[b].first + 1; i < batches[b].end; ++i) {
        EXPECT_EQ(workedOn[i], workedOn[batches[b].first]) << i;
        EXPECT_GT(startedAt(i), startedAt(i - 1)) << i;
      }
    }

    std::vector<std::size_t> before;
    const std::size_t failing = batches[2].first;
    const auto run = [&] {
      RunInOrder<std::size_t>(
          kItems, workers, kItems,
          [&](std::size_t i) {
            if (i == failing) throw std::runtime_error("work failed");
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return i;
          },
          [&](std::size_t i, std::size_t) { before.push_back(i); }, batches);
    };
    EXPECT_THROW(run(), std::runtime_error);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], i);
    EXPECT_LT(before.size(), failing);
  }
}

// The files of one run share its output tree: a directory that it made, whichever file (or
// thread) made it, takes texts made at once under their names; one that was there before, or
// one made by an earlier run, does not. Such a text never replaces a file, and takes the
// program's mode.
TEST(OutputTreeFiles, OnlyDirectoriesMadeByTheRunTakeTextsMadeAtOnce) {
  const test::TempDir temp("klv-output-tree");
  const fs::path root = temp.Path() / "out";
  fs::create_directories(root / "there");
  const fs::path program = temp.Path() / "P.BAS";
  { std::ofstream(program) << "program"; }
  ASSERT_EQ(::chmod(program.c_str(), 0640), 0);
  const std::string made = (root / "made/sub/A.BAS").string();
  const std::string there = (root / "there/A.BAS").string();
  OutputTree tree(root.string());
  {
    HostJobFiles files(root.string(), UnnamedFiles::kWhereOffered, &tree);
    DirectoryFailure failure;
    ASSERT_TRUE(files.MakeDirectoriesFor(made, failure)) << failure.reason;
    ASSERT_TRUE(files.MakeDirectoriesFor(there, failure)) << failure.reason;
    EXPECT_TRUE(files.InDirectoryMadeNow(made));
    EXPECT_FALSE(files.InDirectoryMadeNow(there));
    NewFileStep failedAt = NewFileStep::kWrite;
    EXPECT_EQ(files.WriteNewFile(made, program.string(), "10 END\r\n", failedAt), DosError::kNone);
    EXPECT_EQ(test::ReadHostFile(made), "10 END\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(files.WriteNewFile(made, program.string(), "20 END\r\n", failedAt), DosError::kFileExists);
    EXPECT_EQ(failedAt, NewFileStep::kMake);
    EXPECT_EQ(test::ReadHostFile(made), "10 END\r\n");
  }
  std::thread other([&] {
    HostJobFiles files(root.string(), UnnamedFiles::kWhereOffered, &tree);
    EXPECT_TRUE(files.InDirectoryMadeNow((root / "made/sub/B.BAS").string()));
    EXPECT_TRUE(files.InDirectoryMadeNow((root / "made/B.BAS").string()));
    EXPECT_FALSE(files.InDirectoryMadeNow((root / "there/B.BAS").string()));
  });
  other.join();
  OutputTree nextRun(root.string());
  HostJobFiles files(root.string(), UnnamedFiles::kWhereOffered, &nextRun);
  EXPECT_FALSE(files.InDirectoryMadeNow(made));
  EXPECT_EQ(SyncFilesLeftForLater(), 0);
}

// Texts made one after another in one directory each take their own program's mode, whether
// the one before needed its mode set after the umask or nothing at all.
TEST(OutputTreeFiles, TextsMadeOneAfterAnotherInADirectoryEachTakeTheirProgramsMode) {
  const test::TempDir temp("klv-output-modes");
  const fs::path root = temp.Path() / "out";
  const mode_t modes[] = {0644, 0644, 0666, 0666, 0600, 0644, 0755, 0755, 0640};
  std::vector<std::string> programs;
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    programs.push_back((temp.Path() / ("P" + std::to_string(i) + ".BAS")).string());
    { std::ofstream(programs.back()) << "program"; }
    ASSERT_EQ(::chmod(programs.back().c_str(), modes[i]), 0);
  }
  const mode_t umaskBefore = ::umask(022);
  OutputTree tree(root.string());
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    // Each file its own HostJobFiles, as each conversion has; the tree is the run's.
    HostJobFiles files(root.string(), UnnamedFiles::kWhereOffered, &tree);
    const std::string text = (root / "made" / ("T" + std::to_string(i) + ".BAS")).string();
    DirectoryFailure failure;
    ASSERT_TRUE(files.MakeDirectoriesFor(text, failure)) << failure.reason;
    NewFileStep failedAt = NewFileStep::kWrite;
    EXPECT_EQ(files.WriteNewFile(text, programs[i], "10 END\r\n", failedAt), DosError::kNone);
    struct stat st {};
    ASSERT_EQ(::stat(text.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, modes[i]) << i;
  }
  ::umask(umaskBefore);
  EXPECT_EQ(SyncFilesLeftForLater(), 0);
}

}  // namespace
}  // namespace klv
