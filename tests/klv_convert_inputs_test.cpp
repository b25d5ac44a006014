// klv-convert's inputs beyond files named *.BAS, run as a program: programs found in a tree by
// their bytes, text programs tokenized back, and the programs inside archives.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/klv_convert_fixture.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

using klv::test::kApp;
using klv::test::kBall;
using klv::test::kCalendar;
using klv::test::kKlvConvert;
using klv::test::kProtected;

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;  // name in the archive, bytes

// An archive of entries through libarchive's writer, which takes any name, ../ and absolute
// ones too: a ZIP unless told otherwise.
void WriteArchive(const fs::path& path, const Entries& entries, int (*format)(archive*) = archive_write_set_format_zip,
                  int (*filter)(archive*) = nullptr) {
  // Format first, then the optional filter, then the open: libarchive takes these settings only
  // while the writer is still new, so opening the file earlier would make them fail. A failed
  // ASSERT_* returns from this helper alone, which is why it returns void; the calling test goes
  // on with whatever file is there.
  archive* a = archive_write_new();
  ASSERT_EQ(format(a), ARCHIVE_OK);
  if (filter != nullptr) {
    ASSERT_EQ(filter(a), ARCHIVE_OK);
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const auto& [name, bytes] : entries) {
    // The size has to be set before the header goes out, because formats such as tar store it
    // ahead of the data. The checks in this loop are EXPECT_*, so a refused header or a short
    // write names its entry and the loop still reaches the call that frees it.
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << name;
    EXPECT_EQ(archive_write_data(a, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size())) << name;
    archive_entry_free(entry);
  }
  // Closing is where the writer finishes the file: a ZIP gets its central directory here, and the
  // 7z and ISO 9660 writers put out what they have collected. Its result is therefore checked like
  // that of any other write.
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

// LHA's CRC-16 (reflected polynomial 0xA001), over an entry's bytes.
unsigned Crc16(const std::string& bytes) {
  // Starts at zero and inverts nothing at the end, so an empty entry has the CRC 0. The single
  // byte 0x80 shifts down to 1 in seven steps, and the eighth step gives 0xA001.
  unsigned crc = 0;
  // The bytes are taken unsigned: a plain char of 0x80 or more may be negative, and its sign bits
  // would then spoil the upper half of the CRC.
  for (const unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// An LZH archive as LHarc wrote them on DOS: level 0 headers, stored (-lh0-) entries, '\'
// between directory names. libarchive writes none.
void WriteLzh(const fs::path& path, const Entries& entries) {
  std::string archive;
  // Appends the low byte first, whatever the byte order of the host: 0x5A21 in 2 bytes becomes 21
  // 5A, and a size of 300 in 4 bytes becomes 2C 01 00 00.
  auto word = [](std::string& to, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (const auto& [name, bytes] : entries) {
    // The header is built from its third byte on. The two bytes before it, its length and its
    // checksum, can be known only when the rest is complete, so they go straight into the archive
    // further down.
    std::string header = "-lh0-";
    word(header, static_cast<unsigned>(bytes.size()), 4);  // stored: packed and original sizes
    word(header, static_cast<unsigned>(bytes.size()), 4);
    // A DOS time keeps the hour from bit 11 up: 12 << 11 is 0x6000.
    word(header, 0x6000, 2);  // 12:00
    // A DOS date counts years from 1980 in the bits from 9 up and months from bit 5: (45 << 9) +
    // (1 << 5) + 1 is 0x5A21.
    word(header, 0x5A21, 2);  // 1 January 2025
    header += '\x20';          // archive attribute
    header += '\0';            // level 0
    // Lengths are single bytes here. The fields around the name take 22 bytes, so a name may have
    // at most 233 characters before the header's own length no longer fits its byte.
    header += static_cast<char>(name.size());
    header += name;
    word(header, Crc16(bytes), 2);
    // The checksum is the low byte of the sum of what the length byte counts, the name and the CRC
    // included. The entry's data is not part of it; the CRC covers that.
    unsigned sum = 0;
    for (const unsigned char c : header) sum += c;
    // For GAMES\BALL.BAS, 14 characters, this length is 22 + 14 = 36. It leaves out the length and
    // checksum bytes themselves, and a reader adds 2 to find the data.
    archive += static_cast<char>(header.size());
    archive += static_cast<char>(sum & 0xFF);
    archive += header + bytes;
  }
  // A reader expects the next header's length here, and a length of zero tells it that no entry
  // follows.
  archive += '\0';  // the end of the archive
  test::WriteHostFile(path, archive);
}

// Each test gets a fixture object of its own, so files made under dir_ by one test are not there
// for the next. The tests compare whole directory trees, which works only as long as nothing else
// writes there. Messages are mostly checked by a part of them, since one run can report on several
// files.
class KlvConvertInputs : public test::KlvConvertRun {
 protected:
  KlvConvertInputs() : KlvConvertRun("klv-inputs-run") {}
  static std::string Repeated(const std::string& piece, std::size_t times) {
    std::string whole;
    for (std::size_t i = 0; i < times; ++i) whole += piece;
    return whole;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The three runs build on each other. The first writes into out and leaves arc as it was, the
// second converts arc in place, and the third meets the texts and kept programs the second left
// behind. Moving one changes what the later ones find.
TEST_F(KlvConvertInputs, ATreesProgramsAreFoundByTheirBytesWhateverTheirNames) {
  Copy(kBall, "arc/DESSIN.3D");
  Copy(kCalendar, "arc/disk1/TREK.PRG");
  Copy(kApp, "arc/disk1/APP.BAS");
  Copy(kProtected, "arc/PIC3.PIC");
  test::WriteHostFile(dir_ / "arc/README.TXT", "10 PRINT \"not tokenized\"\r\n");
  // The length is given because the bytes contain zeros, at the first of which a plain C string
  // would end. The first byte is 0xFF, as in a tokenized program, so a search that looked no
  // further than that would take this picture for one.
  test::WriteHostFile(dir_ / "arc/PHOTO.JPG", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48", 16));
  // The original a conversion keeps is never a program of its own.
  Copy(kApp, "arc/disk1/OLD.KLV");
  test::WriteHostFile(dir_ / "arc/disk1/OLD.BAS", "10 REM the text of OLD.KLV\r\n");

  const test::CommandResult out = Run({"-r", "-o", "out", "arc"});
  EXPECT_EQ(out.status, 1) << out.err;  // the protected one
  // The names are relative to arc, so the directory given on the command line does not appear
  // under out. Comparing the whole set also shows that the protected program left no empty or
  // partial text.
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"DESSIN.3D", "disk1/APP.BAS", "disk1/TREK.PRG"})) << out.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/DESSIN.3D"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/disk1/TREK.PRG"), TextOf(kCalendar));
  EXPECT_TRUE(Has(out.err, "klv-convert: arc/PIC3.PIC: protected; --unprotect converts it")) << out.err;
  // Files that are no programs are passed over without a word; a message about each would bury the
  // useful ones in a large tree.
  for (const char* other : {"README", "PHOTO", "OLD.KLV"}) EXPECT_FALSE(Has(out.err, other)) << out.err;

  // In place: the text takes the program's name, the program its NAME.KLV; a NAME.KLV in the
  // way leaves the program as it was.
  test::WriteHostFile(dir_ / "arc/disk1/TREK.KLV", "someone else's");
  // With --unprotect the protected program no longer stands in the way, but TREK.KLV does, so the
  // status is still 1. The other programs of the tree are converted all the same.
  const test::CommandResult inPlace = Run({"-r", "--unprotect", "arc"});
  EXPECT_EQ(inPlace.status, 1) << inPlace.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/DESSIN.3D"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/DESSIN.KLV"), Corpus(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/PIC3.KLV"), Corpus(kProtected));
  EXPECT_TRUE(Has(inPlace.err, "klv-convert: arc/disk1/TREK.PRG: arc/disk1/TREK.KLV is in the way; not converted")) << inPlace.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/disk1/TREK.PRG"), Corpus(kCalendar));
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/disk1/OLD.KLV"), Corpus(kApp));
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/README.TXT"), "10 PRINT \"not tokenized\"\r\n");

  // Again: the texts are no programs now, and the originals kept are not converted (the *.BAS
  // texts are reported as today).
  const std::set<std::string> before = Tree(dir_ / "arc");
  const test::CommandResult again = Run({"-r", "arc"});
  // TREK is not among these names: its program is still tokenized and TREK.KLV still blocks it, so
  // this run may well mention it.
  for (const char* name : {"DESSIN", "PIC3", "README", "PHOTO"}) EXPECT_FALSE(Has(again.err, name)) << again.err;
  // This compares names only. It would show a second backup or a stray temporary file, while
  // changed contents are caught by the byte comparison that follows.
  EXPECT_EQ(Tree(dir_ / "arc"), before);
  EXPECT_EQ(test::ReadHostFile(dir_ / "arc/DESSIN.KLV"), Corpus(kBall));
}

// The three programs of the shared corpus that came under names of their own.
TEST_F(KlvConvertInputs, TheSharedCorpusProgramsNotNamedBasAreFound) {
  const fs::path shared = test::SharedCorpusDir();
  if (!fs::is_directory(shared)) GTEST_SKIP() << "no shared corpus at " << shared << ": only the project's copy was tested";
  std::ifstream sources(shared / "SOURCES.tsv");
  std::set<std::string> names;
  for (std::string line; std::getline(sources, line);) {
    std::istringstream fields(line);
    std::string file, repository, path;
    std::getline(fields, file, '\t');
    std::getline(fields, repository, '\t');
    std::getline(fields, path, '\t');
    const std::string name = fs::path(path).filename().string();
    // The first row holds the column titles, known by "file" in its first field. Programs named
    // .BAS or .bas are left out because their names alone would get them found, which would prove
    // nothing here.
    if (file == "file" || fs::path(name).extension() == ".BAS" || fs::path(name).extension() == ".bas") continue;
    // The repository field contains a slash and so becomes two directory levels. The names
    // collected below use the same form, which lets them be compared directly with the trees of
    // dump and texts.
    fs::create_directories(dir_ / "dump" / repository);
    fs::copy_file(shared / file, dir_ / "dump" / repository / name);
    names.insert(repository + "/" + name);
  }
  // Pins what the table gave before anything is converted. Without this, an unreadable table would
  // leave an empty set, and the loop at the end would check nothing.
  EXPECT_EQ(names, (std::set<std::string>{"jonatasdemello/gwbasic/PIC3.PIC", "robhagemans/hoard-of-gwbasic/TREK.PRG",
                                          "yoann-darche/RetroBasicCode/DESSIN.3D"}));
  // A plain text among the programs: it must neither appear in the output nor turn the status into
  // a failure.
  test::WriteHostFile(dir_ / "dump/NOTES.TXT", "three programs\n");
  const test::CommandResult run = Run({"-r", "-o", "texts", "dump"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Tree(dir_ / "texts"), names);
  for (const std::string& name : names) {
    EXPECT_EQ(test::ReadHostFile(dir_ / "texts" / name), test::ConvertedText(dir_ / "dump" / name)) << name;
  }
}

// Every text of the corpus tokenized and converted again gives itself back.
TEST_F(KlvConvertInputs, TokenizedTextsConvertBackToTheSameText) {
  std::size_t texts = 0;
  for (const auto& entry : fs::directory_iterator(test::CorpusDir())) {
    const std::string name = entry.path().filename().string();
    // The damaged program gives no complete text to start from, so it has no round trip to make.
    if (name == test::kDamaged) continue;
    // Each program is converted by a run of its own, so a failure names its file. --unprotect lets
    // the protected ones take part too.
    const test::CommandResult text = test::RunCommand({kKlvConvert, "--unprotect", "--stdout", entry.path().string()});
    ASSERT_EQ(text.status, 0) << name << ": " << text.err;
    test::WriteHostFile(dir_ / "texts" / name, text.out);
    ++texts;
  }
  // A lower bound on the corpus, so that an empty or wrong directory cannot pass by giving the
  // loops nothing to do.
  EXPECT_GE(texts, 40u);
  const test::CommandResult tokenized = Run({"--tokenize", "-r", "-o", "programs", "texts"});
  EXPECT_EQ(tokenized.status, 0) << tokenized.err;
  EXPECT_EQ(Tree(dir_ / "programs"), Tree(dir_ / "texts"));
  for (const std::string& name : Tree(dir_ / "texts")) {
    const std::string program = test::ReadHostFile(dir_ / "programs" / name);
    ASSERT_FALSE(program.empty()) << name;
    // The cast is needed where char is signed: there program[0] would be -1 and never equal 0xFF,
    // which is 255.
    EXPECT_EQ(static_cast<unsigned char>(program[0]), 0xFF) << name;
    // Text is compared with text. The tokenized bytes are not compared with the corpus program,
    // since two programs that differ in bytes, for example in their line links, can list the same.
    EXPECT_EQ(test::ConvertedText(dir_ / "programs" / name), test::ReadHostFile(dir_ / "texts" / name)) << name;
  }
  // The same bytes to standard output; never over the text itself.
  const std::string ball = (dir_ / "texts" / kBall).string();
  const test::CommandResult out = Run({"--tokenize", "--stdout", ball});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, test::ReadHostFile(dir_ / "programs" / kBall));
  const std::string before = test::ReadHostFile(ball);
  const test::CommandResult inPlace = Run({"--tokenize", ball});
  // Status 2, not the 1 of a file that could not be converted: the command line itself is refused,
  // before any file is touched.
  EXPECT_EQ(inPlace.status, 2);
  EXPECT_TRUE(Has(inPlace.err, "--tokenize writes to --stdout or into --output-dir DIR")) << inPlace.err;
  EXPECT_EQ(test::ReadHostFile(ball), before);
}

TEST_F(KlvConvertInputs, ALineGwBasicWouldRefuseIsNamedAndNothingIsWritten) {
  // 10 characters up to and including the opening quote, 244 of x and the closing quote make
  // exactly 255. The first case below appends an X for 256, one too many; the last run of the test
  // takes the line as it stands.
  const std::string longest = "30 PRINT \"" + std::string(244, 'x') + "\"";
  ASSERT_EQ(longest.size(), 255u);
  // Each text breaks one limit and keeps the others. WIDE.BAS has 9 + 61 * 4 = 253 characters, so
  // it is short enough to be read, but each "1.5;" becomes a token byte, a 4-byte number and the
  // semicolon: 61 * 6 = 366 bytes, above 318. 65530 is the first line number too high, and 40000
  // is beyond the 32767 of an integer.
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"LONG.BAS", "10 CLS\r\n20 REM\r\n" + longest + "X\r\n40 END\r\n",
       "LONG.BAS: line 3 (30): longer than the 255 characters GW-BASIC reads; nothing written"},
      {"DIRECT.BAS", "10 CLS\r\nPRINT 1\r\n", "DIRECT.BAS: line 2: no line number"},
      {"BIG.BAS", "10 A%=40000%\r\n", "BIG.BAS: line 1 (10): overflow in an integer constant"},
      {"HIGH.BAS", "65530 END\r\n", "HIGH.BAS: line 1 (65530): line number above 65529"},
      {"WIDE.BAS", "10 PRINT " + Repeated("1.5;", 61) + "\r\n",
       "WIDE.BAS: line 1 (10): longer than the 318 bytes GW-BASIC stores a line in, once tokenized"},
  };
  for (const auto& c : cases) test::WriteHostFile(dir_ / "in" / c.name, c.text);
  Copy(kBall, "in/TOKENS.BAS");
  for (const auto& c : cases) {
    // One run for each file, so that status and message belong to that file. They all share the
    // directory out, which a single check after the loop can then show to be empty.
    const test::CommandResult run = Run({"--tokenize", "-o", "out", "in/" + std::string(c.name)});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_TRUE(Has(run.err, std::string("klv-convert: in/") + c.message)) << run.err;
  }
  const test::CommandResult tokens = Run({"--tokenize", "-o", "out", "in/TOKENS.BAS"});
  EXPECT_EQ(tokens.status, 1);
  EXPECT_TRUE(Has(tokens.err, "klv-convert: in/TOKENS.BAS: is a tokenized program already")) << tokens.err;
  EXPECT_EQ(Tree(dir_ / "out"), std::set<std::string>{});
  // The longest line GW-BASIC reads is taken.
  test::WriteHostFile(dir_ / "in/LONGEST.BAS", longest + "\r\n");
  const test::CommandResult fits = Run({"--tokenize", "--stdout", "in/LONGEST.BAS"});
  EXPECT_EQ(fits.status, 0) << fits.err;
}

TEST_F(KlvConvertInputs, ProgramsInsideZipAndLzhArchivesConvertToTheTextsOfTheLooseFiles) {
  const Entries entries = {{"GAMES/BALL.BAS", Corpus(kBall)},
                           {"GAMES/deep/CAL.BAS", Corpus(kCalendar)},
                           {"MORE/APP.PRG", Corpus(kApp)},
                           {"README.TXT", "not a program\r\n"},
                           {"OLD.KLV", Corpus(kBall)}};
  // The loose files are the measure for both archives: what they convert to is what the entries
  // must convert to, whatever the container.
  for (const auto& [name, bytes] : entries) test::WriteHostFile(dir_ / "loose" / name, bytes);
  WriteArchive(dir_ / "games.zip", entries);
  Entries dos;
  for (const auto& [name, bytes] : entries) {
    std::string backslashed = name;
    // DOS archivers put a backslash between directories. The test expects the same output paths as
    // from the ZIP, so the separators have to be turned back into directories on the way.
    for (char& c : backslashed) c = c == '/' ? '\\' : c;
    dos.emplace_back(backslashed, bytes);
  }
  WriteLzh(dir_ / "DISKS.LZH", dos);
  const std::string zip = test::ReadHostFile(dir_ / "games.zip");
  const std::string lzh = test::ReadHostFile(dir_ / "DISKS.LZH");

  const test::CommandResult loose = Run({"-r", "-o", "texts", "loose"});
  ASSERT_EQ(loose.status, 0) << loose.err;
  const std::set<std::string> texts = Tree(dir_ / "texts");
  EXPECT_EQ(texts, (std::set<std::string>{"GAMES/BALL.BAS", "GAMES/deep/CAL.BAS", "MORE/APP.PRG"}));

  const test::CommandResult run = Run({"-v", "-o", "out", "games.zip", "DISKS.LZH"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "klv-convert: games.zip/GAMES/BALL.BAS: converted into out/games/GAMES/BALL.BAS")) << run.err;
  EXPECT_TRUE(Has(run.err, "klv-convert: DISKS.LZH/GAMES/deep/CAL.BAS: converted into out/DISKS/GAMES/deep/CAL.BAS")) << run.err;
  for (const char* other : {"README", "OLD"}) EXPECT_FALSE(Has(run.err, other)) << run.err;
  // Both archives hold the same entry names. Each writes below a directory named after the archive
  // without its extension, out/games and out/DISKS, so neither overwrites the texts of the other.
  std::set<std::string> expected;
  for (const std::string& text : texts) {
    expected.insert("games/" + text);
    expected.insert("DISKS/" + text);
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/games" / text), test::ReadHostFile(dir_ / "texts" / text)) << text;
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/DISKS" / text), test::ReadHostFile(dir_ / "texts" / text)) << text;
  }
  EXPECT_EQ(Tree(dir_ / "out"), expected);

  // A tree that holds archives: each one's programs under its place in the tree.
  fs::create_directories(dir_ / "tree/disk1");
  fs::copy_file(dir_ / "games.zip", dir_ / "tree/disk1/games.zip");
  Copy(kBall, "tree/BALL.BAS");
  const test::CommandResult tree = Run({"-r", "-o", "fromtree", "tree"});
  EXPECT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "fromtree/disk1/games/MORE/APP.PRG"), test::ReadHostFile(dir_ / "texts/MORE/APP.PRG"));
  // Three texts from the archive and BALL.BAS from the tree itself; README.TXT and OLD.KLV in the
  // archive add nothing.
  EXPECT_EQ(Tree(dir_ / "fromtree").size(), 4u);

  // An archive is never written to: in place it is refused.
  const test::CommandResult inPlace = Run({"games.zip"});
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_TRUE(Has(inPlace.err, "klv-convert: games.zip: an archive is never written to; -o DIR converts the programs in it"))
      << inPlace.err;
  const test::CommandResult treeInPlace = Run({"-r", "tree"});
  EXPECT_TRUE(Has(treeInPlace.err, "klv-convert: tree/disk1/games.zip: an archive is never written to")) << treeInPlace.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "games.zip"), zip);
  EXPECT_EQ(test::ReadHostFile(dir_ / "DISKS.LZH"), lzh);
  EXPECT_EQ(test::ReadHostFile(dir_ / "tree/disk1/games.zip"), zip);

  // To standard output, the texts one after the other.
  const test::CommandResult out = Run({"--stdout", "DISKS.LZH"});
  EXPECT_EQ(out.status, 0) << out.err;
  // The texts come in the order of the entries in the archive, with nothing between them and
  // nothing for the two entries that are not converted.
  EXPECT_EQ(out.out, TextOf(kBall) + TextOf(kCalendar) + TextOf(kApp));
}

// The texts would go below out/dir/evil, and that depth is chosen on purpose: ../../EVIL.BAS would
// end up as out/EVIL.BAS, and GAMES/../../../EVIL2.BAS beside it. Both are still inside dir_, as
// is the absolute path, so the tree comparison at the end would see a file that got out.
TEST_F(KlvConvertInputs, NamesInAnArchiveThatLeaveTheOutputDirectoryAreRefused) {
  const fs::path outside = dir_ / "outside";
  WriteArchive(dir_ / "evil.zip", {{"../../EVIL.BAS", Corpus(kBall)},
                               {"GAMES/../../../EVIL2.BAS", Corpus(kBall)},
                               {(outside / "EVIL3.BAS").string(), Corpus(kBall)},
                               {"..\\..\\EVIL4.BAS", Corpus(kBall)},  // a DOS name: libarchive gives '/'.
                               {"GOOD.BAS", Corpus(kBall)}});
  const test::CommandResult run = Run({"-o", "out/dir", "evil.zip"});
  EXPECT_EQ(run.status, 1) << run.err;
  for (const std::string& name : {std::string("../../EVIL.BAS"), std::string("GAMES/../../../EVIL2.BAS"),
                                  (outside / "EVIL3.BAS").string(), std::string("../../EVIL4.BAS")}) {
    EXPECT_TRUE(Has(run.err, "klv-convert: evil.zip/" + name + ": its name leads out of the directory it would be written to")) << run.err;
  }
  // The refused names do not stop the archive: GOOD.BAS is still converted, and the status of 1
  // reports the others.
  EXPECT_EQ(Tree(dir_), (std::set<std::string>{"evil.zip", "out/dir/evil/GOOD.BAS"}));
}

TEST_F(KlvConvertInputs, EveryKindOfArchiveGivesTheSameTexts) {
  const Entries entries = {{"DISK1/BALL.BAS", Corpus(kBall)}, {"DISK2/CAL.PRG", Corpus(kCalendar)}};
  const struct {
    const char* name;
    int (*format)(archive*);
    int (*filter)(archive*);
  } kinds[] = {
      {"a.7z", archive_write_set_format_7zip, nullptr},
      {"a.tar", archive_write_set_format_pax_restricted, nullptr},
      {"a.tar.gz", archive_write_set_format_pax_restricted, archive_write_add_filter_gzip},
      {"A.TGZ", archive_write_set_format_ustar, archive_write_add_filter_gzip},
      {"a.tar.bz2", archive_write_set_format_ustar, archive_write_add_filter_bzip2},
      {"a.tar.xz", archive_write_set_format_ustar, archive_write_add_filter_xz},
      {"CD.ISO", archive_write_set_format_iso9660, nullptr},
  };
  for (const auto& kind : kinds) {
    WriteArchive(dir_ / kind.name, entries, kind.format, kind.filter);
    const test::CommandResult run = Run({"-o", "out", kind.name});
    EXPECT_EQ(run.status, 0) << kind.name << ": " << run.err;
    // The output directory is the name up to its first dot here, so a.tar.gz gives a, not a.tar.
    const std::string stem = std::string(kind.name).substr(0, std::string(kind.name).find('.'));
    EXPECT_EQ(test::ReadHostFile(dir_ / "out" / stem / "DISK1/BALL.BAS"), TextOf(kBall)) << kind.name;
    EXPECT_EQ(test::ReadHostFile(dir_ / "out" / stem / "DISK2/CAL.PRG"), TextOf(kCalendar)) << kind.name;
    // Several kinds share the stem a. Texts left by one of them would let the next pass without
    // having been read.
    fs::remove_all(dir_ / "out");
  }
  // What is no archive libarchive reads is reported as such, and fails.
  test::WriteHostFile(dir_ / "BROKEN.ZIP", "PK\x03\x04 but nothing after");
  const test::CommandResult broken = Run({"-o", "out", "BROKEN.ZIP"});
  EXPECT_EQ(broken.status, 1);
  // The check stops at the colon because the reason after it is worded by the library and may
  // differ between its versions.
  EXPECT_TRUE(Has(broken.err, "klv-convert: BROKEN.ZIP: cannot read the archive: ")) << broken.err;
}

// An entry is held only as far as a program can be long: past that, a program's padding after
// its end link is dropped, and an entry whose records do not end there is damage by its name,
// and no program otherwise.
TEST_F(KlvConvertInputs, AnEntryIsHeldOnlyAsFarAsAProgramCanBeLong) {
  // A megabyte of 0x1A, the DOS end-of-file character, follows a complete program. The end link
  // comes before it, so the text must be the same as without the padding.
  const std::string padded = Corpus(kBall) + std::string(1 << 20, '\x1a');
  const std::string huge = "\xFF" + std::string(1 << 20, 'x');
  // HUGE.BAS and HUGE.DAT have the same bytes, starting with the 0xFF of a tokenized program. Only
  // the name decides between a damage report and silence, and neither may leave a text in out.
  WriteArchive(dir_ / "big.zip", {{"PADDED.BAS", padded}, {"HUGE.BAS", huge}, {"HUGE.DAT", huge}});
  const test::CommandResult run = Run({"-o", "out", "big.zip"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "klv-convert: big.zip/HUGE.BAS: damaged: it is larger than any GW-BASIC program")) << run.err;
  EXPECT_FALSE(Has(run.err, "HUGE.DAT")) << run.err;
  EXPECT_EQ(Tree(dir_ / "out"), (std::set<std::string>{"big/PADDED.BAS"}));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/big/PADDED.BAS"), TextOf(kBall));
}
}  // namespace
}  // namespace klv
