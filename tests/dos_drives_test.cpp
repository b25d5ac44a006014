/*
 * Exercises the DOS-style drive layer against a real directory tree on the host, checking both
 * what DOS calls answer and what is left on disk. The shared fixture mounts C: behind a fault
 * injector and Z: as a plain host directory, and keeps a further directory that neither drive may
 * reach. A typical test prepares host files directly, acts through the DOS calls, then reads the
 * host files back, so a wrong result cannot hide behind the layer that made it. The tests also
 * cover the errno mapping, the publishing of unnamed files and the low-level open that refuses
 * special files. They rely on POSIX calls such as mkfifo, flock and setrlimit, and on a host file
 * system that tells upper from lower case.
 */
#include "platform/drives/dos_drives.h"

#include "platform/fakes/fault_injecting_drive.h"
#include "platform/drives/host_drive.h"
#include "platform/drives/host_tree.h"
#include "platform/drives/host_unnamed_file.h"
#include "tests/test_machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace klv {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so mounts, current directories, open handles and
// pending faults start afresh. The drives' directories lie side by side under root_, which makes
// root_ itself and outside_ places that a path climbing out of C: would reach.
class DosDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = root_ / "c";
    z_ = root_ / "z";
    outside_ = root_ / "outside";
    fs::create_directories(c_);
    fs::create_directories(z_);
    fs::create_directories(outside_);
    // C: can be made to fail; Z: is the plain host drive.
    drives_.Mount('C', std::make_unique<FaultInjectingDrive>(std::make_unique<HostDrive>(c_), faults_));
    drives_.Mount('Z', z_);
  }
  // C: again, its files made unnamed with hidden names only, or where offered.
  void UseHiddenNamesOnly(bool hiddenOnly) {
    // The remounted drive gets the same faults_ plan, so faults a test injects afterwards still
    // reach C:.
    auto host = std::make_unique<HostDrive>(c_, HostDriveOptions{hiddenOnly});
    drives_.Mount('C', std::make_unique<FaultInjectingDrive>(std::move(host), faults_));
  }

  // Some tests leave directories at mode 0555, in which an ordinary user cannot delete entries, so
  // the owner's rights are given back before the tree goes. Links are skipped because
  // fs::permissions follows them and would change the target, or fail where there is none. Errors
  // go into ec, so a file that cannot be changed does not fail the test.
  void TearDown() override {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root_, ec)) {
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }

  // Works on the host directly, past the drives and their faults, and makes missing parent
  // directories. An existing file is cut to nothing first, and a link at the path is followed.
  static void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // A missing file gives an empty string, the same as an empty one, so tests that care about the
  // difference also ask fs::exists.
  static std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The assertion leaves only this helper when chmod fails; the test goes on with the failure
  // recorded.
  static void MakeReadOnly(const fs::path& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); }

  // The whole content of a DOS file, or the error that stopped reading it.
  std::string ReadDos(std::string_view path, DosError& error) {
    FileHandle h = -1;
    error = drives_.Open(path, OpenAccess::kRead, h);
    if (error != DosError::kNone) return {};
    std::string out;
    // Seven bytes are fewer than much of the test content, so a read takes several calls and must
    // carry the position along. The 19 bytes of "content of game.bas" come as 7, 7 and 5, and the
    // short third read ends the loop. Content of exactly 7 bytes, such as "outside", needs a
    // second read that returns 0.
    char buf[7];
    std::size_t got = 0;
    do {
      error = drives_.Read(h, buf, sizeof buf, got);
      out.append(buf, got);
    } while (error == DosError::kNone && got == sizeof buf);
    // The handle is closed after a failed read too, so tests can go on to demand that
    // OpenHandles() is 0.
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    return out;
  }
  std::string ReadDos(std::string_view path) {
    DosError error;
    std::string out = ReadDos(path, error);
    EXPECT_EQ(error, DosError::kNone) << path;
    return out;
  }

  // A refused Create returns at once, as there is no handle to close. After that the handle is
  // closed whatever Write answered, and the error of Write takes precedence over that of Close.
  DosError WriteDos(std::string_view path, const std::string& bytes) {
    FileHandle h = -1;
    if (DosError e = drives_.Create(path, h); e != DosError::kNone) return e;
    std::size_t put = 0;
    DosError e = drives_.Write(h, bytes.data(), bytes.size(), put);
    EXPECT_EQ(put, bytes.size());
    DosError c = drives_.Close(h);
    return e != DosError::kNone ? e : c;
  }

  struct Listed {
    std::string name;
    std::uint8_t attributes;
    // The defaulted comparison lets whole listings be compared as vectors, so order, names and
    // attributes are all checked in one EXPECT_EQ.
    bool operator==(const Listed&) const = default;
  };
  // The search state filled by FindFirst is carried through the FindNext calls, and the code that
  // stops the loop is handed back in end. A search that ran to its end gives kNoMoreFiles, also
  // when nothing matched at all; another code means the search itself failed, which an empty
  // vector alone would not show.
  std::vector<Listed> List(std::string_view pattern, std::uint8_t mask, DosError& end) {
    std::vector<Listed> out;
    FindSearch search;
    FindEntry found;
    for (end = drives_.FindFirst(pattern, mask, search, found); end == DosError::kNone;
         end = drives_.FindNext(search, found)) {
      out.push_back({found.name, found.attributes});
    }
    return out;
  }

  // Declared before root_, whose initializer asks it for the path. Members are destroyed in
  // reverse order, so the drives are gone before the temporary directory object is.
  test::TempDir temp_{"klv-drives"};
  const fs::path root_ = temp_.Path();
  fs::path c_, z_, outside_;
  // Shared with the drive mounted at C:, which is why it is declared before drives_ and so
  // outlives it.
  FaultPlan faults_;
  DosDrives drives_;
};

// One map from errno to DOS codes serves the DOS drives and klv-convert's own files: the two
// must not tell a taken name, a full disk or a path in circles apart differently.
TEST(FromErrno, OneAnswerForEachSystemError) {
  const struct {
    int error;
    DosError dos;
  } rows[] = {
      {ENOENT, DosError::kFileNotFound},      {ENOTDIR, DosError::kPathNotFound},
      {ENAMETOOLONG, DosError::kPathNotFound}, {ELOOP, DosError::kPathNotFound},
      {EMFILE, DosError::kTooManyOpenFiles},  {ENFILE, DosError::kTooManyOpenFiles},
      {EEXIST, DosError::kFileExists},        {EROFS, DosError::kWriteProtect},
      {ENOMEM, DosError::kInsufficientMemory}, {EBADF, DosError::kInvalidHandle},
      {ENOSPC, DosError::kAccessDenied},      {EDQUOT, DosError::kAccessDenied},
      {EFBIG, DosError::kAccessDenied},       {EACCES, DosError::kAccessDenied},
      {EPERM, DosError::kAccessDenied},       {EIO, DosError::kAccessDenied},
  };
  for (const auto& row : rows) EXPECT_EQ(FromErrno(row.error), row.dos) << std::strerror(row.error);
  // A full disk gets the same DOS code as a refused access or an I/O error, kAccessDenied, so only
  // the errno can tell them apart. IsDiskFull must accept exactly the space errors here: EIO and
  // EACCES share their DOS code and still give false.
  for (const int full : {ENOSPC, EDQUOT, EFBIG}) EXPECT_TRUE(IsDiskFull(full));
  for (const int other : {EIO, EACCES, EEXIST}) EXPECT_FALSE(IsDiskFull(other));
}

TEST_F(DosDrivesTest, OpensWithoutRegardToCase) {
  struct Case {
    const char* host;
    const char* dos;
  };
  // The last row has no backslash after the drive letter, so it is relative to C:'s current
  // directory, which is still the root. The middle rows prove that directories in the path are
  // matched without regard to case as well as the file name.
  const std::vector<Case> cases = {
      {"game.bas", "C:\\GAME.BAS"},
      {"LOUD.BAS", "c:\\loud.bas"},
      {"MiXed.Txt", "C:\\mIxEd.tXt"},
      {"progs/Sub/x.txt", "C:\\PROGS\\SUB\\X.TXT"},
      {"progs/Sub/y.txt", "c:progs\\sub\\Y.TXT"},
  };
  for (const Case& c : cases) {
    const std::string content = std::string("content of ") + c.host;
    Put(c_ / c.host, content);
    EXPECT_EQ(ReadDos(c.dos), content) << c.dos;
    auto host = drives_.HostPath(c.dos);
    ASSERT_TRUE(host.has_value()) << c.dos;
    // Both sides are made canonical because the question is which file the path leads to, not how
    // HostPath spells it. fs::canonical throws on a missing file, so a path to nothing would fail
    // the test too.
    EXPECT_EQ(fs::canonical(*host), fs::canonical(c_ / c.host));
  }
}

TEST_F(DosDrivesTest, OfTwoNamesDifferingInCaseTheFirstInByteOrderWins) {
  // Created in both orders, so the choice cannot come from the directory order.
  Put(c_ / "a" / "GAME.BAS", "upper");
  // The names first differ at 'A' (0x41) against 'a' (0x61), so GAME.BAS comes first in byte order
  // and must be the one that is opened.
  Put(c_ / "a" / "game.bas", "lower");
  Put(c_ / "b" / "game.bas", "lower");
  Put(c_ / "b" / "GAME.BAS", "upper");
  for (const char* dir : {"C:\\A\\", "C:\\B\\"}) {
    EXPECT_EQ(ReadDos(std::string(dir) + "game.bas"), "upper") << dir;
    DosError end;
    const auto listed = List(std::string(dir) + "*.BAS", attr::kArchive, end);
    EXPECT_EQ(end, DosError::kNoMoreFiles);
    // The search shows one entry for the two host files, and it must be the same one that Open
    // takes; otherwise a program could list one file and read another.
    ASSERT_EQ(listed.size(), 1u) << dir;
    EXPECT_EQ(listed[0].name, "GAME.BAS");
  }
}

// How many host entries answer to a DOS name: what tells a job that a name
// it would take is ambiguous.
TEST_F(DosDrivesTest, HostNameCountCountsTheNamesThatDifferOnlyInCase) {
  Put(c_ / "ONE.BAS", "x");
  Put(c_ / "TWO.BAS", "x");
  Put(c_ / "two.bas", "x");
  Put(c_ / "Two.Bas", "x");
  Put(c_ / "three.bas", "x");
  Put(c_ / "three.basic", "not a DOS name");
  fs::create_directories(c_ / "SUB");
  fs::create_directories(c_ / "sub");
  Put(c_ / "SUB" / "GAME.BAS", "x");
  // The FIFO differs from ONE.BAS only in case, yet the count for that name must stay 1: an entry
  // that DOS cannot reach makes no name ambiguous.
  ASSERT_EQ(mkfifo((c_ / "one.bas").c_str(), 0600), 0);  // no DOS file
  // TWO.BAS counts 3 for its three spellings, and three.bas counts 1 because three.basic has too
  // long an extension. SUB counts 2, yet SUB\GAME.BAS counts 1, found in the upper-case directory
  // that wins by byte order. A missing directory or an unknown drive gives 0 instead of an error,
  // and the root counts as one.
  const struct {
    const char* path;
    int count;
  } rows[] = {
      {"C:\\NONE.BAS", 0},    {"C:\\ONE.BAS", 1},   {"C:\\TWO.BAS", 3},      {"C:\\three.bas", 1},
      {"C:\\SUB", 2},         {"C:\\SUB\\GAME.BAS", 1}, {"C:\\NODIR\\GAME.BAS", 0}, {"C:\\", 1},
      {"Z:\\TWO.BAS", 0},     {"Q:\\TWO.BAS", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(drives_.HostNameCount(r.path), r.count) << r.path;
}

TEST_F(DosDrivesTest, SearchesListEntriesSortedByTheirDosNames) {
  // The underscore (0x5F) sorts after 'Z' (0x5A) but before 'z' (0x7A). Sorted by their host
  // spelling, _under.bas would land before zeta.bas; sorted by the upper-case DOS names, it comes
  // last. The digit of 1st.bas (0x31) sorts before the letters either way.
  for (const char* name : {"zeta.bas", "Beta.BAS", "ALPHA.bas", "gamma.BAS", "delta", "_under.bas", "1st.bas"}) {
    Put(c_ / "d" / name, "x");
  }
  DosError end;
  std::vector<std::string> names;
  for (const Listed& l : List("C:\\D\\*.*", attr::kArchive, end)) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{"1ST.BAS", "ALPHA.BAS", "BETA.BAS", "DELTA", "GAMMA.BAS", "ZETA.BAS",
                                             "_UNDER.BAS"}));
}

TEST_F(DosDrivesTest, OnlyEightThreeHostNamesAreVisible) {
  // Each name breaks the 8.3 form in its own way: nine characters before the dot, a space, a
  // five-letter extension, nothing before the dot, two dots, letters outside ASCII and a plus
  // sign.
  const std::vector<std::string> invisible = {"LONGNAME1.BAS", "a b.bas",  "x.basic", ".hidden",
                                              "two.dots.bas",  "ünï.bas", "plus+.bas"};
  for (const auto& name : invisible) Put(c_ / name, "hidden from DOS");
  Put(c_ / "ok.bas", "seen");
  fs::create_directories(c_ / "long directory");
  Put(c_ / "long directory" / "in.bas", "x");

  DosError end;
  // The mask asks for hidden and system entries too, so the names are left out because of their
  // form and not because an attribute filtered them. The directory with a long name is missing for
  // the same reason.
  EXPECT_EQ(List("C:\\*.*", attr::kDirectory | attr::kHidden | attr::kSystem, end),
            (std::vector<Listed>{{"OK.BAS", attr::kArchive}}));
  EXPECT_EQ(end, DosError::kNoMoreFiles);

  struct Case {
    const char* path;
    DosError error;
  };
  // Over-long names are cut to 8.3, as DOS does, and then name nothing.
  const std::vector<Case> cases = {
      {"C:\\LONGNAME1.BAS", DosError::kFileNotFound}, {"C:\\LONGNAME.BAS", DosError::kFileNotFound},
      {"C:\\X.BASIC", DosError::kFileNotFound},       {"C:\\TWO.DOTS.BAS", DosError::kFileNotFound},
      {"C:\\LONG DIRECTORY\\IN.BAS", DosError::kPathNotFound},
  };
  // LONGNAME1.BAS is cut to LONGNAME.BAS, and no host file has that name, as the host one has nine
  // letters. When the name that matches nothing is the last in the path the answer is
  // kFileNotFound; when it is a directory on the way, as in the last row, it is kPathNotFound.
  for (const Case& c : cases) {
    DosError error;
    ReadDos(c.path, error);
    EXPECT_EQ(error, c.error) << c.path;
    std::uint8_t a = 0;
    // Open and GetAttributes must agree on the error, so a caller may use either one to ask
    // whether a file is there.
    EXPECT_EQ(drives_.GetAttributes(c.path, a), c.error) << c.path;
  }
}

TEST_F(DosDrivesTest, SearchesFollowTheAttributeMask) {
  Put(c_ / "progs" / "a.bas", "aa");
  Put(c_ / "progs" / "b.txt", "bbb");
  Put(c_ / "progs" / "c.bas", "c");
  MakeReadOnly(c_ / "progs" / "c.bas");
  Put(c_ / "progs" / "noext", "");
  fs::create_directories(c_ / "progs" / "sub");
  fs::create_directories(c_ / "progs" / "ro.bas");
  // A directory without write bits, and with an extension, so that it can match *.BAS. It is
  // expected with the directory attribute alone, unlike c.bas, whose missing write bits show as
  // read-only.
  ASSERT_EQ(chmod((c_ / "progs" / "ro.bas").c_str(), 0555), 0);
  Put(c_ / "top.bas", "t");

  const std::uint8_t kA = attr::kArchive;
  const std::uint8_t kD = attr::kDirectory;
  const std::uint8_t kRO = attr::kReadOnly;
  struct Case {
    const char* pattern;
    std::uint8_t mask;
    std::vector<Listed> expected;
  };
  // Plain files are listed even with a mask of 0, and read-only ones need no bit of their own;
  // kDirectory adds directories to the files instead of selecting only them. The dot entries
  // appear in a subdirectory but not in the root. The pattern *.* also matches NOEXT, while *
  // alone matches only names without an extension, and ?.BAS takes A.BAS but not RO.BAS.
  const std::vector<Case> cases = {
      {"C:\\PROGS\\*.BAS", kA, {{"A.BAS", kA}, {"C.BAS", kA | kRO}}},
      {"C:\\PROGS\\*.*", kA, {{"A.BAS", kA}, {"B.TXT", kA}, {"C.BAS", kA | kRO}, {"NOEXT", kA}}},
      {"C:\\PROGS\\*.*", kD,
       {{".", kD}, {"..", kD}, {"A.BAS", kA}, {"B.TXT", kA}, {"C.BAS", kA | kRO}, {"NOEXT", kA},
        {"RO.BAS", kD}, {"SUB", kD}}},
      {"C:\\PROGS\\*.BAS", kD, {{"A.BAS", kA}, {"C.BAS", kA | kRO}, {"RO.BAS", kD}}},
      {"C:\\PROGS\\*", kD, {{".", kD}, {"..", kD}, {"NOEXT", kA}, {"SUB", kD}}},
      {"C:\\PROGS\\?.BAS", 0, {{"A.BAS", kA}, {"C.BAS", kA | kRO}}},
      {"c:\\progs\\b.txt", 0, {{"B.TXT", kA}}},
      {"C:\\*.*", kD, {{"PROGS", kD}, {"TOP.BAS", kA}}},
      {"C:\\PROGS\\*.XYZ", kD, {}},
  };
  for (const Case& c : cases) {
    DosError end;
    // The mask is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(List(c.pattern, c.mask, end), c.expected) << c.pattern << " mask " << int(c.mask);
    EXPECT_EQ(end, DosError::kNoMoreFiles) << c.pattern;
  }

  // Sizes come from the files, and a relative pattern searches the current directory.
  ASSERT_EQ(drives_.ChangeDir("C:\\PROGS"), DosError::kNone);
  FindSearch search;
  FindEntry found;
  ASSERT_EQ(drives_.FindFirst("B.*", kA, search, found), DosError::kNone);
  EXPECT_EQ(found.name, "B.TXT");
  EXPECT_EQ(found.size, 3u);
  // Asked twice, because a finished search must go on answering kNoMoreFiles and neither start
  // over nor fail in another way.
  EXPECT_EQ(drives_.FindNext(search, found), DosError::kNoMoreFiles);
  EXPECT_EQ(drives_.FindNext(search, found), DosError::kNoMoreFiles);
}

TEST_F(DosDrivesTest, RenameNeverReplacesAnExistingTarget) {
  Put(c_ / "game.bas", "tokenized");
  Put(c_ / "GAME.KLV", "old backup");
  Put(c_ / "other.txt", "text");
  // The link leads out of the drive, so DOS cannot open it, but its name is still taken on the
  // host. A rename onto it must be refused, not replace it.
  ASSERT_EQ(symlink((outside_ / "victim").c_str(), (c_ / "LINK.BAS").c_str()), 0);
  Put(outside_ / "victim", "outside");

  struct Case {
    const char* from;
    const char* to;
    DosError error;
  };
  // A target that exists gives kAccessDenied, whatever the case of the name; that covers the
  // file's own name in another case, as in GAME.BAS to game.bas. A move to another mounted drive
  // is refused with the same code, as a rename does not copy. An unknown drive letter has its own
  // code, and a wildcard in the target is a bad path.
  const std::vector<Case> refused = {
      {"C:\\GAME.BAS", "C:\\GAME.KLV", DosError::kAccessDenied},
      {"C:\\GAME.BAS", "c:\\game.klv", DosError::kAccessDenied},
      {"C:\\GAME.BAS", "C:\\game.bas", DosError::kAccessDenied},
      {"C:\\OTHER.TXT", "C:\\LINK.BAS", DosError::kAccessDenied},
      {"C:\\GAME.BAS", "C:\\NODIR\\GAME.BAS", DosError::kPathNotFound},
      {"C:\\MISSING.BAS", "C:\\NEW.BAS", DosError::kFileNotFound},
      {"C:\\GAME.BAS", "Z:\\GAME.BAS", DosError::kAccessDenied},
      {"C:\\GAME.BAS", "C:\\*.BAS", DosError::kPathNotFound},
      {"C:\\GAME.BAS", "Q:\\GAME.BAS", DosError::kInvalidDrive},
  };
  for (const Case& c : refused) EXPECT_EQ(drives_.Rename(c.from, c.to), c.error) << c.from << " -> " << c.to;
  // The sources, the targets and the link are all read back, because a refusal that had already
  // moved or emptied something would still return the expected code.
  EXPECT_EQ(Get(c_ / "game.bas"), "tokenized");
  EXPECT_EQ(Get(c_ / "GAME.KLV"), "old backup");
  EXPECT_EQ(Get(c_ / "other.txt"), "text");
  EXPECT_EQ(Get(outside_ / "victim"), "outside");
  EXPECT_TRUE(fs::is_symlink(c_ / "LINK.BAS"));
  EXPECT_FALSE(fs::exists(z_ / "GAME.BAS"));

  // A free name takes the file, created in upper case; a file may move to a subdirectory.
  fs::create_directories(c_ / "sub");
  ASSERT_EQ(drives_.Rename("C:\\other.txt", "C:\\new.txt"), DosError::kNone);
  EXPECT_FALSE(fs::exists(c_ / "other.txt"));
  // The DOS path was given in lower case, but a name new to the host is written in upper case.
  EXPECT_EQ(Get(c_ / "NEW.TXT"), "text");
  ASSERT_EQ(drives_.Rename("C:\\NEW.TXT", "C:\\SUB\\MOVED.TXT"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "sub" / "MOVED.TXT"), "text");
}

TEST_F(DosDrivesTest, ReplacePutsTheNewFileInPlaceOfTheOld) {
  Put(c_ / "klv.log", "old settings");
  Put(c_ / "KLV.NEW", "new settings");
  // KLV.LOG finds the host file klv.log, and the new content must end up under that spelling. A
  // host file KLV.LOG beside it would win by byte order from then on and leave the old one
  // unreachable.
  ASSERT_EQ(drives_.Replace("C:\\KLV.NEW", "C:\\KLV.LOG"), DosError::kNone);
  // The existing host name is reused, so no second case variant appears.
  EXPECT_EQ(Get(c_ / "klv.log"), "new settings");
  // On a host file system that ignores case, KLV.LOG would exist as another spelling of the same
  // file. Only a second, different file counts as a failure.
  EXPECT_FALSE(fs::exists(c_ / "KLV.LOG") && !fs::equivalent(c_ / "KLV.LOG", c_ / "klv.log"));
  EXPECT_FALSE(fs::exists(c_ / "KLV.NEW"));

  Put(c_ / "a.tmp", "a");
  // With no file at the target Replace acts as a plain rename, and the new name is written in
  // upper case.
  ASSERT_EQ(drives_.Replace("C:\\A.TMP", "C:\\fresh.dat"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "FRESH.DAT"), "a");

  Put(c_ / "b.tmp", "b");
  Put(c_ / "locked.dat", "locked");
  MakeReadOnly(c_ / "locked.dat");
  // The host's rename() looks at the write permission of the directory, not of the file it
  // replaces, so the drive has to check the target's own write bits for this to be refused.
  EXPECT_EQ(drives_.Replace("C:\\B.TMP", "C:\\LOCKED.DAT"), DosError::kAccessDenied);
  EXPECT_EQ(Get(c_ / "locked.dat"), "locked");
  EXPECT_EQ(drives_.Replace("C:\\MISSING", "C:\\X"), DosError::kFileNotFound);
}

TEST_F(DosDrivesTest, ReplaceThroughALinkKeepsTheLink) {
  Put(c_ / "conf" / "real.log", "old");
  // The link text is relative, so it is resolved from the directory that holds the link. It stays
  // inside C:, which is why Replace may follow it here; a link leading out of the drive gets
  // kAccessDenied.
  ASSERT_EQ(symlink("conf/real.log", (c_ / "KLV.LOG").c_str()), 0);
  Put(c_ / "KLV.NEW", "new");
  ASSERT_EQ(drives_.Replace("C:\\KLV.NEW", "C:\\KLV.LOG"), DosError::kNone);
  EXPECT_TRUE(fs::is_symlink(c_ / "KLV.LOG"));
  // The new content lands in the file the link leads to, and KLV.LOG stays a link. ReplaceEntry
  // differs in just this point: it puts the new file in the link's own place.
  EXPECT_EQ(Get(c_ / "conf" / "real.log"), "new");
  EXPECT_FALSE(fs::exists(c_ / "KLV.NEW"));
  EXPECT_EQ(ReadDos("C:\\KLV.LOG"), "new");
}

// ReplaceEntry never writes through a link: the link goes, whatever it led
// to (a program, nothing, a file outside the drive) stays byte for byte.
TEST_F(DosDrivesTest, ReplaceEntryReplacesALinkItself) {
  struct Row {
    const char* name;
    fs::path linkTo;  // empty: no link, a plain file at the name
    DosError result;
  };
  const std::vector<Row> rows = {
      {"a link to a program inside", c_ / "GAME.BAS", DosError::kNone},
      {"a link to nothing", c_ / "GONE.BAS", DosError::kNone},
      {"a link to a file outside the drive", outside_ / "victim", DosError::kNone},
      {"a link to a FIFO", c_ / "PIPE.BAS", DosError::kNone},
      {"a plain file", {}, DosError::kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Put(c_ / "GAME.BAS", "the program");
    Put(outside_ / "victim", "outside");
    // mkfifo and symlink both fail with EEXIST when the name is taken, so what the row before left
    // behind is removed first. fs::remove takes away a link itself, never its target.
    fs::remove(c_ / "PIPE.BAS");
    ASSERT_EQ(mkfifo((c_ / "PIPE.BAS").c_str(), 0644), 0);
    fs::remove(c_ / "KLV.LOG");
    if (r.linkTo.empty()) {
      Put(c_ / "KLV.LOG", "old settings");
    } else {
      ASSERT_EQ(symlink(r.linkTo.c_str(), (c_ / "KLV.LOG").c_str()), 0);
    }
    Put(c_ / "KLV.NEW", "new");
    EXPECT_EQ(drives_.ReplaceEntry("C:\\KLV.NEW", "C:\\KLV.LOG"), r.result);
    EXPECT_FALSE(fs::is_symlink(c_ / "KLV.LOG"));
    EXPECT_EQ(Get(c_ / "KLV.LOG"), "new");
    EXPECT_FALSE(fs::exists(c_ / "KLV.NEW"));
    EXPECT_EQ(Get(c_ / "GAME.BAS"), "the program");
    EXPECT_EQ(Get(outside_ / "victim"), "outside");
    // GONE.BAS is the target of the dangling link. A write through that link would create it, so
    // its absence proves that the link was replaced and not followed.
    EXPECT_FALSE(fs::exists(c_ / "GONE.BAS"));
    EXPECT_TRUE(fs::is_fifo(c_ / "PIPE.BAS"));
  }

  // What is not a link and not a writable file at the name stays.
  fs::remove(c_ / "KLV.LOG");
  ASSERT_EQ(mkfifo((c_ / "KLV.LOG").c_str(), 0644), 0);
  Put(c_ / "KLV.NEW", "new");
  EXPECT_EQ(drives_.ReplaceEntry("C:\\KLV.NEW", "C:\\KLV.LOG"), DosError::kAccessDenied);
  EXPECT_TRUE(fs::is_fifo(c_ / "KLV.LOG"));
  // A FIFO, a read-only file and a directory are tried in turn at the target name. Each must be
  // refused and survive.
  fs::remove(c_ / "KLV.LOG");
  Put(c_ / "KLV.LOG", "locked");
  MakeReadOnly(c_ / "KLV.LOG");
  EXPECT_EQ(drives_.ReplaceEntry("C:\\KLV.NEW", "C:\\KLV.LOG"), DosError::kAccessDenied);
  EXPECT_EQ(Get(c_ / "KLV.LOG"), "locked");
  fs::create_directories(c_ / "DIR.LOG");
  EXPECT_EQ(drives_.ReplaceEntry("C:\\KLV.NEW", "C:\\DIR.LOG"), DosError::kAccessDenied);
  EXPECT_TRUE(fs::is_directory(c_ / "DIR.LOG"));
  // The source has outlived three refusals with its content whole, and the successful replacement
  // below uses this same file.
  EXPECT_EQ(Get(c_ / "KLV.NEW"), "new");
  // The host name in place keeps its case, as with Replace.
  Put(c_ / "klv.dat", "old");
  EXPECT_EQ(drives_.ReplaceEntry("C:\\KLV.NEW", "C:\\KLV.DAT"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "klv.dat"), "new");
  EXPECT_FALSE(fs::exists(c_ / "KLV.DAT") && !fs::equivalent(c_ / "KLV.DAT", c_ / "klv.dat"));
}

TEST_F(DosDrivesTest, ADriveMayBeMountedBeforeItsDirectoryExists) {
  drives_.Mount('D', root_ / "later");
  std::uint8_t a = 0;
  // The directory has never been seen, so this is an ordinary missing path and not kDriveNotReady;
  // that code is for a directory that was found once and then vanished.
  EXPECT_EQ(drives_.GetAttributes("D:\\", a), DosError::kPathNotFound);
  Put(root_ / "later" / "sub" / "f.txt", "late");
  ASSERT_EQ(symlink("sub", (root_ / "later" / "LINK").c_str()), 0);
  EXPECT_EQ(ReadDos("D:\\SUB\\F.TXT"), "late");
  // Whether a link stays inside the drive is judged against the drive's directory. That directory
  // did not exist at Mount, so it must be taken as it is at the time of the call, or this link
  // would be refused.
  EXPECT_EQ(ReadDos("D:\\LINK\\F.TXT"), "late");
}

// Removed while the program runs, a drive's directory is a disk taken out:
// every path operation says so, and the handler hears of it.
TEST_F(DosDrivesTest, ADirectoryRemovedAfterItWasFoundMakesTheDriveNotReady) {
  Put(root_ / "gone" / "f.txt", "f");
  drives_.Mount('D', root_ / "gone");
  std::vector<char> lost;
  drives_.OnDriveLost([&](char letter) { lost.push_back(letter); });
  // This first read must succeed before the directory is removed: the drive has then found its
  // directory. Without it the calls below would meet a directory never seen and answer
  // kPathNotFound.
  ASSERT_EQ(ReadDos("D:\\F.TXT"), "f");
  fs::remove_all(root_ / "gone");
  FileHandle h = -1;
  std::uint8_t a = 0;
  FindSearch search;
  FindEntry found;
  const struct {
    const char* what;
    std::function<DosError()> call;
  } calls[] = {
      {"open", [&] { return drives_.Open("D:\\F.TXT", OpenAccess::kRead, h); }},
      {"create", [&] { return drives_.Create("D:\\G.TXT", h); }},
      {"attributes", [&] { return drives_.GetAttributes("D:\\", a); }},
      {"find", [&] { return drives_.FindFirst("D:\\*.*", 0x10, search, found); }},
      {"change directory", [&] { return drives_.ChangeDir("D:\\"); }},
      {"erase", [&] { return drives_.Erase("D:\\F.TXT"); }},
      {"rename", [&] { return drives_.Rename("D:\\F.TXT", "D:\\G.TXT"); }},
  };
  for (const auto& c : calls) EXPECT_EQ(c.call(), DosError::kDriveNotReady) << c.what;
  // One report is expected for each failing call, not one for the whole loss. The parentheses make
  // a vector of as many 'D' letters as there are calls; braces would build a list of two
  // characters.
  EXPECT_EQ(lost, std::vector<char>(std::size(calls), 'D'));
  // Create was among the calls, and it must not bring the lost directory back, as an empty one
  // would look like a disk with its files gone.
  EXPECT_FALSE(fs::exists(root_ / "gone"));
  // C: is not concerned.
  EXPECT_EQ(drives_.GetAttributes("C:\\", a), DosError::kNone);
  // The count is unchanged after the successful call on C:, so the handler hears only of real
  // losses.
  EXPECT_EQ(lost.size(), std::size(calls));
}

TEST_F(DosDrivesTest, DotDotAtTheRootStaysAtTheRoot) {
  Put(root_ / "secret.txt", "outside the drive");
  Put(c_ / "inside.txt", "inside");
  struct Case {
    const char* path;
    DosError error;
  };
  // An extra ".." at the root is dropped, so C:\..\INSIDE.TXT opens C:\INSIDE.TXT. The row with
  // C:\..\C\INSIDE.TXT catches a real climb: going up on the host would reach root_, find the
  // directory c there and open the file. Staying at the root, the path needs a directory C inside
  // the drive, and there is none.
  const std::vector<Case> cases = {
      {"C:\\..\\SECRET.TXT", DosError::kFileNotFound},
      {"C:\\..\\..\\..\\SECRET.TXT", DosError::kFileNotFound},
      {"..\\SECRET.TXT", DosError::kFileNotFound},
      {"C:\\..\\C\\INSIDE.TXT", DosError::kPathNotFound},
      {"C:\\..\\INSIDE.TXT", DosError::kNone},
  };
  for (const Case& c : cases) {
    DosError error;
    ReadDos(c.path, error);
    EXPECT_EQ(error, c.error) << c.path;
  }
  // ExpandPath works out the same rule on the text alone; the file it names does not exist at this
  // point.
  EXPECT_EQ(drives_.ExpandPath("C:\\..\\..\\SECRET.TXT"), "C:\\SECRET.TXT");
  ASSERT_EQ(drives_.ChangeDir(".."), DosError::kNone);
  std::string dir;
  ASSERT_EQ(drives_.CurrentDir('C', dir), DosError::kNone);
  EXPECT_EQ(dir, "C:\\");
  // Creating through ".." at the root creates inside the drive.
  ASSERT_EQ(WriteDos("C:\\..\\SECRET.TXT", "mine"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "SECRET.TXT"), "mine");
  // root_/secret.txt is where a climbing path would have written, so it must still have its first
  // content.
  EXPECT_EQ(Get(root_ / "secret.txt"), "outside the drive");
}

TEST_F(DosDrivesTest, SymbolicLinksLeadingOutAreNotFollowed) {
  Put(outside_ / "file.bas", "outside");
  Put(c_ / "progs" / "a.bas", "inside");
  ASSERT_EQ(symlink((outside_ / "file.bas").c_str(), (c_ / "OUT.BAS").c_str()), 0);
  // The text is relative to c_, so it leads to the sibling directory outside. Together the links
  // cover absolute and relative targets, files and directories, and one that climbs out from a
  // subdirectory.
  ASSERT_EQ(symlink("../outside", (c_ / "OUTDIR").c_str()), 0);
  ASSERT_EQ(symlink("progs/a.bas", (c_ / "IN.BAS").c_str()), 0);
  ASSERT_EQ(symlink("progs", (c_ / "INDIR").c_str()), 0);
  ASSERT_EQ(symlink("../../outside/file.bas", (c_ / "progs" / "up.bas").c_str()), 0);

  DosError end;
  // Links that stay inside appear with the attributes of what they lead to, INDIR as a directory
  // and IN.BAS as a file. OUT.BAS and OUTDIR are not listed, so a search never offers a name that
  // Open would then refuse.
  EXPECT_EQ(List("C:\\*.*", attr::kDirectory, end),
            (std::vector<Listed>{{"IN.BAS", attr::kArchive}, {"INDIR", attr::kDirectory}, {"PROGS", attr::kDirectory}}));
  EXPECT_EQ(List("C:\\PROGS\\*.BAS", attr::kArchive, end), (std::vector<Listed>{{"A.BAS", attr::kArchive}}));

  struct Case {
    const char* path;
    DosError error;
  };
  const std::vector<Case> cases = {
      {"C:\\OUT.BAS", DosError::kFileNotFound},       {"C:\\OUTDIR\\FILE.BAS", DosError::kPathNotFound},
      {"C:\\PROGS\\UP.BAS", DosError::kFileNotFound}, {"C:\\IN.BAS", DosError::kNone},
      {"C:\\INDIR\\A.BAS", DosError::kNone},
  };
  for (const Case& c : cases) {
    DosError error;
    const std::string got = ReadDos(c.path, error);
    EXPECT_EQ(error, c.error) << c.path;
    if (c.error == DosError::kNone) {
      EXPECT_EQ(got, "inside") << c.path;
    }
  }
  EXPECT_FALSE(drives_.HostPath("C:\\OUT.BAS").has_value());
  EXPECT_EQ(drives_.ChangeDir("C:\\OUTDIR"), DosError::kPathNotFound);

  // Nothing written through a link that leads out, and the link itself survives.
  FileHandle h;
  // Reading calls treat the link as absent, but the calls that make a file must respect that its
  // name is taken: Create refuses with kAccessDenied and CreateNew with kFileExists. If they took
  // it for a free name, the host's open could follow the link and create or truncate a file
  // outside the drive.
  EXPECT_EQ(drives_.Create("C:\\OUT.BAS", h), DosError::kAccessDenied);
  EXPECT_EQ(drives_.CreateNew("C:\\OUT.BAS", h), DosError::kFileExists);
  EXPECT_EQ(drives_.Erase("C:\\OUT.BAS"), DosError::kFileNotFound);
  Put(c_ / "new.tmp", "replacement");
  EXPECT_EQ(drives_.Replace("C:\\NEW.TMP", "C:\\OUT.BAS"), DosError::kAccessDenied);
  EXPECT_EQ(drives_.OpenHandles(), 0);
  EXPECT_EQ(Get(outside_ / "file.bas"), "outside");
  EXPECT_TRUE(fs::is_symlink(c_ / "OUT.BAS"));

  // Erasing a link inside the drive removes the link, not what it leads to.
  ASSERT_EQ(drives_.Erase("C:\\IN.BAS"), DosError::kNone);
  EXPECT_FALSE(fs::is_symlink(c_ / "IN.BAS"));
  EXPECT_EQ(Get(c_ / "progs" / "a.bas"), "inside");
}

TEST_F(DosDrivesTest, ReadOnlyFilesRefuseEveryChange) {
  Put(c_ / "ro.bas", "protected");
  MakeReadOnly(c_ / "ro.bas");
  std::uint8_t a = 0;
  ASSERT_EQ(drives_.GetAttributes("C:\\RO.BAS", a), DosError::kNone);
  // Both bits are expected: the missing write permission adds read-only to the archive bit that
  // plain files have here.
  EXPECT_EQ(a, attr::kReadOnly | attr::kArchive);

  FileHandle h = -1;
  EXPECT_EQ(drives_.Open("C:\\RO.BAS", OpenAccess::kWrite, h), DosError::kAccessDenied);
  EXPECT_EQ(drives_.Open("C:\\RO.BAS", OpenAccess::kReadWrite, h), DosError::kAccessDenied);
  EXPECT_EQ(drives_.Create("C:\\RO.BAS", h), DosError::kAccessDenied);
  // On the host, removing a file needs write permission on its directory only, so the drive must
  // look at the file's own bits to refuse this, as DOS does for a read-only file.
  EXPECT_EQ(drives_.Erase("C:\\RO.BAS"), DosError::kAccessDenied);
  EXPECT_EQ(drives_.OpenHandles(), 0);
  EXPECT_EQ(ReadDos("C:\\RO.BAS"), "protected");
  EXPECT_EQ(Get(c_ / "ro.bas"), "protected");
}

// A directory without write bits is a plain directory to DOS, but nothing in
// it may be made, removed or renamed, whoever runs the program.
TEST_F(DosDrivesTest, ADirectoryWithoutWriteBitsRefusesEveryChangeOfItsEntries) {
  Put(c_ / "ro" / "game.bas", "g");
  Put(c_ / "ro" / "old.txt", "o");
  Put(c_ / "game.txt", "t");
  ASSERT_EQ(chmod((c_ / "ro").c_str(), 0555), 0);
  std::uint8_t a = 0;
  ASSERT_EQ(drives_.GetAttributes("C:\\RO", a), DosError::kNone);
  // The read-only bit is not reported for a directory, although every change below is refused.
  EXPECT_EQ(a, attr::kDirectory);
  FileHandle h = -1;
  // A move needs both directories to allow it, so "rename out" is refused because of its source
  // directory and "rename in" because of its target. Replace is refused although the file old.txt
  // itself may be written, since exchanging it changes an entry of the directory.
  const struct {
    const char* what;
    std::function<DosError()> call;
  } changes[] = {
      {"create new", [&] { return drives_.CreateNew("C:\\RO\\GAME.TXT", h); }},
      {"create", [&] { return drives_.Create("C:\\RO\\NEW.TXT", h); }},
      {"erase", [&] { return drives_.Erase("C:\\RO\\OLD.TXT"); }},
      {"rename inside", [&] { return drives_.Rename("C:\\RO\\GAME.BAS", "C:\\RO\\GAME.KLV"); }},
      {"rename out", [&] { return drives_.Rename("C:\\RO\\GAME.BAS", "C:\\GAME.BAS"); }},
      {"rename in", [&] { return drives_.Rename("C:\\GAME.TXT", "C:\\RO\\GAME.TXT"); }},
      {"replace", [&] { return drives_.Replace("C:\\GAME.TXT", "C:\\RO\\OLD.TXT"); }},
  };
  for (const auto& c : changes) EXPECT_EQ(c.call(), DosError::kAccessDenied) << c.what;
  EXPECT_EQ(drives_.OpenHandles(), 0);
  EXPECT_EQ(ReadDos("C:\\RO\\GAME.BAS"), "g");
  ASSERT_EQ(chmod((c_ / "ro").c_str(), 0755), 0);
  std::vector<std::string> names;
  // The names are read from the host and not through a DOS search, so a stray file under a name
  // DOS cannot see would be noticed as well.
  for (const auto& e : fs::directory_iterator(c_ / "ro")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"game.bas", "old.txt"}));
  EXPECT_EQ(Get(c_ / "game.txt"), "t");
}

TEST_F(DosDrivesTest, AttributesOfFilesAndDirectories) {
  Put(c_ / "plain.txt", "x");
  fs::create_directories(c_ / "dir");
  struct Case {
    const char* path;
    DosError error;
    std::uint8_t attributes;
  };
  // A trailing backslash is accepted after a directory, and the root has attributes like another
  // directory. A file used as if it were a directory, PLAIN.TXT\X, gives kPathNotFound, the same
  // as a directory that is missing.
  const std::vector<Case> cases = {
      {"C:\\PLAIN.TXT", DosError::kNone, attr::kArchive}, {"C:\\DIR", DosError::kNone, attr::kDirectory},
      {"C:\\dir\\", DosError::kNone, attr::kDirectory},    {"C:\\", DosError::kNone, attr::kDirectory},
      {"C:\\NONE.TXT", DosError::kFileNotFound, 0},        {"C:\\NONE\\X.TXT", DosError::kPathNotFound, 0},
      {"C:\\PLAIN.TXT\\X", DosError::kPathNotFound, 0},    {"Q:\\X", DosError::kInvalidDrive, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t a = 0;
    EXPECT_EQ(drives_.GetAttributes(c.path, a), c.error) << c.path;
    // The attribute value is compared only on success; the zeros in the failing rows are
    // placeholders.
    if (c.error == DosError::kNone) {
      EXPECT_EQ(a, c.attributes) << c.path;
    }
  }
}

TEST_F(DosDrivesTest, ErrorCodes) {
  Put(c_ / "file.txt", "x");
  fs::create_directories(c_ / "dir");
  FileHandle h = -1;
  FindSearch search;
  FindEntry found;
  std::size_t n = 0;
  char buf[4];
  struct Case {
    const char* what;
    std::function<DosError()> call;
    DosError error;
  };
  // The codes depend on where a path breaks: the last name missing gives kFileNotFound, a
  // directory before it kPathNotFound. ChangeDir gives kPathNotFound in both cases, as its last
  // name is a directory too, and a file there does not count as one. The handle numbers 42, -1 and
  // 7 are all invalid here because no call before them opened anything.
  const std::vector<Case> cases = {
      {"open missing", [&] { return drives_.Open("C:\\NONE.TXT", OpenAccess::kRead, h); }, DosError::kFileNotFound},
      {"open in missing dir", [&] { return drives_.Open("C:\\NONE\\F.TXT", OpenAccess::kRead, h); },
       DosError::kPathNotFound},
      {"open on unknown drive", [&] { return drives_.Open("Q:\\F.TXT", OpenAccess::kRead, h); },
       DosError::kInvalidDrive},
      {"open a directory", [&] { return drives_.Open("C:\\DIR", OpenAccess::kRead, h); }, DosError::kAccessDenied},
      {"create in missing dir", [&] { return drives_.Create("C:\\NONE\\F.TXT", h); }, DosError::kPathNotFound},
      {"create over a directory", [&] { return drives_.Create("C:\\DIR", h); }, DosError::kAccessDenied},
      {"create a wildcard", [&] { return drives_.Create("C:\\*.TXT", h); }, DosError::kPathNotFound},
      {"create new over a file", [&] { return drives_.CreateNew("C:\\FILE.TXT", h); }, DosError::kFileExists},
      {"erase missing", [&] { return drives_.Erase("C:\\NONE.TXT"); }, DosError::kFileNotFound},
      {"erase a directory", [&] { return drives_.Erase("C:\\DIR"); }, DosError::kAccessDenied},
      {"find in missing dir", [&] { return drives_.FindFirst("C:\\NONE\\*.*", 0x10, search, found); },
       DosError::kPathNotFound},
      {"find nothing", [&] { return drives_.FindFirst("C:\\*.XYZ", 0x10, search, found); }, DosError::kNoMoreFiles},
      {"find on unknown drive", [&] { return drives_.FindFirst("Q:\\*.*", 0x10, search, found); },
       DosError::kInvalidDrive},
      {"change to missing dir", [&] { return drives_.ChangeDir("C:\\NONE"); }, DosError::kPathNotFound},
      {"change to a file", [&] { return drives_.ChangeDir("C:\\FILE.TXT"); }, DosError::kPathNotFound},
      {"select unknown drive", [&] { return drives_.SelectDrive('Q'); }, DosError::kInvalidDrive},
      {"read bad handle", [&] { return drives_.Read(42, buf, 1, n); }, DosError::kInvalidHandle},
      {"write bad handle", [&] { return drives_.Write(-1, buf, 1, n); }, DosError::kInvalidHandle},
      {"close bad handle", [&] { return drives_.Close(7); }, DosError::kInvalidHandle},
      {"seek bad handle", [&] { return drives_.Seek(7, 0); }, DosError::kInvalidHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.what;
  // A failed open or create must give back whatever it had reserved, or repeated errors would use
  // up the limited handles.
  EXPECT_EQ(drives_.OpenHandles(), 0);
  std::string dir;
  EXPECT_EQ(drives_.CurrentDir('Q', dir), DosError::kInvalidDrive);
  EXPECT_EQ(Get(c_ / "file.txt"), "x");
}

TEST_F(DosDrivesTest, HandlesAreLimitedAndGivenBack) {
  Put(c_ / "f.txt", "x");
  std::vector<FileHandle> handles;
  // Twenty handles is the limit, and opening the same file again takes a new one each time.
  for (int i = 0; i < 20; ++i) {
    FileHandle h = -1;
    ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kRead, h), DosError::kNone) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(drives_.OpenHandles(), 20);
  FileHandle extra = -1;
  EXPECT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kRead, extra), DosError::kTooManyOpenFiles);
  EXPECT_EQ(drives_.Create("C:\\G.TXT", extra), DosError::kTooManyOpenFiles);
  // Create must notice the full handle table before it touches the host. Checked afterwards, the
  // refusal would leave an empty G.TXT, or cut an existing file to nothing.
  EXPECT_FALSE(fs::exists(c_ / "G.TXT"));
  ASSERT_EQ(drives_.Close(handles.back()), DosError::kNone);
  // A second Close of the same number is refused, so it cannot free a handle twice or close one
  // that belongs to someone else.
  EXPECT_EQ(drives_.Close(handles.back()), DosError::kInvalidHandle);
  handles.pop_back();
  // The limit is on handles open at one time, not on opens in total: one closed handle makes room
  // for one more.
  EXPECT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kRead, extra), DosError::kNone);
  handles.push_back(extra);
  for (FileHandle h : handles) EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_EQ(drives_.OpenHandles(), 0);
}

TEST_F(DosDrivesTest, AccessModesAreEnforcedPerHandle) {
  Put(c_ / "f.txt", "abcdef");
  char buf[8];
  std::size_t n = 0;
  FileHandle r = -1, w = -1, rw = -1;
  ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kRead, r), DosError::kNone);
  ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kWrite, w), DosError::kNone);
  ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kReadWrite, rw), DosError::kNone);
  // The mode belongs to the handle and not to the file, so r is refused while w and rw are open
  // for writing on the same file.
  EXPECT_EQ(drives_.Write(r, "x", 1, n), DosError::kAccessDenied);
  EXPECT_EQ(drives_.Read(w, buf, 1, n), DosError::kAccessDenied);
  // Opening for writing does not truncate.
  ASSERT_EQ(drives_.Write(w, "XY", 2, n), DosError::kNone);
  EXPECT_EQ(n, 2u);
  // Each handle has a position of its own. The write of "XY" through w turns abcdef into XYcdef,
  // and "Z" written at offset 4 through rw gives XYcdZf.
  ASSERT_EQ(drives_.Seek(rw, 4), DosError::kNone);
  ASSERT_EQ(drives_.Write(rw, "Z", 1, n), DosError::kNone);
  for (FileHandle h : {r, w, rw}) EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_EQ(Get(c_ / "f.txt"), "XYcdZf");
}

TEST_F(DosDrivesTest, CreateTruncatesAndNamesInUpperCase) {
  fs::create_directories(c_ / "progs");
  Put(c_ / "progs" / "old.txt", "a long old content");
  // The old content is longer than the new, so if Create did not truncate, the end of the old text
  // would show after "new".
  ASSERT_EQ(WriteDos("C:\\PROGS\\OLD.TXT", "new"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "progs" / "old.txt"), "new");
  EXPECT_FALSE(fs::exists(c_ / "progs" / "OLD.TXT") && !fs::equivalent(c_ / "progs" / "OLD.TXT", c_ / "progs" / "old.txt"));

  ASSERT_EQ(WriteDos("c:\\Progs\\made.txt", "made"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "progs" / "MADE.TXT"), "made");
  // The base name klv$12345 has nine characters and is cut to eight, giving KLV$1234.LST on the
  // host.
  ASSERT_EQ(WriteDos("c:\\Progs\\klv$12345.lst", "cut"), DosError::kNone);
  EXPECT_EQ(Get(c_ / "progs" / "KLV$1234.LST"), "cut");
  // Open cuts the name in the same way as Create, so a program that uses the long spelling
  // throughout finds its file again.
  EXPECT_EQ(ReadDos("C:\\PROGS\\KLV$12345.LST"), "cut");

  FileHandle h = -1;
  // Create would have emptied the file, whereas CreateNew refuses an existing name and leaves its
  // content alone.
  EXPECT_EQ(drives_.CreateNew("C:\\PROGS\\MADE.TXT", h), DosError::kFileExists);
  EXPECT_EQ(Get(c_ / "progs" / "MADE.TXT"), "made");
  ASSERT_EQ(drives_.CreateNew("C:\\PROGS\\BRAND.NEW", h), DosError::kNone);
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_TRUE(fs::exists(c_ / "progs" / "BRAND.NEW"));
}

TEST_F(DosDrivesTest, PositionSeekAndEndOfFile) {
  Put(c_ / "f.bin", "0123456789");
  FileHandle h = -1;
  ASSERT_EQ(drives_.Open("C:\\F.BIN", OpenAccess::kRead, h), DosError::kNone);
  std::int64_t at = -1;
  // Starts as true, the opposite of the expected answer, so a call that left it unset would be
  // caught.
  bool end = true;
  ASSERT_EQ(drives_.AtEnd(h, end), DosError::kNone);
  EXPECT_FALSE(end);
  ASSERT_EQ(drives_.Seek(h, 4), DosError::kNone);
  ASSERT_EQ(drives_.Position(h, at), DosError::kNone);
  EXPECT_EQ(at, 4);
  char buf[16];
  std::size_t got = 0;
  // Reading 3 bytes from offset 4 leaves the position at 7. The next read asks for 16 bytes and
  // gets the 3 that are left, which is no error: the end shows only in the smaller count and in
  // AtEnd.
  ASSERT_EQ(drives_.Read(h, buf, 3, got), DosError::kNone);
  EXPECT_EQ(std::string(buf, got), "456");
  ASSERT_EQ(drives_.AtEnd(h, end), DosError::kNone);
  EXPECT_FALSE(end);
  ASSERT_EQ(drives_.Read(h, buf, sizeof buf, got), DosError::kNone);
  EXPECT_EQ(std::string(buf, got), "789");
  ASSERT_EQ(drives_.AtEnd(h, end), DosError::kNone);
  EXPECT_TRUE(end);
  ASSERT_EQ(drives_.Position(h, at), DosError::kNone);
  EXPECT_EQ(at, 10);
  // A step back, as the decoder takes after a colon.
  ASSERT_EQ(drives_.Seek(h, at - 1), DosError::kNone);
  ASSERT_EQ(drives_.Read(h, buf, 1, got), DosError::kNone);
  EXPECT_EQ(std::string(buf, got), "9");
  // A negative offset is refused with a code of its own and is not taken as the start of the file.
  EXPECT_EQ(drives_.Seek(h, -1), DosError::kInvalidFunction);
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
}

TEST_F(DosDrivesTest, CurrentDriveAndDirectory) {
  Put(c_ / "progs" / "sub" / "x.txt", "x");
  Put(z_ / "conf" / "y.txt", "y");
  std::string dir;
  EXPECT_EQ(drives_.CurrentDrive(), 'C');
  ASSERT_EQ(drives_.CurrentDir('C', dir), DosError::kNone);
  EXPECT_EQ(dir, "C:\\");

  struct Step {
    const char* change;
    char drive;
    const char* dir;
  };
  // The steps build on each other: ".." goes from C:\PROGS\SUB to C:\PROGS, and "c:progs" works
  // because the step to "\" had put C: back at its root. Each drive remembers its own directory,
  // so the Z: step in between does not disturb C:.
  const std::vector<Step> steps = {
      {"progs\\sub", 'C', "C:\\PROGS\\SUB"}, {"..", 'C', "C:\\PROGS"},   {"C:\\PROGS\\SUB\\", 'C', "C:\\PROGS\\SUB"},
      {"\\", 'C', "C:\\"},                   {"Z:\\CONF", 'Z', "Z:\\CONF"}, {"c:progs", 'C', "C:\\PROGS"},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(drives_.ChangeDir(s.change), DosError::kNone) << s.change;
    ASSERT_EQ(drives_.CurrentDir(s.drive, dir), DosError::kNone);
    EXPECT_EQ(dir, s.dir) << s.change;
  }
  // Changing Z:'s directory left the current drive alone.
  EXPECT_EQ(drives_.CurrentDrive(), 'C');
  // C: is still at C:\PROGS, where the last step left it, while Z:Y.TXT, with no backslash, is
  // looked up in Z:'s own current directory, CONF.
  EXPECT_EQ(ReadDos("SUB\\X.TXT"), "x");
  EXPECT_EQ(ReadDos("Z:Y.TXT"), "y");
  // From C:\PROGS the path goes to PROGS\SUB, back to PROGS, then to the root, which leaves
  // C:\A.BAS.
  EXPECT_EQ(drives_.ExpandPath("sub\\..\\..\\a.bas"), "C:\\A.BAS");
  EXPECT_EQ(drives_.ExpandPath("Z:a.bas"), "Z:\\CONF\\A.BAS");

  ASSERT_EQ(drives_.SelectDrive('z'), DosError::kNone);
  EXPECT_EQ(drives_.CurrentDrive(), 'Z');
  EXPECT_EQ(ReadDos("Y.TXT"), "y");
  EXPECT_EQ(drives_.ExpandPath("x.bas"), "Z:\\CONF\\X.BAS");
  ASSERT_TRUE(drives_.MountPoint('C').has_value());
  // C: is mounted as a fault-injecting drive around a host drive, and the mount point is still the
  // host directory of the inner one.
  EXPECT_EQ(*drives_.MountPoint('C'), c_);
  EXPECT_FALSE(drives_.MountPoint('Q').has_value());
}

TEST_F(DosDrivesTest, InjectedShortWriteStoresNothingAndReportsNoError) {
  FileHandle h = -1;
  ASSERT_EQ(drives_.Create("C:\\OUT.TXT", h), DosError::kNone);
  // The fault is meant for the second write counted from here. The write then reports success with
  // a count of 0, so only a caller that compares the count with what it asked for can notice.
  faults_.Inject(DosOp::kWrite, 2, DosError::kShortWrite);
  std::size_t put = 99;
  ASSERT_EQ(drives_.Write(h, "one", 3, put), DosError::kNone);
  EXPECT_EQ(put, 3u);
  ASSERT_EQ(drives_.Write(h, "two", 3, put), DosError::kNone);
  EXPECT_EQ(put, 0u);
  ASSERT_EQ(drives_.Write(h, "three", 5, put), DosError::kNone);
  EXPECT_EQ(put, 5u);
  ASSERT_EQ(drives_.Close(h), DosError::kNone);
  // The middle write left neither bytes nor a gap: "three" follows "one" directly, so the position
  // did not move either.
  EXPECT_EQ(Get(c_ / "OUT.TXT"), "onethree");
}

TEST_F(DosDrivesTest, InjectedShortReadDeliversNothing) {
  Put(c_ / "in.txt", "abc");
  FileHandle h = -1;
  ASSERT_EQ(drives_.Open("C:\\IN.TXT", OpenAccess::kRead, h), DosError::kNone);
  faults_.Inject(DosOp::kRead, 1, DosError::kShortRead);
  char buf[3];
  // Starts at a value no read here can return, so a count that was never set would show.
  std::size_t got = 99;
  ASSERT_EQ(drives_.Read(h, buf, 1, got), DosError::kNone);
  EXPECT_EQ(got, 0u);
  // The read that delivered nothing did not move the position, so the whole content is still to
  // come.
  ASSERT_EQ(drives_.Read(h, buf, 3, got), DosError::kNone);
  EXPECT_EQ(std::string(buf, got), "abc");
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
}

// Each operation fails at exactly its nth call, has no effect then, and
// works again afterwards.
TEST_F(DosDrivesTest, InjectedFaultsHitTheChosenCallOfTheirOperation) {
  Put(c_ / "f.txt", "f");
  fs::create_directories(c_ / "dir");
  FindSearch search;
  FindEntry found;
  std::uint8_t a = 0;
  std::size_t n = 0;
  char buf[1];
  FileHandle h = -1;
  ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kReadWrite, h), DosError::kNone);
  int counter = 0;
  struct Case {
    DosOp op;
    std::function<DosError()> call;
  };
  // The calls of zero length and the seek to 0 have no effect on the file, yet they count as calls
  // for the fault plan. The order matters in one place: the kFindNext row goes on with the search
  // that the kFindFirst row filled.
  const std::vector<Case> cases = {
      {DosOp::kOpen,
       [&] {
         FileHandle o = -1;
         DosError e = drives_.Open("C:\\F.TXT", OpenAccess::kRead, o);
         if (e == DosError::kNone) drives_.Close(o);
         return e;
       }},
      {DosOp::kCreate,
       [&] {
         FileHandle o = -1;
         // The counter gives each call a name of its own, so no call depends on a file left by the
         // one before.
         DosError e = drives_.Create("C:\\N" + std::to_string(counter++) + ".TXT", o);
         if (e == DosError::kNone) drives_.Close(o);
         return e;
       }},
      {DosOp::kRead, [&] { return drives_.Read(h, buf, 0, n); }},
      {DosOp::kWrite, [&] { return drives_.Write(h, buf, 0, n); }},
      {DosOp::kSeek, [&] { return drives_.Seek(h, 0); }},
      {DosOp::kGetAttributes, [&] { return drives_.GetAttributes("C:\\F.TXT", a); }},
      {DosOp::kFindFirst, [&] { return drives_.FindFirst("C:\\*.*", 0x10, search, found); }},
      {DosOp::kFindNext,
       [&] {
         // Sets the search back to its first entry, so each FindNext has something to return
         // however many entries are left. Otherwise an exhausted search could be mistaken for a
         // fault.
         search.next = 0;
         return drives_.FindNext(search, found);
       }},
      {DosOp::kChangeDir, [&] { return drives_.ChangeDir("C:\\DIR"); }},
  };
  for (const Case& c : cases) {
    // With 2 as the number, the first call passes, the second fails and the third passes again,
    // which shows both the counting and that a fault fires once. kWriteProtect is used because
    // none of these calls would give it here by itself.
    faults_.Inject(c.op, 2, DosError::kWriteProtect);
    EXPECT_EQ(c.call(), DosError::kNone) << int(c.op);
    EXPECT_EQ(c.call(), DosError::kWriteProtect) << int(c.op);
    EXPECT_EQ(c.call(), DosError::kNone) << int(c.op);
  }
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_EQ(drives_.OpenHandles(), 0);
}

TEST_F(DosDrivesTest, InjectedFaultsOnFileChangesLeaveTheFilesAlone) {
  Put(c_ / "a.txt", "a");
  Put(c_ / "b.txt", "b");
  // Four faults wait at the same time, one for each operation, and each is used up only by a call
  // of its own kind.
  faults_.Inject(DosOp::kErase, 1, DosError::kAccessDenied);
  faults_.Inject(DosOp::kRename, 1, DosError::kAccessDenied);
  faults_.Inject(DosOp::kReplace, 1, DosError::kAccessDenied);
  faults_.Inject(DosOp::kCreate, 1, DosError::kAccessDenied);
  FileHandle h = -1;
  EXPECT_EQ(drives_.Erase("C:\\A.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(drives_.Rename("C:\\A.TXT", "C:\\C.TXT"), DosError::kAccessDenied);
  EXPECT_EQ(drives_.Replace("C:\\A.TXT", "C:\\B.TXT"), DosError::kAccessDenied);
  // B.TXT exists, so a Create that reached the host before failing would have emptied it; its
  // content is compared below.
  EXPECT_EQ(drives_.Create("C:\\B.TXT", h), DosError::kAccessDenied);
  EXPECT_EQ(Get(c_ / "a.txt"), "a");
  EXPECT_EQ(Get(c_ / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(c_ / "C.TXT"));
  EXPECT_EQ(drives_.OpenHandles(), 0);

  // A failing close still gives the handle back; cleared faults never fire.
  ASSERT_EQ(drives_.Open("C:\\A.TXT", OpenAccess::kRead, h), DosError::kNone);
  faults_.Inject(DosOp::kClose, 1, DosError::kAccessDenied);
  EXPECT_EQ(drives_.Close(h), DosError::kAccessDenied);
  // If the handle stayed open after a failed Close, the caller could only close it again or lose
  // it, and the handles would run out.
  EXPECT_EQ(drives_.OpenHandles(), 0);
  faults_.Inject(DosOp::kErase, 1, DosError::kAccessDenied);
  faults_.Clear();
  EXPECT_EQ(drives_.Erase("C:\\A.TXT"), DosError::kNone);
  EXPECT_FALSE(fs::exists(c_ / "a.txt"));
}

// An unnamed file shows under its name only once published, never in place
// of a file that is there, and closed unpublished leaves nothing; the same
// on a file system without unnamed files, whose hidden name DOS never sees.
TEST_F(DosDrivesTest, UnnamedFilesShowOnlyOncePublished) {
  // Lists the host directory itself, so a hidden helper file, which a DOS search leaves out, would
  // be found if one were left.
  const auto hostNames = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(c_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // The same steps run for both ways of making the file, so a caller need not know which one the
  // host offers.
  for (const bool hiddenNames : {false, true}) {
    SCOPED_TRACE(hiddenNames ? "hidden names" : "unnamed files");
    UseHiddenNamesOnly(hiddenNames);
    // Emptying by removing c_ is possible because Put makes the directory again before the new
    // mount's first use.
    fs::remove_all(c_);
    Put(c_ / "GAME.BAS", "program");
    std::size_t n = 0;
    FileHandle h = -1;

    ASSERT_EQ(drives_.CreateUnnamed("C:\\NEW.TXT", "", h), DosError::kNone);
    EXPECT_EQ(drives_.Write(h, "text", 4, n), DosError::kNone);
    FindSearch search;
    FindEntry found;
    // Bytes are already written, yet a search must find only GAME.BAS, whether the file has no
    // name at all or a hidden one.
    ASSERT_EQ(drives_.FindFirst("C:\\*.*", 0x10, search, found), DosError::kNone);
    EXPECT_EQ(found.name, "GAME.BAS");
    EXPECT_EQ(drives_.FindNext(search, found), DosError::kNoMoreFiles);
    EXPECT_EQ(drives_.Publish(h), DosError::kNone);
    // A published file has its name, so a second Publish on the handle is a wrong call and not a
    // taken name; the codes differ.
    EXPECT_EQ(drives_.Publish(h), DosError::kInvalidFunction);
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    EXPECT_EQ(Get(c_ / "NEW.TXT"), "text");

    // Made beside an existing name: publishing there is refused.
    ASSERT_EQ(drives_.CreateUnnamed("C:\\GAME.BAS", "", h), DosError::kNone);
    EXPECT_EQ(drives_.Write(h, "other", 5, n), DosError::kNone);
    // A refused Publish leaves the handle open, and Close is still owed. Closing then drops the
    // bytes and leaves the file that held the name as it was.
    EXPECT_EQ(drives_.Publish(h), DosError::kFileExists);
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    EXPECT_EQ(Get(c_ / "GAME.BAS"), "program");

    // Closed unpublished, or failing as the plan says: nothing is left.
    ASSERT_EQ(drives_.CreateUnnamed("C:\\GONE.TXT", "", h), DosError::kNone);
    EXPECT_EQ(drives_.Write(h, "gone", 4, n), DosError::kNone);
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    faults_.Inject(DosOp::kCreateUnnamed, 1, DosError::kWriteProtect);
    // An injected refusal must hand out no handle and leave no file; the same call then works, as
    // the fault is used up.
    EXPECT_EQ(drives_.CreateUnnamed("C:\\GONE.TXT", "", h), DosError::kWriteProtect);
    ASSERT_EQ(drives_.CreateUnnamed("C:\\GONE.TXT", "", h), DosError::kNone);
    faults_.Inject(DosOp::kPublish, 1, DosError::kAccessDenied);
    EXPECT_EQ(drives_.Publish(h), DosError::kAccessDenied);
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    // Three attempts at GONE.TXT ended in a close without publishing, a refused creation and a
    // refused publishing. None may leave a trace, not even under a hidden name.
    EXPECT_EQ(hostNames(), (std::vector<std::string>{"GAME.BAS", "NEW.TXT"}));

    // Only a file made unnamed can be published.
    ASSERT_EQ(drives_.Open("C:\\NEW.TXT", OpenAccess::kRead, h), DosError::kNone);
    // The handle is valid but came from Open, so the code is kInvalidFunction and not
    // kInvalidHandle.
    EXPECT_EQ(drives_.Publish(h), DosError::kInvalidFunction);
    EXPECT_EQ(drives_.Close(h), DosError::kNone);
    EXPECT_EQ(drives_.OpenHandles(), 0);
  }
  UseHiddenNamesOnly(false);
}

// Without unnamed files, two writers of one name each keep a hidden file of
// their own: neither takes the other's for a leftover, the first published
// is whole, the second finds the name taken. A leftover goes only when no
// live writer holds it locked.
TEST_F(DosDrivesTest, HiddenFilesOfWritersOfOneNameNeverMeet) {
  // rfind with position 0 can match only at the start, so this picks the names that begin with
  // .GAME.BAS. and leaves GAME.BAS itself out.
  const auto hiddenNames = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(c_)) {
      if (e.path().filename().string().rfind(".GAME.BAS.", 0) == 0) names.push_back(e.path().filename().string());
    }
    return names;
  };
  const auto write = [](const HostUnnamedFile& file, const std::string& text) {
    // A short write gives false as well, so the asserts that use this prove that the whole text
    // was stored.
    return ::write(file.Fd(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  };
  UseHiddenNamesOnly(true);
  // Two forms of leftover are prepared, one without and one with a distinguishing part in the
  // name, and nobody holds a lock on either, so both may be removed.
  Put(c_ / ".GAME.BAS.klv-part", "left by an earlier version");
  Put(c_ / ".GAME.BAS.0123456789abcdef.klv-part", "left by a writer killed outright");
  HostUnnamedFile first;
  ASSERT_EQ(first.Create(c_ / "GAME.BAS", {}, UnnamedFiles::kHiddenNamesOnly), 0);
  EXPECT_EQ(hiddenNames().size(), 1u);  // the leftovers are gone, the first's file is there
  ASSERT_TRUE(write(first, "the first "));
  HostUnnamedFile second;
  ASSERT_EQ(second.Create(c_ / "GAME.BAS", {}, UnnamedFiles::kHiddenNamesOnly), 0);
  // The second writer's Create looks for leftovers as well but must spare the first writer's file,
  // which is in use. If it were removed, the first could no longer publish its text.
  EXPECT_EQ(hiddenNames().size(), 2u);
  // The writes of the two are interleaved on purpose: had they shared one file, the published text
  // would be a mixture of both.
  ASSERT_TRUE(write(second, "the sec"));
  ASSERT_TRUE(write(first, "writer's whole text"));
  EXPECT_EQ(first.Publish(), 0);
  EXPECT_EQ(Get(c_ / "GAME.BAS"), "the first writer's whole text");
  ASSERT_TRUE(write(second, "ond writer's"));
  // Publishing never replaces, so the later writer learns that the name is taken, and its Close
  // then removes its own hidden file.
  EXPECT_EQ(second.Publish(), EEXIST);
  EXPECT_EQ(second.Close(), 0);
  EXPECT_EQ(first.Close(), 0);
  EXPECT_EQ(Get(c_ / "GAME.BAS"), "the first writer's whole text");
  EXPECT_TRUE(hiddenNames().empty());

  // The first hidden file made in a directory removes the leftovers there,
  // of any name, but a hidden file another process holds locked is its own.
  const fs::path sub = c_ / "sub";
  const fs::path held = sub / ".GAME.BAS.fedcba9876543210.klv-part";
  Put(held, "being written");
  Put(sub / ".OTHER.BAS.0123456789abcdef.klv-part", "left by a writer killed outright");
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file description, not to the process. This separate open
  // therefore conflicts with a lock attempt made elsewhere in the same process, and can play the
  // part of another writer.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  HostUnnamedFile third;
  ASSERT_EQ(third.Create(sub / "GAME.BAS", {}, UnnamedFiles::kHiddenNamesOnly), 0);
  EXPECT_EQ(Get(held), "being written");
  // The unlocked leftover goes although it belongs to another name, OTHER.BAS, while the locked
  // one above is kept although it is for the very name being created.
  EXPECT_FALSE(fs::exists(sub / ".OTHER.BAS.0123456789abcdef.klv-part"));
  EXPECT_EQ(third.Close(), 0);
  ::close(holder);
  fs::remove_all(sub);

  // Key C's files on a DOS drive are made the same way.
  FileHandle a = -1;
  FileHandle b = -1;
  std::size_t n = 0;
  // The name has to be free again, or the first Publish below would already be refused.
  fs::remove(c_ / "GAME.BAS");
  ASSERT_EQ(drives_.CreateUnnamed("C:\\GAME.BAS", "", a), DosError::kNone);
  ASSERT_EQ(drives_.CreateUnnamed("C:\\GAME.BAS", "", b), DosError::kNone);
  EXPECT_EQ(drives_.Write(a, "drive A text", 12, n), DosError::kNone);
  EXPECT_EQ(drives_.Write(b, "half", 4, n), DosError::kNone);
  EXPECT_EQ(drives_.Publish(a), DosError::kNone);
  EXPECT_EQ(drives_.Publish(b), DosError::kFileExists);
  EXPECT_EQ(drives_.Close(a), DosError::kNone);
  EXPECT_EQ(drives_.Close(b), DosError::kNone);
  EXPECT_EQ(Get(c_ / "GAME.BAS"), "drive A text");
  UseHiddenNamesOnly(false);
  EXPECT_TRUE(hiddenNames().empty());
}

// Where nothing may be created, no unnamed file is made either (also for root).
TEST_F(DosDrivesTest, NoUnnamedFileInADirectoryWithoutWriteBits) {
  fs::create_directories(c_ / "RO");
  // The host lets root write into such a directory, so a refusal that holds for root too must come
  // from looking at the mode bits.
  ASSERT_EQ(::chmod((c_ / "RO").c_str(), 0555), 0);
  FileHandle h = -1;
  EXPECT_EQ(drives_.CreateUnnamed("C:\\RO\\NEW.TXT", "", h), DosError::kAccessDenied);
  EXPECT_EQ(drives_.CreateUnnamed("C:\\NODIR\\NEW.TXT", "", h), DosError::kPathNotFound);
  EXPECT_EQ(drives_.OpenHandles(), 0);
}

// A FIFO would hang the open or, like a device, be read for ever, and
// renaming it would move a program's name onto something that keeps no
// bytes: none of them is a DOS file.
TEST_F(DosDrivesTest, NothingButRegularFilesAndDirectoriesIsReached) {
  ASSERT_EQ(mkfifo((c_ / "inner.bas").c_str(), 0644), 0);
  // Each maker puts one kind of entry at the given path. The links lead both out of the drive and
  // to a FIFO inside it, so being inside is not enough: what counts is the kind of thing at the
  // end.
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a link to a FIFO inside", [&](const fs::path& p) { fs::create_symlink(c_ / "inner.bas", p); }},
      // /dev/zero's own numbers; without the right to make a device, a link stands in.
      {"a character device",
       [](const fs::path& p) {
         if (mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", p);
       }},
  };
  for (const auto& [what, make] : kinds) {
    SCOPED_TRACE(what);
    make(c_ / "z.bas");
    FileHandle h = -1;
    std::uint8_t a = 0;
    DosError end;
    // Only success is ruled out for the calls tested with EXPECT_NE; which error they give may
    // differ from kind to kind. The look-ups are stricter: the name is simply not there.
    EXPECT_NE(drives_.Open("C:\\Z.BAS", OpenAccess::kRead, h), DosError::kNone);
    EXPECT_EQ(drives_.GetAttributes("C:\\Z.BAS", a), DosError::kFileNotFound);
    EXPECT_TRUE(List("C:\\Z.*", 0x10, end).empty());
    EXPECT_NE(drives_.Rename("C:\\Z.BAS", "C:\\Z.KLV"), DosError::kNone);
    EXPECT_NE(drives_.Replace("C:\\Z.BAS", "C:\\Z.KLV"), DosError::kNone);
    EXPECT_NE(drives_.Erase("C:\\Z.BAS"), DosError::kNone);
    // symlink_status looks at the entry itself. A plain fs::exists would follow the link and say
    // nothing about whether the link is still in place.
    EXPECT_TRUE(fs::exists(fs::symlink_status(c_ / "z.bas")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / "Z.KLV")));
    EXPECT_EQ(drives_.OpenHandles(), 0);
    fs::remove(c_ / "z.bas");
  }
}

// The look-up and the open are two steps; whatever the name leads to by the
// time of the open, only a regular file is opened, and at once.
TEST_F(DosDrivesTest, TheOpenItselfRefusesAnythingButARegularFile) {
  // Nobody has the other end of quiet.bas open, so an ordinary blocking open of it would wait
  // without end.
  ASSERT_EQ(mkfifo((c_ / "quiet.bas").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((c_ / "busy.bas").c_str(), 0644), 0);
  // Both ends held open: a reader would get bytes for as long as they come.
  const int busy = open((c_ / "busy.bas").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(busy, 0);
  fs::create_directories(c_ / "dir");
  Put(c_ / "plain.bas", "10 END");
  // The device row has /dev as its root, so the target lies inside and can be refused only for its
  // kind. The row with O_TRUNC asks for reading and writing, which a FIFO would grant at once. The
  // regular file shows that the check does not refuse everything.
  const struct {
    const char* what;
    fs::path root;
    fs::path target;
    int flags;
    bool opens;
  } rows[] = {
      {"a FIFO without a writer", c_, c_ / "quiet.bas", O_RDONLY, false},
      {"a FIFO without a reader, for writing", c_, c_ / "quiet.bas", O_WRONLY, false},
      {"a FIFO someone writes to", c_, c_ / "busy.bas", O_RDONLY, false},
      {"a FIFO, truncated", c_, c_ / "busy.bas", O_RDWR | O_TRUNC, false},
      {"a device", "/dev", "/dev/zero", O_RDONLY, false},
      {"a directory", c_, c_ / "dir", O_RDONLY, false},
      {"a regular file", c_, c_ / "plain.bas", O_RDONLY, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared for each row, so an EACCES left over from the row before cannot pass for this one's
    // answer.
    errno = 0;
    const int fd = OpenInside(row.root, row.target, row.flags, 0);
    EXPECT_EQ(fd >= 0, row.opens);
    if (fd >= 0) {
      // A descriptor that is handed out must be in blocking mode, whatever was needed to open it
      // without waiting; later reads and writes count on the usual behaviour.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    } else {
      // FromErrno turns EACCES into kAccessDenied, so a refusal at this level reaches DOS callers
      // as a denied access.
      EXPECT_EQ(errno, EACCES);
    }
  }
  close(busy);
}

TEST_F(DosDrivesTest, EraseRemovesOnlyTheNamedFile) {
  Put(c_ / "progs" / "game.bas", "g");
  Put(c_ / "progs" / "game.klv", "k");
  ASSERT_EQ(drives_.Erase("c:\\progs\\GAME.BAS"), DosError::kNone);
  EXPECT_FALSE(fs::exists(c_ / "progs" / "game.bas"));
  EXPECT_EQ(Get(c_ / "progs" / "game.klv"), "k");
  EXPECT_EQ(drives_.Erase("C:\\PROGS\\GAME.BAS"), DosError::kFileNotFound);
  // Erase does not expand wildcards. The pattern is taken as a name that no file has, so game.klv
  // survives although it would match.
  EXPECT_EQ(drives_.Erase("C:\\PROGS\\*.KLV"), DosError::kFileNotFound);
  EXPECT_EQ(Get(c_ / "progs" / "game.klv"), "k");
}

TEST_F(DosDrivesTest, ATrailingBackslashNamesOnlyADirectory) {
  Put(c_ / "f.txt", "f");
  fs::create_directories(c_ / "dir");
  FileHandle h = -1;
  std::uint8_t a = 0;
  // With the backslash the path asks for a directory of that name, so an existing file gives
  // kPathNotFound and not its content.
  EXPECT_EQ(drives_.Open("C:\\F.TXT\\", OpenAccess::kRead, h), DosError::kPathNotFound);
  // No file may be made under the name with the backslash dropped, which the check for NEW below
  // confirms.
  EXPECT_EQ(drives_.Create("C:\\NEW\\", h), DosError::kPathNotFound);
  EXPECT_EQ(drives_.Erase("C:\\F.TXT\\"), DosError::kPathNotFound);
  EXPECT_EQ(drives_.GetAttributes("C:\\F.TXT\\", a), DosError::kPathNotFound);
  EXPECT_EQ(drives_.GetAttributes("C:\\DIR\\", a), DosError::kNone);
  EXPECT_EQ(drives_.OpenHandles(), 0);
  EXPECT_FALSE(fs::exists(c_ / "NEW"));
  EXPECT_EQ(Get(c_ / "f.txt"), "f");
}

TEST_F(DosDrivesTest, NoVolumeLabelIsEverFound) {
  Put(c_ / "f.txt", "f");
  DosError end;
  // A mask with only the volume bit asks for the label alone, so ordinary files are left out too.
  // The last line of the test repeats the search with kArchive to show that a file was there to be
  // found.
  EXPECT_TRUE(List("C:\\*.*", attr::kVolume, end).empty());
  EXPECT_EQ(end, DosError::kNoMoreFiles);
  EXPECT_EQ(List("C:\\*.*", attr::kArchive, end).size(), 1u);
}

TEST_F(DosDrivesTest, WritingZeroBytesLeavesTheFileAsItIs) {
  Put(c_ / "f.txt", "keep me");
  FileHandle h = -1;
  ASSERT_EQ(drives_.Open("C:\\F.TXT", OpenAccess::kWrite, h), DosError::kNone);
  ASSERT_EQ(drives_.Seek(h, 2), DosError::kNone);
  std::size_t put = 9;
  // In DOS itself a write of zero bytes cuts the file at the current position, which would leave
  // "ke" here. This layer does not do that, so code that needs a file shortened cannot rely on it.
  EXPECT_EQ(drives_.Write(h, "", 0, put), DosError::kNone);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_EQ(Get(c_ / "f.txt"), "keep me");
}

// A real short write: the file size limit stands in for a full disk.
TEST_F(DosDrivesTest, AFullDiskGivesAShortWriteWithoutAnError) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with EFBIG instead, one of the errors that count as a full
  // disk.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, so it can be raised again afterwards without special rights.
  small.rlim_cur = 5;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  FileHandle h = -1;
  std::size_t put = 0, more = 9;
  const DosError created = drives_.Create("C:\\BIG.TXT", h);
  // Of the 10 bytes, 5 fit under the limit and are stored. The second write then starts at the
  // limit and stores none, which must come back as a count of 0 and no error.
  const DosError first = drives_.Write(h, "0123456789", 10, put);
  const DosError second = drives_.Write(h, "abc", 3, more);
  // The limit holds for the whole process, test output written to a file included. It is lifted
  // before the results are checked, because a failing ASSERT leaves the test at once and would
  // keep the limit in force for the tests after it.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  ASSERT_EQ(created, DosError::kNone);
  EXPECT_EQ(first, DosError::kNone);
  EXPECT_EQ(put, 5u);
  EXPECT_EQ(second, DosError::kNone);
  EXPECT_EQ(more, 0u);
  EXPECT_EQ(drives_.Close(h), DosError::kNone);
  EXPECT_EQ(Get(c_ / "BIG.TXT"), "01234");
}

}  // namespace
}  // namespace klv
