// klv-convert's looks before a run and its way back, run as a program: --list, --dry-run and
// --restore, and a repeated run that has nothing left to do.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/klv_convert_fixture.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using test::kBall;
using test::kCalendar;
using test::kDamaged;
using test::kProtected;

namespace fs = std::filesystem;

// Every file below a directory: its bytes, and when and where it was last written.
struct Entry {
  std::string bytes;
  ino_t inode = 0;
  std::int64_t modified = 0;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot SnapshotOf(const fs::path& root) {
  Snapshot files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    if (::lstat(e.path().c_str(), &info) != 0) continue;
    Entry entry{e.is_regular_file() ? test::ReadHostFile(e.path()) : std::string(), info.st_ino,
                static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    files.emplace(e.path().lexically_relative(root).string(), entry);
  }
  return files;
}

class KlvConvertLook : public test::KlvConvertRun {
 protected:
  KlvConvertLook() : KlvConvertRun("klv-look") {}
  // Every program of the corpus, in two directories, and a text and a file that is no program.
  void CorpusTree() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
      if (e.path().extension() != ".BAS") continue;
      fs::create_directories(dir_ / "tree" / (n % 2 == 0 ? "a" : "b/c"));
      fs::copy_file(e.path(), dir_ / "tree" / (n % 2 == 0 ? "a" : "b/c") / e.path().filename());
      ++n;
    }
    test::WriteHostFile(dir_ / "tree/a/NOTE.BAS", "10 REM a text\r\n");
    test::WriteHostFile(dir_ / "tree/README", "no program");
  }
};

TEST_F(KlvConvertLook, ListTellsWhatEachFileIsAndChangesNothing) {
  Copy(kBall, "d/BALL.BAS");
  Copy(kProtected, "d/SECRET.BAS");
  const std::string whole = test::ReadHostFile(fs::path(test::CorpusDir()) / "robhagemans__hoard-of-gwbasic__AUTORACE.BAS");
  test::WriteHostFile(dir_ / "d/CUT.BAS", whole.substr(0, whole.size() / 2 + 2));
  test::WriteHostFile(dir_ / "d/TEXT.BAS", "10 PRINT 1\r\n20 END\r\n");
  test::WriteHostFile(dir_ / "d/EMPTY.BAS", "");
  test::WriteHostFile(dir_ / "d/PIC.BAS", std::string("\x89PNG\r\n\x1A\n\0\0", 10));
  const auto linesOf = [&](const char* file) {
    const std::string text = Run({"-q", "--stdout", file}).out;
    return std::to_string(std::count(text.begin(), text.end(), '\n'));
  };
  const std::string cutLines = linesOf("d/CUT.BAS");
  const std::string ball = linesOf("d/BALL.BAS");
  const Snapshot before = SnapshotOf(dir_);
  for (const char* option : {"-l", "--list"}) {
    SCOPED_TRACE(option);
    const test::CommandResult run = Run({option, "-r", "d"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "d/BALL.BAS: tokenized, " + ball + " lines\n"
                       "d/CUT.BAS: damaged (at byte " + std::to_string(whole.size() / 2) + "), " + cutLines +
                           " lines before it\n"
                       "d/EMPTY.BAS: empty\n"
                       "d/PIC.BAS: not a program\n"
                       "d/SECRET.BAS: protected, 29 lines\n"
                       "d/TEXT.BAS: text, 2 lines\n");
    EXPECT_EQ(run.err, "klv-convert: 6 files: 1 damaged, 1 empty, 1 not a program, 1 protected, 1 text, 1 tokenized\n");
  }
  EXPECT_EQ(SnapshotOf(dir_), before);
}

TEST_F(KlvConvertLook, DryRunSaysWhatARunWouldDoAndChangesNothing) {
  Copy(kBall, "d/BALL.BAS");
  Copy(kCalendar, "d/CAL.BAS");
  Copy(kProtected, "d/SECRET.BAS");
  Copy(kBall, "d/TAKEN.BAS");
  test::WriteHostFile(dir_ / "d/TAKEN.KLV", "mine");
  test::WriteHostFile(dir_ / "d/TEXT.BAS", "10 PRINT 1\r\n");
  const Snapshot before = SnapshotOf(dir_);
  const test::CommandResult inPlace = Run({"-rn", "d"});
  EXPECT_EQ(inPlace.status, 1);  // the protected one, and the one in the way
  EXPECT_EQ(inPlace.out, "d/BALL.BAS: would be converted; the program kept as d/BALL.KLV\n"
                         "d/CAL.BAS: would be converted; the program kept as d/CAL.KLV\n"
                         "d/SECRET.BAS: would not be converted: protected; --unprotect converts it\n"
                         "d/TAKEN.BAS: would not be converted: d/TAKEN.KLV is in the way; not converted\n"
                         "d/TEXT.BAS: text already; nothing to convert\n");
  EXPECT_EQ(inPlace.err, "klv-convert: 5 files: 2 to convert, 2 would not be converted (1 in the way, 1 protected), "
                         "1 left alone (1 text already)\n");
  EXPECT_EQ(SnapshotOf(dir_), before);

  // Into a directory where one text is there already.
  ASSERT_EQ(Run({"-o", "out/", "d/BALL.BAS"}).status, 0);
  const Snapshot withOne = SnapshotOf(dir_);
  const test::CommandResult into = Run({"--dry-run", "--unprotect", "-o", "out", "d/BALL.BAS", "d/SECRET.BAS"});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_EQ(into.out, "d/BALL.BAS: up to date in out/BALL.BAS\n"
                      "d/SECRET.BAS: would be converted into out/SECRET.BAS\n");
  EXPECT_EQ(SnapshotOf(dir_), withOne);
}

// A repeat of the same run finds every text there already: it writes nothing and succeeds.
TEST_F(KlvConvertLook, ARepeatedRunIntoADirectoryWritesNothing) {
  Copy(kBall, "tree/BALL.BAS");
  Copy(kCalendar, "tree/sub/CAL.BAS");
  test::WriteHostFile(dir_ / "tree/sub/NOTE.BAS", "10 REM a text\r\n");
  const test::CommandResult first = Run({"-r", "-o", "texts", "tree"});
  EXPECT_EQ(first.status, 0) << first.err;
  const Snapshot written = SnapshotOf(dir_);
  const test::CommandResult again = Run({"-r", "-o", "texts", "tree"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "klv-convert: tree/sub/NOTE.BAS: text already; nothing to convert\n"
                       "klv-convert: 3 files: 0 converted, 2 up to date, 1 left alone (1 text already)\n");
  EXPECT_EQ(SnapshotOf(dir_), written);
}

// In place and back: every program as it was, byte for byte, and no original left beside it.
TEST_F(KlvConvertLook, RestoreAfterAConversionInPlaceGivesBackEveryByte) {
  CorpusTree();
  const Snapshot original = SnapshotOf(dir_ / "tree");
  const test::CommandResult converted = Run({"-r", "--unprotect", "tree"});
  EXPECT_EQ(converted.status, 1) << converted.err;  // the damaged program
  EXPECT_NE(SnapshotOf(dir_ / "tree"), original);
  const test::CommandResult again = Run({"-r", "--unprotect", "tree"});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_NE(again.err.find(" up to date"), std::string::npos) << again.err;
  const test::CommandResult restored = Run({"-r", "--unprotect", "--restore", "tree"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err.find("klv-convert: tree/"), std::string::npos) << restored.err;
  const Snapshot back = SnapshotOf(dir_ / "tree");
  ASSERT_EQ(back.size(), original.size());
  for (const auto& [name, entry] : original) {
    const auto it = back.find(name);
    ASSERT_NE(it, back.end()) << name;
    EXPECT_TRUE(it->second.bytes == entry.bytes) << name;
  }
}

// A text changed since its conversion is never given up for its original.
TEST_F(KlvConvertLook, RestoreKeepsATextChangedSinceItsConversion) {
  const fs::path ball = Copy(kBall, "BALL.BAS");
  const fs::path cal = Copy(kCalendar, "CAL.BAS");
  const std::string program = test::ReadHostFile(ball);
  ASSERT_EQ(Run({"--eol=lf", "BALL.BAS", "CAL.BAS"}).status, 0);
  test::WriteHostFile(cal, test::ReadHostFile(cal) + "9999 REM mine\n");
  const std::string edited = test::ReadHostFile(cal);

  // Not the text these options give: both kept.
  const test::CommandResult otherOptions = Run({"--restore", "BALL.BAS"});
  EXPECT_EQ(otherOptions.status, 1);
  EXPECT_EQ(otherOptions.err, "klv-convert: BALL.BAS: changed since it was converted; kept\n"
                              "klv-convert: 1 file: 0 restored, 1 not restored (1 changed)\n");
  EXPECT_TRUE(fs::exists(dir_ / "BALL.KLV"));

  const test::CommandResult run = Run({"-v", "--eol=lf", "--restore", "BALL.BAS", "CAL.BAS", "NEVER.BAS"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "klv-convert: BALL.BAS: restored from BALL.KLV\n"
                     "klv-convert: CAL.BAS: changed since it was converted; kept\n"
                     "klv-convert: NEVER.BAS: nothing to restore: no NEVER.KLV\n"
                     "klv-convert: 3 files: 1 restored, 1 not restored (1 changed), 1 left alone (1 no original)\n");
  EXPECT_EQ(test::ReadHostFile(ball), program);
  EXPECT_FALSE(fs::exists(dir_ / "BALL.KLV"));
  EXPECT_EQ(test::ReadHostFile(cal), edited);
  EXPECT_EQ(test::ReadHostFile(dir_ / "CAL.KLV"), test::ReadHostFile(fs::path(test::CorpusDir()) / kCalendar));
}

}  // namespace
}  // namespace klv
