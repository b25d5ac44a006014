/*
 * Pins down DOS 8.3 file name handling, from single names and wildcard masks up to whole paths, by
 * comparing results with tables of worked cases. Rows are checked in a loop with non-fatal
 * expectations that print the input, so one bad row doesn't hide the rest. The path expander is
 * also run over a generated set of paths, where the validity, upper-casing, splitting and drive
 * functions judge its output, so a change in one of those can fail that test too. No fixture is
 * used, and the tests can run in any order.
 */
#include "platform/drives/dos_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace klv {
namespace {

TEST(DosNames, ValidityFollowsTheEightThreeRules) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Either letter case is valid. The base holds 1 to 8 characters and an extension, if there is a
  // dot, 1 to 3, so "GAME." fails for its empty extension and "ABCDEFGHI.BAS" for its ninth
  // letter. Wildcards are rejected here although normalizing keeps them.
  const std::vector<Case> cases = {
      {"GAME.BAS", true},      {"game.bas", true},       {"A", true},           {"ABCDEFGH.ABC", true},
      {"KLV$4653.LST", true},  {"A-B_C~1.$$$", true},    {"{X}.(1)", true},     {"NOEXT", true},
      {"ABCDEFGHI.BAS", false}, {"GAME.BASI", false},    {"", false},           {".", false},
      {"..", false},           {".BAS", false},          {"GAME.", false},      {"TWO.DOTS.BAS", false},
      {"A B.BAS", false},      {"*.BAS", false},         {"GAME?.BAS", false},  {"A+B.BAS", false},
      {"A\\B", false},         {"\xC3\xA9T\xC3\xA9.BAS", false}, {"A,B", false}, {"A[1].BAS", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNames, ComponentsAreUpperCasedAndCutToEightThree) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Base and extension are cut separately: "longfilename.text" keeps 8 and 3 characters and
  // becomes "LONGFILE.TEX". The result need not be a valid name, since "*", "." and ".." pass
  // through.
  const std::vector<Case> cases = {
      {"game.bas", "GAME.BAS"},         {"KLV$12345.lst", "KLV$1234.LST"}, {"longfilename.text", "LONGFILE.TEX"},
      {"GAME.", "GAME"},                {".", "."},                        {"..", ".."},
      {"*.bas", "*.BAS"},               {"MiXeD", "MIXED"},                {"a.b", "A.B"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeDosComponent(c.in), c.out) << c.in;
}

TEST(DosNames, MasksMatchAsDosDoes) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.BAS", "GAME.BAS", true},   {"*.BAS", "game.bas", true},  {"*.bas", "GAME.BAS", true},
      {"*.BAS", "GAME.TXT", false},  {"*.BAS", "GAME", false},     {"*.BAS", "GAME.BA", false},
      {"*.*", "GAME.BAS", true},     {"*.*", "NOEXT", true},       {"*.*", ".", true},
      {"*.*", "..", true},           {"*.BAS", ".", false},        {"*", "NOEXT", true},
      {"*", "GAME.BAS", false},      {"?.BAS", "A.BAS", true},     {"?.BAS", "AB.BAS", false},
      {"G???.BAS", "GAME.BAS", true}, {"G???.BAS", "GO.BAS", true}, {"G???.BAS", "GAMES.BAS", false},
      {"G*.B*", "GAME.BAS", true},   {"G*.B*", "XGAME.BAS", false}, {"GA*ME.BAS", "GAXYZ.BAS", true},
      {"GAME.BAS", "GAME.BAS", true}, {"GAME.BAS", "GAME1.BAS", false}, {"GAME.?", "GAME", true},
      {"GAME.?", "GAME.X", true},    {"GAME.?", "GAME.XY", false}, {"", "GAME.BAS", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosMask(c.mask, c.name), c.matches) << c.mask << " against " << c.name;
  }
}

TEST(DosNames, FcbFormWidensStarsAndPadsFields) {
  EXPECT_EQ(DosFcbName("*.BAS"), "????????BAS");
  // The result is 11 characters with no dot: "AB" plus six "?" fill the 8-character base, then "C"
  // and two spaces fill the extension.
  EXPECT_EQ(DosFcbName("ab*.c"), "AB??????C  ");
  EXPECT_EQ(DosFcbName("GAME"), "GAME       ");
  EXPECT_EQ(DosFcbName(".."), "..         ");
}

TEST(DosNames, ExpansionResolvesDrivesDotsAndCase) {
  struct Case {
    const char* path;
    char drive;
    const char* cwd;
    const char* expanded;
  };
  // The current directory counts only when no backslash follows the optional drive, so "C:" gives
  // "C:\PROGS" but "C:\" stays at the root. A ".." at the root is dropped rather than failing.
  const std::vector<Case> cases = {
      {"GAME.BAS", 'C', "\\", "C:\\GAME.BAS"},
      {"game.bas", 'C', "\\PROGS", "C:\\PROGS\\GAME.BAS"},
      {"sub\\x.bas", 'C', "\\PROGS", "C:\\PROGS\\SUB\\X.BAS"},
      {"\\x.bas", 'C', "\\PROGS", "C:\\X.BAS"},
      {"d:\\a\\b\\", 'C', "\\", "D:\\A\\B\\"},
      {"C:\\PROGS\\..\\", 'C', "\\", "C:\\"},
      {"C:\\PROGS\\SUB\\..\\", 'C', "\\", "C:\\PROGS\\"},
      {"C:\\PROGS\\SUB\\..", 'C', "\\", "C:\\PROGS"},
      {"C:\\..\\..\\X", 'C', "\\", "C:\\X"},
      {"..\\..\\..\\X", 'C', "\\A", "C:\\X"},
      {"..", 'C', "\\", "C:\\"},
      {".\\.\\GAME.BAS", 'C', "\\P", "C:\\P\\GAME.BAS"},
      {"", 'C', "\\PROGS\\SUB", "C:\\PROGS\\SUB"},
      {"C:", 'C', "\\PROGS", "C:\\PROGS"},
      {"C:\\", 'C', "\\PROGS", "C:\\"},
      {"C:\\\\A\\\\B", 'C', "\\", "C:\\A\\B"},
      {"C:/progs/game.bas", 'C', "\\", "C:\\PROGS\\GAME.BAS"},
      {"C:\\DIR\\KLV$12345.lst", 'C', "\\", "C:\\DIR\\KLV$1234.LST"},
      {"*.bas", 'Z', "\\", "Z:\\*.BAS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandDosPath(c.path, c.drive, c.cwd), c.expanded) << c.path << " from " << c.cwd;
  }
}

// Over every path built from these pieces: expanding twice changes nothing,
// no "." or ".." survives, every component is upper case 8.3, and the
// trailing backslash goes with the input's.
TEST(DosNames, ExpansionIsIdempotentAndLeavesNoDots) {
  // The empty piece produces doubled, leading and trailing backslashes. With 5 starts, 8 pieces in
  // three positions and two endings, this makes 5120 paths.
  const std::vector<std::string> pieces = {"..", ".", "progs", "Sub", "LONGDIRECTORY", "a.b", "KLV$12345.lst", ""};
  const std::vector<std::string> starts = {"", "\\", "C:", "c:\\", "z:"};
  std::vector<std::string> paths;
  for (const auto& start : starts) {
    for (const auto& a : pieces) {
      for (const auto& b : pieces) {
        for (const auto& c : pieces) {
          paths.push_back(start + a + "\\" + b + "\\" + c);
          paths.push_back(start + a + "\\" + b + "\\" + c + "\\");
        }
      }
    }
  }
  for (const std::string& path : paths) {
    const std::string once = ExpandDosPath(path, 'C', "\\WORK\\DEEP");
    // The second call gets a different current directory on purpose: an expanded path is absolute,
    // so that argument must no longer matter.
    EXPECT_EQ(ExpandDosPath(once, 'C', "\\ELSEWHERE"), once) << path;
    // This one is fatal because the substring and index below need those characters to exist.
    ASSERT_GE(once.size(), 3u) << path;
    EXPECT_EQ(once.substr(1, 2), ":\\") << path;
    EXPECT_EQ(once[0], DosPathDrive(path, 'C')) << path;
    std::vector<std::string> parts = DosPathComponents(once);
    // A trailing backslash leaves an empty last part, which would fail the name check.
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      // This also proves the dots are gone, since "." and ".." are not valid names. Validity
      // ignores case, so upper case needs its own check.
      EXPECT_TRUE(IsValidDosName(parts[i])) << path << " gave " << once;
      EXPECT_EQ(DosUpper(parts[i]), parts[i]) << path;
    }
    // A bare root keeps its backslash whatever the input ended with: "..\..\.." from "\WORK\DEEP"
    // gives "C:\".
    const bool root = once.size() == 3;
    const bool trailing = !path.empty() && path.back() == '\\';
    if (!root) {
      EXPECT_EQ(once.back() == '\\', trailing) << path << " gave " << once;
    }
  }
}

TEST(DosNames, SplitGivesDirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // Directory, name and extension joined together give back the input, because the directory keeps
  // its final separator and the extension its dot. A dot inside a directory doesn't start an
  // extension, and ".." is all name.
  const std::vector<Case> cases = {
      {"C:\\PROGS\\GAME.BAS", "C:\\PROGS\\", "GAME", ".BAS"},
      {"C:\\GAME", "C:\\", "GAME", ""},
      {"C:GAME.BAS", "C:", "GAME", ".BAS"},
      {"GAME.BAS", "", "GAME", ".BAS"},
      {"C:\\PROGS\\", "C:\\PROGS\\", "", ""},
      {"C:\\PROGS\\..", "C:\\PROGS\\", "..", ""},
      {"C:\\A.B\\C", "C:\\A.B\\", "C", ""},
      {"C:\\*.BAS", "C:\\", "*", ".BAS"},
  };
  for (const Case& c : cases) {
    const DosPathParts parts = SplitDosPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

// The directory the settings file and the program's own directory are taken from.
TEST(DosNames, DirectoryPartEndsAtTheLastBackslashOrColon) {
  const struct {
    const char* path;
    const char* dir;
  } cases[] = {{"C:\\KLV\\KLV.EXE", "C:\\KLV\\"}, {"C:KLV.LOG", "C:"}, {"KLV.LOG", ""},
               {"C:\\", "C:\\"},                 {"\\A\\B", "\\A\\"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(DosDirectoryPart(c.path), c.dir) << c.path;
}

TEST(DosNames, DriveOfAPath) {
  EXPECT_EQ(DosPathDrive("d:\\x", 'C'), 'D');
  EXPECT_EQ(DosPathDrive("Z:", 'C'), 'Z');
  EXPECT_EQ(DosPathDrive("\\x", 'C'), 'C');
  // Only a letter before the colon counts as a drive, so "1:" falls back to the default passed in.
  EXPECT_EQ(DosPathDrive("1:\\x", 'C'), 'C');
  EXPECT_EQ(DosPathDrive("", 'Z'), 'Z');
}

}  // namespace
}  // namespace klv
