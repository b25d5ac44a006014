// klv-convert as the Unix tools people know behave, run as a program: GNU options, -o as a
// file or a directory, texts in their line ends and character sets, standard input as a
// filter, and every message as "klv-convert: FILE: reason" with its exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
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
using test::kKlvConvert;
using test::kProtected;

namespace fs = std::filesystem;

// Keeps the fixture's Run with its separate streams, but hides its Tree with one that lists
// directories as well. Expected sets in this file must therefore name each directory, and an empty
// directory left behind makes a test fail.
class KlvConvertGnu : public test::KlvConvertRun {
 protected:
  KlvConvertGnu() : KlvConvertRun("klv-gnu") {}
  // The directories too.
  std::set<std::string> Tree(const fs::path& under) const {
    std::set<std::string> files;
    if (!fs::exists(under)) return files;
    for (const auto& e : fs::recursive_directory_iterator(under)) files.insert(e.path().lexically_relative(under).string());
    return files;
  }
};

// Counts line ends, not lines: a CR LF pair counts once, and a last line without a line end is not
// counted.
std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each row is one command line. --vers fits only --version, while --ver also fits --verbose and
// --verify and is refused. A short option takes the rest of its word as its value, so -j2q asks
// for "2q" jobs, whereas -qj2 is -q followed by -j with 2. After "--", -h is a file name, which
// fails with status 1 for want of such a file.
TEST_F(KlvConvertGnu, OptionsAreReadAsGetoptLongReadsThem) {
  Copy(kBall, "BALL.BAS");
  const std::string ball = TextOf(kBall);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly, or "*" for anything
    std::string err;  // found in standard error
  };
  const Case cases[] = {
      {{"-h"}, 0, "*", ""},
      {{"--he"}, 0, "*", ""},  // an abbreviation only one option has
      {{"--vers"}, 0, "*", ""},
      {{"--ver", "BALL.BAS"}, 2, "", "klv-convert: unknown or ambiguous option --ver\n"},
      {{"--e=lf", "BALL.BAS"}, 2, "", "unknown or ambiguous option --e=lf"},  // --eol or --encoding
      {{"-x", "BALL.BAS"}, 2, "", "klv-convert: unknown or ambiguous option -x\n"},
      {{"BALL.BAS", "-j"}, 2, "", "klv-convert: option -j needs a value\n"},
      {{"-j2q", "BALL.BAS"}, 2, "", "--jobs needs a number"},
      {{"-qj2", "--stdout", "BALL.BAS"}, 0, ball, ""},     // bundled, the value joined
      {{"BALL.BAS", "--std", "-q"}, 0, ball, ""},          // options after the file
      {{"--eol=cr", "BALL.BAS"}, 2, "", "--eol is crlf or lf, not 'cr'"},
      {{"--numbers=nice", "BALL.BAS"}, 2, "", "--numbers is historical, shortest or list"},
      {{"--numbers=list", "-q", "--stdout", "BALL.BAS"}, 0, "*", ""},
      {{"--encoding=NO-SUCH-SET", "BALL.BAS"}, 2, "", "klv-convert: --encoding: no character set NO-SUCH-SET"},
      {{"--list", "--stdout", "BALL.BAS"}, 2, "", "--list goes with neither --stdout nor --verify"},
      {{"--restore", "-o", "out", "BALL.BAS"}, 2, "", "does not go with --output-dir"},
      {{"-n", "--restore", "BALL.BAS"}, 2, "", "--list, --dry-run and --restore go one at a time"},
      {{"-q", "--", "-h"}, 1, "", "klv-convert: -h: cannot read it: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const test::CommandResult run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.out != "*") {
      // Compared inside EXPECT_TRUE so that a failure prints the first 200 characters and not two
      // whole programs.
      EXPECT_TRUE(run.out == c.out) << run.out.substr(0, 200);
    }
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("Try 'klv-convert --help'"), std::string::npos) << run.err;
    }
  }
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with the usage line.
  EXPECT_EQ(Run({"-h"}).out.rfind("Usage: klv-convert", 0), 0u);
  EXPECT_EQ(Run({"--vers"}).out.rfind("klv-convert 2.", 0), 0u);
  // The rows that succeed write to standard output only, and the others must stop before making
  // anything. The directory out of the --restore row would show up here too.
  EXPECT_EQ(Tree(dir_), (std::set<std::string>{"BALL.BAS"}));
}

TEST_F(KlvConvertGnu, BundledShortOptionsTakeTheirValues) {
  Copy(kBall, "tree/BALL.BAS");
  Copy(kCalendar, "tree/sub/CAL.BAS");
  // In -qro the first two letters are switches and the o, being last, takes the next argument as
  // its value. Were o placed earlier, the letters after it would become the output name.
  const test::CommandResult run = Run({"-qro", "out", "tree"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/BALL.BAS"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/sub/CAL.BAS"), TextOf(kCalendar));
}

// No file, or "-", is standard input; a text goes through byte for byte, side by side too.
TEST_F(KlvConvertGnu, StandardOutputIsAFilterThatPassesTextsThrough) {
  const fs::path ball = Copy(kBall, "BALL.BAS");
  // Mixes LF and CR LF, holds a byte above 0x7F and stops at 0x1A without a line end, so that any
  // tidying of line ends, recoding or cutting at the end mark would change it.
  const std::string text = "Not numbered\nand\xC9 LF only\r\n\x1A";
  test::WriteHostFile(dir_ / "NOTES.TXT", text);
  test::WriteHostFile(dir_ / "OTHER.TXT", "other\n");
  // The second argument of Run is the file that the shell opens as standard input; left out, it is
  // /dev/null.
  EXPECT_EQ(Run({"--stdout"}, ball.string()).out, TextOf(kBall));
  EXPECT_EQ(Run({"--stdout", "-"}, ball.string()).out, TextOf(kBall));
  const test::CommandResult fromInput = Run({"--stdout"}, (dir_ / "NOTES.TXT").string());
  EXPECT_EQ(fromInput.status, 0) << fromInput.err;
  EXPECT_EQ(fromInput.out, text);
  // A pipe cannot be read again: what classified it goes through first.
  const test::CommandResult piped = test::RunCommand(
      {"sh", "-c", "cat \"$1\" | \"$2\" --stdout", "sh", (dir_ / "NOTES.TXT").string(), kKlvConvert});
  EXPECT_EQ(piped.out, text);
  for (const char* jobs : {"1", "4"}) {
    const test::CommandResult mixed = Run({"-j", jobs, "--stdout", "NOTES.TXT", "BALL.BAS", "OTHER.TXT"});
    EXPECT_EQ(mixed.status, 0) << mixed.err;
    // The texts must come in the order of the arguments even with four jobs, where a short file
    // could be finished before the program ahead of it.
    EXPECT_TRUE(mixed.out == text + TextOf(kBall) + "other\n") << jobs;
  }
  EXPECT_EQ(Tree(dir_), (std::set<std::string>{"BALL.BAS", "NOTES.TXT", "OTHER.TXT"}));
}

// -o with one file names the text, unless it is a directory or written as one.
TEST_F(KlvConvertGnu, OutputForOneFileIsItsNameUnlessADirectory) {
  Copy(kBall, "BALL.BAS");
  fs::create_directory(dir_ / "existing");
  // game.txt does not exist and is taken as a file name. The closing slash makes texts/ a
  // directory although it is not there yet, and existing is one already, so it needs no slash.
  const struct {
    std::string output;
    std::string text;  // where the text is then
  } rows[] = {
      {"game.txt", "game.txt"},
      {"texts/", "texts/BALL.BAS"},
      {"existing", "existing/BALL.BAS"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    const test::CommandResult run = Run({"-o", row.output, "BALL.BAS"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ / row.text));
    EXPECT_EQ(test::ReadHostFile(dir_ / row.text), TextOf(kBall));
  }
  // No BALL.KLV appears: with -o the program stays where it is and needs no second name.
  EXPECT_EQ(Tree(dir_), (std::set<std::string>{"BALL.BAS", "existing", "existing/BALL.BAS", "game.txt", "texts",
                                               "texts/BALL.BAS"}));
}

// Several directories each keep their name; two files that would write one text are refused
// before anything is written; an output directory inside the tree is not walked again.
TEST_F(KlvConvertGnu, OutputsOfSeveralInputsNeverMeet) {
  Copy(kBall, "disk1/GAME.BAS");
  Copy(kCalendar, "disk2/GAME.BAS");
  // With two directories the names disk1 and disk2 are kept below out; without them both programs
  // would become out/GAME.BAS. A single directory is mirrored without its name, as the last part
  // of this test shows.
  const test::CommandResult both = Run({"-r", "-o", "out", "disk1", "disk2"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/disk1/GAME.BAS"), TextOf(kBall));
  EXPECT_EQ(test::ReadHostFile(dir_ / "out/disk2/GAME.BAS"), TextOf(kCalendar));

  // Files named one by one lose their directory, so both texts would be clash/GAME.BAS. The
  // message names the later file as the one refused and the earlier one as the holder of the name.
  const test::CommandResult clash = Run({"-o", "clash", "disk1/GAME.BAS", "disk2/GAME.BAS"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_EQ(clash.err, "klv-convert: disk2/GAME.BAS: its text would take clash/GAME.BAS, as that of disk1/GAME.BAS "
                       "does; nothing converted\n");
  // Not even the directory is made, which shows that the clash is found before the first
  // conversion.
  EXPECT_FALSE(fs::exists(dir_ / "clash"));

  const test::CommandResult first = Run({"-r", "-o", "disk1/texts", "disk1"});
  EXPECT_EQ(first.status, 0) << first.err;
  const test::CommandResult again = Run({"-r", "-o", "disk1/texts", "disk1"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The count of one file is the point: had the walk gone into disk1/texts, the text from the
  // first run would have been counted as a second file.
  EXPECT_EQ(again.err, "klv-convert: 1 file: 0 converted, 1 up to date\n");
  EXPECT_EQ(Tree(dir_ / "disk1"), (std::set<std::string>{"GAME.BAS", "texts", "texts/GAME.BAS"}));
}

// A text copied from a read-only disc is still its user's to edit.
TEST_F(KlvConvertGnu, TextsIntoAnOutputTakeTheProgramsModeAndOwnerWrite) {
  const struct {
    fs::perms program;
    fs::perms text;
  } rows[] = {
      {fs::perms(0444), fs::perms(0644)},
      {fs::perms(0400), fs::perms(0600)},
      {fs::perms(0755), fs::perms(0755)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.program));
    // Each row starts without a text or a program from the row before, so the mode that is checked
    // belongs to a newly written file, and the copy does not meet a read-only P.BAS.
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "P.BAS");
    Copy(kBall, "P.BAS");
    fs::permissions(dir_ / "P.BAS", row.program);
    const test::CommandResult run = Run({"-o", "out/", "P.BAS"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::status(dir_ / "out/P.BAS").permissions(), row.text);
    // The write permission is given to the text only; the program keeps the mode it had.
    EXPECT_EQ(fs::status(dir_ / "P.BAS").permissions(), row.program);
  }
}

// The programs hold zero bytes, so each string is built with an explicit length; made from the
// bare literal, it would stop before the first zero, after four bytes.
TEST_F(KlvConvertGnu, LineEndsAndCharacterSetsOfTheText) {
  // 10 PRINT "¥é" in code page 437
  test::WriteHostFile(dir_ / "Y.BAS", std::string("\xFF\x01\x01\x0A\x00\x91 \"\x9D\x82\"\x00\x00\x00", 15));
  // 10 PRINT "╔"
  test::WriteHostFile(dir_ / "BOX.BAS", std::string("\xFF\x01\x01\x0A\x00\x91 \"\xC9\"\x00\x00\x00", 14));
  // The yen sign is 9D in code page 437 and BE in 850, while the accented letter is 82 in both, so
  // only one byte differs in the CP850 row. The UTF-16LE text has 14 characters and so 28 bytes,
  // without a byte order mark. Its literal is split after "1\0" because a following digit 0 would
  // be read as part of the octal escape.
  const struct {
    std::vector<std::string> options;
    std::string text;
  } rows[] = {
      {{}, "10 PRINT \"\x9D\x82\"\r\n"},
      {{"--eol=crlf"}, "10 PRINT \"\x9D\x82\"\r\n"},
      {{"--eol=lf"}, "10 PRINT \"\x9D\x82\"\n"},
      {{"--encoding=cp437"}, "10 PRINT \"\x9D\x82\"\r\n"},
      {{"--encoding=CP850"}, "10 PRINT \"\xBE\x82\"\r\n"},
      {{"--encoding=UTF-8", "--eol=lf"}, "10 PRINT \"\u00A5\u00E9\"\n"},
      {{"--utf8"}, "10 PRINT \"\u00A5\u00E9\"\r\n"},
      {{"--encoding=UTF-16LE", "--eol=lf"}, std::string("1\0" "0\0 \0P\0R\0I\0N\0T\0 \0\"\0\xA5\0\xE9\0\"\0\n\0", 28)},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = row.options;
    SCOPED_TRACE(args.empty() ? "default" : args.front());
    args.insert(args.end(), {"-q", "--stdout", "Y.BAS"});
    const test::CommandResult out = Run(args);
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, row.text);
    // Takes off the three arguments added for standard output, leaving the row's options, so that
    // the same conversion can be checked once more through a file.
    args.erase(args.end() - 3, args.end());
    fs::remove_all(dir_ / "out");
    args.insert(args.end(), {"-o", "out/", "Y.BAS"});
    EXPECT_EQ(Run(args).status, 0);
    EXPECT_EQ(test::ReadHostFile(dir_ / "out/Y.BAS"), row.text);
  }
  const test::CommandResult latin = Run({"--encoding=ISO-8859-1", "-o", "out/", "BOX.BAS"});
  // The box character of BOX.BAS has no place in ISO-8859-1. The conversion fails and names the
  // line; it neither drops the character nor puts another in its stead.
  EXPECT_EQ(latin.status, 1);
  EXPECT_NE(latin.err.find("klv-convert: BOX.BAS: cannot write out/BOX.BAS: line 1 holds a character that "
                           "ISO-8859-1 does not have\n"),
            std::string::npos)
      << latin.err;
  // A text that fails part of the way must not leave a partial file under its final name.
  EXPECT_FALSE(fs::exists(dir_ / "out/BOX.BAS"));
}

// What reaches standard error with each verbosity, and the summary that ends every run but a
// quiet one, whatever standard error is.
TEST_F(KlvConvertGnu, MessagesAsVerbosityLetsThem) {
  Copy(kBall, "arc/BALL.BAS");
  Copy(kProtected, "arc/SECRET.BAS");
  Copy(kDamaged, "arc/BROKEN.BAS");
  test::WriteHostFile(dir_ / "arc/NOTE.BAS", "10 REM a text\r\n");
  const std::string broken = "klv-convert: arc/BROKEN.BAS: damaged: it ends inside the line at byte 1; --salvage "
                             "keeps the lines before it\n";
  const std::string secret = "klv-convert: arc/SECRET.BAS: protected; --unprotect converts it\n";
  const std::string note = "klv-convert: arc/NOTE.BAS: text already; nothing to convert\n";
  const std::string converted = "klv-convert: arc/BALL.BAS: converted into out/BALL.BAS\n";
  // The numbers add up to the files found: 1 converted, 2 not converted and 1 left alone make 4. A
  // text that needs no conversion is no failure and has its own group.
  const std::string summary =
      "klv-convert: 4 files: 1 converted, 2 not converted (1 damaged, 1 protected), 1 left alone (1 text already)\n";
  // Messages come in the order of the paths: BALL, BROKEN, NOTE, SECRET. The -r row only repeats
  // an option that the run has anyway, and so stands for the default verbosity. Quiet drops the
  // note and the summary but keeps the failures.
  const struct {
    const char* option;
    std::string err;
  } rows[] = {
      {"-v", converted + broken + note + secret + summary},
      {"--verbose", converted + broken + note + secret + summary},
      {"-r", broken + note + secret + summary},
      {"-q", broken + secret},
      {"--quiet", broken + secret},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.option);
    // With the text of the row before still in place, BALL.BAS would be up to date and not
    // converted, and the expected messages would not fit.
    fs::remove_all(dir_ / "out");
    const test::CommandResult run = Run({row.option, "-r", "-o", "out", "arc"});
    EXPECT_EQ(run.status, 1);
    // Compared whole, so an extra line or another order fails as well.
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, "");
  }
}

// Status 0 covers programs converted now or earlier and texts that need nothing; 1 means that at
// least one argument could not be dealt with; 2 is kept for mistakes in the command line.
TEST_F(KlvConvertGnu, ExitStatusSaysWhetherEveryProgramWasConverted) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> setUp;  // files made first: a name, or NAME=text
    int status;
    std::string err;  // found in standard error
  } rows[] = {
      {"converted", {"G.BAS"}, {"G.BAS"}, 0, "klv-convert: 1 file: 1 converted\n"},
      {"a text is no program", {"G.BAS"}, {"G.BAS=10 REM text\r\n"}, 0, "1 left alone (1 text already)"},
      {"converted before", {"G.BAS"}, {"G.BAS=10 REM text\r\n", "G.KLV"}, 0, "1 up to date"},
      {"protected", {"S.BAS"}, {"S.BAS"}, 1, "S.BAS: protected; --unprotect converts it"},
      {"unprotected", {"--unprotect", "S.BAS"}, {"S.BAS"}, 0, "1 converted"},
      {"damaged", {"D.BAS"}, {"D.BAS"}, 1, "D.BAS: damaged"},
      {"its original's name taken", {"G.BAS"}, {"G.BAS", "G.KLV=mine"}, 1, "G.BAS: G.KLV is in the way; not converted"},
      {"missing", {"NONE.BAS"}, {}, 1, "NONE.BAS: cannot read it: No such file or directory"},
      {"a directory without -r", {"dir"}, {"dir/G.BAS"}, 1, "dir: a directory; --recursive converts the programs in it"},
      {"the same text there", {"-o", "out/", "G.BAS"}, {"G.BAS", "out/G.BAS=" + TextOf(kBall)}, 0, "1 up to date"},
      {"another text there", {"-o", "out/", "G.BAS"}, {"G.BAS", "out/G.BAS=mine"}, 1,
       "G.BAS: out/G.BAS holds another text; kept as it is"},
      {"usage", {"-o"}, {}, 2, "needs a value"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one directory and reuse names such as G.BAS, so whatever the row before made
    // has to go first.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    for (const std::string& made : row.setUp) {
      // Only the first "=" divides name from text, so a text may hold more of them. Without one,
      // find gives npos and substr returns the whole entry as the name.
      const std::size_t equals = made.find('=');
      const std::string name = made.substr(0, equals);
      // Makes dir and out for names like dir/G.BAS; for a plain name the parent is the test
      // directory, which exists already.
      fs::create_directories((dir_ / name).parent_path());
      if (equals != std::string::npos) {
        test::WriteHostFile(dir_ / name, made.substr(equals + 1));
      } else {
        // The start of the name picks the program: "S." the protected one, "D." the damaged one,
        // anything else the ball program. The test is for a capital D and a dot, so dir/G.BAS gets
        // the ball program.
        Copy(name.starts_with("S.") ? kProtected : name.starts_with("D.") ? kDamaged : kBall, name);
      }
    }
    const test::CommandResult run = Run(row.args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
  }
}

// --salvage writes what a damaged program still holds, in place or into -o, and says where it
// stopped; the run still fails, the program is not whole.
TEST_F(KlvConvertGnu, SalvageWritesTheLinesBeforeTheDamage) {
  const std::string whole = test::ReadHostFile(fs::path(test::CorpusDir()) / "robhagemans__hoard-of-gwbasic__AUTORACE.BAS");
  test::WriteHostFile(dir_ / "HALF.BAS", whole.substr(0, whole.size() / 2));  // a record starts at the half
  const std::string cut = whole.substr(0, whole.size() / 2 + 2);
  test::WriteHostFile(dir_ / "CUT.BAS", cut);
  // The file cut exactly at a record gives the expected text: the lines that CUT.BAS, two bytes
  // longer, still holds complete.
  const std::string half = Run({"-q", "--stdout", "HALF.BAS"}).out;
  ASSERT_GT(half.size(), 10000u);
  const std::string at = std::to_string(whole.size() / 2);
  // Every line of a converted text ends in a line end, so counting those gives the number that the
  // message must state.
  const std::string lines = std::to_string(Lines(half));

  // This run has to come before the one in place, which puts the text under the name CUT.BAS and
  // leaves no damaged program there to salvage.
  const test::CommandResult into = Run({"--salvage", "-o", "out/", "CUT.BAS"});
  EXPECT_EQ(into.status, 1);
  EXPECT_NE(into.err.find("klv-convert: CUT.BAS: damaged: it stops at byte " + at + "; the " + lines +
                          " lines before it written to out/CUT.BAS\n"),
            std::string::npos)
      << into.err;
  EXPECT_TRUE(test::ReadHostFile(dir_ / "out/CUT.BAS") == half);

  const test::CommandResult inPlace = Run({"--salvage", "CUT.BAS"});
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_NE(inPlace.err.find("klv-convert: CUT.BAS: damaged: it stops at byte " + at), std::string::npos) << inPlace.err;
  // Salvaging in place follows the usual exchange of names: the saved lines take CUT.BAS, and
  // CUT.KLV keeps the damaged bytes unchanged, so nothing of the program is lost.
  EXPECT_TRUE(test::ReadHostFile(dir_ / "CUT.BAS") == half);
  EXPECT_TRUE(test::ReadHostFile(dir_ / "CUT.KLV") == cut);

  // Without it nothing is written.
  const test::CommandResult refused = Run({"-o", "plain/", "HALF.BAS", "CUT.KLV"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "plain/CUT.KLV"));
}

}  // namespace
}  // namespace klv
