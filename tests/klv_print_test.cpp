// klv-print as its users run it from a shell: PDF listings beside nothing but
// where -o says, never over a file; print files through a private CUPS
// scheduler's raw queues, byte for byte as key P lays them out; the settings
// of klv or of --settings; and the usage errors.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "print/settings_record.h"
#include "tests/cups/private_scheduler.h"
#include "tests/listing_checks.h"
#include "tests/print_lab.h"
#include "tests/programs_under_test.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"

namespace klv {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::kKlvPrint;
using test::ReadHostFile;
using test::WriteHostFile;

const char* const kTokenized = "robhagemans__hoard-of-gwbasic__AUTORACE.BAS";
const char* const kOther = "microsoft__MS-DOS__DONKEY.BAS";

std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void WriteSettings(const fs::path& to, const SettingsRecord& record) {
  fs::create_directories(to.parent_path());
  const SettingsBytes bytes = EncodeSettings(record);
  WriteHostFile(to, std::string(bytes.begin(), bytes.end()));
}

class KlvPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kKlvPrint)) << kKlvPrint << " is not built";
    fs::create_directories(Work());
    fs::create_directories(Scratch());
  }
  fs::path Work() const { return temp_.Path() / "work"; }
  fs::path Config() const { return temp_.Path() / "config"; }
  fs::path Scratch() const { return temp_.Path() / "tmp"; }

  fs::path CopyIn(const std::string& corpusName, const std::string& name) const {
    const fs::path to = Work() / name;
    WriteHostFile(to, ReadHostFile(fs::path(test::CorpusDir()) / corpusName));
    return to;
  }
  // klv-print in the work directory through the shell, with klv's settings under Config() and
  // its print files under Scratch(); extra: more NAME=value.
  CommandResult KlvPrint(const std::string& arguments, std::vector<std::string> extra = {},
                         const std::vector<std::string>& removed = {}) const {
    extra.push_back("HOME=" + temp_.Path().string());
    extra.push_back("XDG_CONFIG_HOME=" + Config().string());
    extra.push_back("TMPDIR=" + Scratch().string());
    extra.push_back("LC_ALL=C");
    return test::RunCommand({"sh", "-c", "cd " + test::ShellQuote(Work().string()) + " && exec " +
                                             test::ShellQuote(kKlvPrint) + " " + arguments},
                            extra, removed);
  }
  // Nothing of any run is left where the print files were made.
  void ExpectNoPrintFilesLeft() const { EXPECT_EQ(FilesIn(Scratch()), std::set<std::string>{}); }

  const test::TempDir temp_{"klv-print"};
};

// -o DIR: NAME.PDF for each program, laid out with the settings of --settings;
// a second run finds the names taken, says so and changes nothing.
TEST_F(KlvPrintTest, OutputDirectoryGetsAListingOfEachProgramAndNeverReplacesOne) {
  const fs::path tokenized = CopyIn(kTokenized, "RACE.BAS");
  const fs::path text = Work() / "donkey.bas";
  WriteHostFile(text, test::ConvertedText(CopyIn(kOther, "DONKEY.SRC")));
  SettingsRecord settings;
  settings.linesPerPage = 30;
  settings.pageWidth = 80;
  const fs::path settingsFile = temp_.Path() / "elsewhere" / "MINE.LOG";
  WriteSettings(settingsFile, settings);
  fs::create_directories(Work() / "out");

  const CommandResult r = KlvPrint("--settings " + test::ShellQuote(settingsFile.string()) + " -o out RACE.BAS donkey.bas");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(FilesIn(Work() / "out"), (std::set<std::string>{"RACE.PDF", "donkey.pdf"}));
  ExpectNoPrintFilesLeft();
  for (const auto& [program, pdf] : {std::pair{tokenized, Work() / "out" / "RACE.PDF"},
                                     std::pair{text, Work() / "out" / "donkey.pdf"}}) {
    SCOPED_TRACE(program.filename().string());
    const std::vector<std::string> lines = test::ProgramLines(program.string());
    ASSERT_GT(lines.size(), 40u);
    test::ExpectListing(pdf.string(), lines, test::PagesOfLayout(lines, settings));
  }

  const std::string before = ReadHostFile(Work() / "out" / "RACE.PDF");
  WriteHostFile(Work() / "out" / "donkey.pdf", "mine");
  const CommandResult again = KlvPrint("--settings=" + test::ShellQuote(settingsFile.string()) + " -o out/ RACE.BAS donkey.bas");
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err,
            "klv-print: RACE.BAS: \"out/RACE.PDF\" already exists; it is left as it is\n"
            "klv-print: donkey.bas: \"out/donkey.pdf\" already exists; it is left as it is\n");
  EXPECT_EQ(ReadHostFile(Work() / "out" / "RACE.PDF"), before);
  EXPECT_EQ(ReadHostFile(Work() / "out" / "donkey.pdf"), "mine");
  EXPECT_EQ(FilesIn(Work() / "out"), (std::set<std::string>{"RACE.PDF", "donkey.pdf"}));
  ExpectNoPrintFilesLeft();
}

// -o FILE.pdf for one program, with klv's own KLV.LOG; a taken name stays byte for byte.
TEST_F(KlvPrintTest, OutputFileTakesOneListingWithTheSettingsOfKlv) {
  const fs::path program = CopyIn(kTokenized, "RACE.BAS");
  SettingsRecord settings;
  settings.linesPerPage = 20;
  settings.leftMargin = 2;
  WriteSettings(Config() / "klv" / "KLV.LOG", settings);
  const CommandResult r = KlvPrint("-o race.pdf RACE.BAS");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = test::ProgramLines(program.string());
  test::ExpectListing((Work() / "race.pdf").string(), lines, test::PagesOfLayout(lines, settings));

  const std::string taken = "%PDF- not really; a file of the user's\n";
  WriteHostFile(Work() / "TAKEN.pdf", taken);
  const CommandResult refused = KlvPrint("-oTAKEN.pdf RACE.BAS");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "klv-print: RACE.BAS: \"TAKEN.pdf\" already exists; it is left as it is\n");
  EXPECT_EQ(ReadHostFile(Work() / "TAKEN.pdf"), taken);
  EXPECT_EQ(FilesIn(Work()), (std::set<std::string>{"RACE.BAS", "TAKEN.pdf", "race.pdf"}));
  ExpectNoPrintFilesLeft();
}

// Programs that cannot be listed fail one by one; the others are written.
TEST_F(KlvPrintTest, EachProgramThatFailsIsReportedAndTheRestAreWritten) {
  CopyIn(kTokenized, "RACE.BAS");
  CopyIn(test::kProtected, "PROT.BAS");
  const CommandResult r = KlvPrint("-o . PROT.BAS MISSING.BAS RACE.BAS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "klv-print: PROT.BAS: protected (saved with ,P): not printed\n"
            "klv-print: MISSING.BAS: cannot read it: No such file or directory\n");
  EXPECT_EQ(FilesIn(Work()), (std::set<std::string>{"PROT.BAS", "RACE.BAS", "RACE.PDF"}));
  ExpectNoPrintFilesLeft();
}

TEST_F(KlvPrintTest, UsageErrorsExitWithTwoAndTouchNothing) {
  CopyIn(kTokenized, "RACE.BAS");
  CopyIn(kOther, "DONKEY.BAS");
  struct Case {
    std::string arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "klv-print: no program given"},
      {"--bogus RACE.BAS", "klv-print: unknown option --bogus"},
      {"-o", "klv-print: --output needs a value"},
      {"--settings", "klv-print: --settings needs a value"},
      {"-o one.pdf RACE.BAS DONKEY.BAS", "klv-print: -o one.pdf takes the listing of one program; give a directory for more"},
      {"-o listing.txt RACE.BAS", "klv-print: -o takes a directory or a FILE.pdf: listing.txt is neither"},
      {"-d lp -o out.pdf RACE.BAS", "klv-print: -d prints and -o writes PDFs: give one of them"},
      {"-o a.pdf -o b.pdf RACE.BAS", "klv-print: --output is given more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = KlvPrint(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message + "\nTry 'klv-print --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(FilesIn(Work()), (std::set<std::string>{"DONKEY.BAS", "RACE.BAS"}));
  ExpectNoPrintFilesLeft();

  const CommandResult help = KlvPrint("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: klv-print [OPTION]... PROGRAM...\n", 0), 0u) << help.out;
  EXPECT_EQ(KlvPrint("-h").out, help.out);
  const CommandResult version = KlvPrint("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "klv-print " KLV_TEST_VERSION "\n");
}

// Settings that cannot be had stop the run before any program: no listing
// is made with a layout the user did not choose.
TEST_F(KlvPrintTest, SettingsThatCannotBeReadEndTheRunBeforeAnyProgram) {
  CopyIn(kTokenized, "RACE.BAS");
  WriteHostFile(Work() / "SHORT.LOG", "too short");
  SettingsRecord damaged;
  damaged.linesPerPage = 2;  // fewer than a page's header takes
  WriteSettings(Config() / "klv" / "KLV.LOG", damaged);
  struct Case {
    std::string arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--settings NONE.LOG -o . RACE.BAS", "klv-print: NONE.LOG: cannot read the settings: No such file or directory"},
      {"--settings SHORT.LOG -o . RACE.BAS", "klv-print: SHORT.LOG: not a settings file of klv (shorter than one record)"},
      {"-o . RACE.BAS", "klv-print: " + (Config() / "klv" / "KLV.LOG").string() +
                            ": the settings are damaged; klv's Setup writes new ones"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = KlvPrint(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message + "\n");
  }
  EXPECT_EQ(FilesIn(Work()), (std::set<std::string>{"RACE.BAS", "SHORT.LOG"}));
}

// No print system: nothing to print on, and the way to a PDF named.
TEST_F(KlvPrintTest, NoPrintSystemFailsAndNamesTheWayToAPdf) {
  CopyIn(kTokenized, "RACE.BAS");
  const CommandResult r =
      KlvPrint("RACE.BAS", {"CUPS_SERVER=" + (temp_.Path() / "no-scheduler.sock").string(), "LPDEST=klvtest"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "klv-print: no print destination answers; -o DIR writes PDF listings instead\n");
  EXPECT_EQ(FilesIn(Work()), std::set<std::string>{"RACE.BAS"});
  ExpectNoPrintFilesLeft();
}

// The print file klv lays a program out into with the default settings (the
// layout rules as print_e2e_test states them): the set-up code, pages of 60
// lines with their three header lines, a margin of 8, lines cut into 124-byte
// pieces ending in a lone LF, then the reset code. headerUpToNumber: page 1's
// second header line up to its number, which carries the job's date and time.
std::string ExpectedPrintFile(const std::vector<std::string>& lines, const std::string& headerUpToNumber) {
  const std::string margin(8, ' ');
  std::string file = "\x0F";
  int lineCount = 99;
  int page = 0;
  for (const std::string& text : lines) {
    if (lineCount + 1 > 60) {
      char number[16];
      std::snprintf(number, sizeof number, "%4d", ++page);
      file += "\x0C" + std::string(72, ' ') + "\r\n" + headerUpToNumber + number + "\r\n" + std::string(72, ' ') + "\r\n";
      lineCount = 3;
    }
    std::string rest = text + "\r\n";
    while (rest.size() + 8 > 132) {
      file += margin + rest.substr(0, 124) + "\n";
      rest.erase(0, 124);
      ++lineCount;
    }
    file += margin + rest;
    ++lineCount;
  }
  return file + "\x12";
}

// Page 1's second header line up to its page number (it carries the job's date and time), from
// a job's bytes that start with the set-up code and page 1's header; nothing when they do not.
std::optional<std::string> HeaderUpToNumber(const std::string& received) {
  static const std::regex kHeader(
      "\x0F\x0C {72}\r\n( {8}KLV formated on [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} - [A-Z][a-z]+ at [ 0-9][0-9]:[0-9]{2}:[0-9]{2}"
      " {11}Page :)   1\r\n");
  std::smatch header;
  if (!std::regex_search(received, header, kHeader, std::regex_constants::match_continuous)) return std::nullopt;
  return header[1];
}

// Through a private scheduler: the default destination, -d NAME and LPDEST
// each get the print file's bytes on their own raw queue.
TEST_F(KlvPrintTest, PrintsTheFileKeyPMakesOnTheDestinationPicked) {
  test::PrivateScheduler cups;
  if (cups.NotInstalled()) GTEST_SKIP() << "cupsd is not installed: " << cups.Problem();
  ASSERT_TRUE(cups.Running()) << cups.Problem();
  const fs::path otherOut = cups.Dir() / "out-other";
  ASSERT_EQ(cups.Run("lpadmin -p other -E -v capture:" + otherOut.string()).status, 0);
  const fs::path program = CopyIn(kTokenized, "RACE.BAS");
  const std::vector<std::string> lines = test::ProgramLines(program.string());
  ASSERT_GT(lines.size(), 60u);  // more than one page

  struct Case {
    const char* label;
    std::string arguments;
    std::vector<std::string> environment;  // with LPDEST and PRINTER unset first
    fs::path queueOut;
  };
  const std::vector<Case> cases = {
      {"the scheduler's default", "RACE.BAS", {}, cups.OutputDir()},
      {"-d other", "-d other RACE.BAS", {}, otherOut},
      {"LPDEST", "RACE.BAS", {"LPDEST=other"}, otherOut},
      {"PRINTER", "RACE.BAS", {"PRINTER=other"}, otherOut},
      {"--destination over LPDEST", "--destination=klvtest RACE.BAS", {"LPDEST=other"}, cups.OutputDir()},
  };
  std::size_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> environment = c.environment;
    environment.push_back("CUPS_SERVER=" + cups.Socket());
    const std::size_t before = (fs::exists(c.queueOut) ? FilesIn(c.queueOut).size() : 0);
    const CommandResult r = KlvPrint(c.arguments, environment, {"LPDEST", "PRINTER"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ++printed;
    std::set<std::string> jobs;
    ASSERT_TRUE(test::PrivateScheduler::WaitFor([&] {
      jobs.clear();
      if (!fs::exists(c.queueOut)) return false;
      for (const std::string& name : FilesIn(c.queueOut)) {
        if (name.starts_with("job-") && name.ends_with(".bin")) jobs.insert(name);
      }
      return jobs.size() > before;
    })) << "no job reached the queue";
    const std::string received = ReadHostFile(c.queueOut / *jobs.rbegin());
    const std::optional<std::string> header = HeaderUpToNumber(received);
    ASSERT_TRUE(header.has_value()) << received.substr(0, 200);
    EXPECT_TRUE(received == ExpectedPrintFile(lines, *header)) << "the job's bytes differ from the layout";
    ExpectNoPrintFilesLeft();
  }
  EXPECT_EQ(printed, cases.size());
  EXPECT_EQ(FilesIn(Work()), std::set<std::string>{"RACE.BAS"});
}

// In the print lab: the everywhere queue's printer gets PDF pages of the listing, every program
// line in them as text; the lab's raw queue gets the print file's bytes as key P lays them out.
TEST_F(KlvPrintTest, InThePrintLabAnEverywhereQueueGetsPdfPagesAndARawQueueTheBytes) {
  std::unique_ptr<test::PrivateScheduler> lab;
  if (const std::optional<std::string> missing = test::StartPrintLab(lab)) GTEST_SKIP() << *missing;
  ASSERT_TRUE(lab->Running()) << lab->Problem();
  const fs::path program = CopyIn("danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS");
  const std::vector<std::string> lines = test::ProgramLines(program.string());
  ASSERT_GT(lines.size(), 10u);
  const std::vector<std::string> unset = {"LPDEST", "PRINTER", "KLV_PRINT_RAW"};

  const CommandResult pdf =
      KlvPrint("GAME.BAS -d klvpdf", test::LabClientEnvironment(*lab, "klvtest", temp_.Path()), unset);
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.err, "");
  const std::optional<std::string> document = test::LabDocument(*lab, temp_.Path(), std::chrono::seconds(30));
  ASSERT_TRUE(document.has_value()) << "no document reached the lab's printer";
  ASSERT_EQ(document->substr(0, 5), "%PDF-") << "not a PDF: the printer got " << document->substr(0, 40);
  const fs::path received = temp_.Path() / "received.pdf";
  WriteHostFile(received, *document);
  test::ExpectListing(received.string(), lines, test::PagesOfLayout(lines, SettingsRecord{}));
  EXPECT_TRUE(lab->CapturedJobs().empty()) << "the raw queue got the everywhere queue's job";
  ExpectNoPrintFilesLeft();

  const CommandResult raw =
      KlvPrint("-d klvtest GAME.BAS", test::LabClientEnvironment(*lab, "klvpdf", temp_.Path()), unset);
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(raw.err, "");
  const std::optional<std::string> job = test::CapturedJob(*lab, 1, std::chrono::seconds(30));
  ASSERT_TRUE(job.has_value()) << "no job reached the raw queue";
  EXPECT_EQ(lab->CapturedJobs().size(), 1u);
  const std::optional<std::string> header = HeaderUpToNumber(*job);
  ASSERT_TRUE(header.has_value()) << job->substr(0, 200);
  EXPECT_TRUE(*job == ExpectedPrintFile(lines, *header)) << "the job's bytes differ from the layout";
  EXPECT_EQ(lab->LabDocuments().size(), 1u) << "the everywhere queue's printer got the raw queue's job";
  ExpectNoPrintFilesLeft();
  EXPECT_EQ(FilesIn(Work()), std::set<std::string>{"GAME.BAS"});
}

}  // namespace
}  // namespace klv
