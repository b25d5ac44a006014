// Printing on each kind of destination, as its users meet it: the klv program
// in an 80 x 25 tmux pane, in the print lab (a private scheduler with CUPS's
// simulated IPP Everywhere printer). A raw queue gets the print file byte for
// byte; an everywhere queue gets PDF pages of it; a queue that looks driven
// but is marked raw gets the bytes; a printer that turns the document away
// gets a message, not silence.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_file.h"
#include "print/settings_record.h"
#include "tests/cups/private_scheduler.h"
#include "tests/klv_pane.h"
#include "tests/listing_checks.h"
#include "tests/print_lab.h"
#include "tests/programs_under_test.h"
#include "tests/test_machine.h"
#include "tests/tmux_pane.h"

namespace klv {
namespace {

using klv::test::kKlv;
using klv::test::kKlvConvert;

namespace fs = std::filesystem;
using test::PaneOptions;
using test::listing_detail::WithoutBlanks;
using test::PrivateScheduler;
using test::ReadHostFile;
using test::TmuxPane;
using test::WriteHostFile;

using Millis = std::chrono::milliseconds;
// Generous, for a loaded machine running many tests at once.
constexpr Millis kScreenWait{15000};
constexpr Millis kJobWait{30000};

using Program = test::CorpusProgram;
// Three pages with the default settings, one line cut in two.
const Program kDonkey{"microsoft__MS-DOS__DONKEY.BAS", "DONKEY.BAS"};
const Program kGame{"danvk__gwbasic-decoder__GAME.BAS", "GAME.BAS"};

class PrintQueuesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(kKlv)) << kKlv << " is missing: build the klv target";
    ASSERT_TRUE(fs::exists(kKlvConvert)) << kKlvConvert << " is missing: build the klv-convert target";
    if (const std::optional<std::string> missing = test::StartPrintLab(lab_)) GTEST_SKIP() << *missing;
    ASSERT_TRUE(lab_->Running()) << lab_->Problem();
    fs::create_directories(StartDir());
    const SettingsBytes bytes = EncodeSettings(SettingsRecord{});
    WriteHostFile(root_ / "config" / "klv" / "KLV.LOG", std::string(bytes.begin(), bytes.end()));
  }

  void TearDown() override {
    pane_.reset();
    lab_.reset();
  }

  fs::path StartDir() const { return root_ / "start"; }
  // What every CUPS client of the test sees, klv included: the lab's
  // scheduler, this destination, and lpoptions files of the test's own.
  std::vector<std::string> Environment(const std::string& destination) const {
    std::vector<std::string> environment = test::LabClientEnvironment(*lab_, destination, root_);
    environment.push_back("LC_ALL=C.UTF-8");
    return environment;
  }

  void CopyProgram(const Program& program) const { test::CopyProgramInto(program, StartDir()); }

  void StartKlv(const std::string& destination, const std::vector<std::string>& more = {}) {
    PaneOptions options;
    options.workDir = StartDir();
    options.environment = Environment(destination);
    options.environment.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    options.environment.push_back("LANG=C.UTF-8");
    // klv keeps the font caches of its PDF pages to the end.
    options.environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(KLV_SOURCE_DIR) +
                                  "/tests/font_caches.supp");
    options.environment.insert(options.environment.end(), more.begin(), more.end());
    options.unset = {"PRINTER", "TMUX", "TMUX_PANE", "KLV_PRINT_RAW"};
    options.wait = kScreenWait;
    pane_ = std::make_unique<TmuxPane>(std::vector<std::string>{kKlv}, options);
    ASSERT_TRUE(pane_->Started()) << "tmux did not start";
    ASSERT_TRUE(pane_->WaitFor("Spooler is Installed")) << pane_->Capture();
    ASSERT_TRUE(pane_->WaitFor("Printer is ONLINE or READY")) << pane_->Capture();
  }

  // A CUPS command line against the lab, as the klv of destination sees it.
  void Cups(const std::string& command, const std::string& destination = "klvtest") const {
    const test::CommandResult r = test::RunShell(command, Environment(destination));
    ASSERT_EQ(r.status, 0) << command << ": " << r.out << r.err;
  }

  std::set<std::string> PrintFiles() const { return test::PrintFilesIn(StartDir()); }

  // P, the program picked with the arrow keys and Enter; the name of the
  // print file it made (empty when none appeared).
  std::string PrintProgram(const std::string& dosName) const {
    return test::PrintPickedProgram(*pane_, StartDir(), dosName, kScreenWait);
  }

  // P with the destination stopped, so that the print file can be read
  // whole before the job goes; the file's bytes.
  std::string PrintWhileStopped(const Program& program, const std::string& destination) {
    Cups("cupsdisable " + destination);
    EXPECT_TRUE(pane_->WaitFor("Printer is BUSY or OFFLINE")) << pane_->Capture();
    const std::string printFile = PrintProgram(program.dosName);
    EXPECT_TRUE(pane_->WaitFor("Queue Size is   1")) << pane_->Capture();
    const std::string bytes = printFile.empty() ? std::string() : ReadHostFile(StartDir() / printFile);
    Cups("cupsenable " + destination);
    return bytes;
  }

  // The bytes the capture backend received as job number `count` (1 = first).
  std::optional<std::string> CapturedJob(std::size_t count) const { return test::CapturedJob(*lab_, count, kJobWait); }

  // The one document the lab's printer received, once its job has ended.
  std::optional<std::string> LabDocument() const { return test::LabDocument(*lab_, root_, kJobWait); }

  // A PDF's text and page count through poppler's tools.
  struct PdfText {
    std::string text;
    int pages = 0;
  };
  PdfText ReadPdf(const std::string& pdf) const {
    const fs::path file = root_ / "received.pdf";
    WriteHostFile(file, pdf);
    PdfText out;
    out.text = test::RunCommand({"pdftotext", "-layout", file.string(), "-"}).out;
    const std::string info = test::RunCommand({"pdfinfo", file.string()}).out;
    std::smatch m;
    if (std::regex_search(info, m, std::regex(R"(Pages:\s+([0-9]+))"))) out.pages = std::stoi(m[1]);
    return out;
  }

  // The program's lines from klv-convert, without their line ends.
  std::vector<std::string> Decoded(const Program& program) const {
    return test::ProgramLines((StartDir() / program.dosName).string());
  }

  // klv's message that the format was refused, naming the print file; Enter takes it away, and
  // the file still goes.
  void ExpectFormatRefused(const std::string& printFile) const {
    EXPECT_TRUE(pane_->WaitFor(" = Format is REFUSED")) << pane_->Capture();
    EXPECT_TRUE(pane_->Shows(printFile)) << pane_->Capture();
    pane_->Keys({"Enter"});
    EXPECT_TRUE(test::WaitUntil([&] { return PrintFiles().empty(); }, kJobWait)) << "the print file was not deleted";
  }

  void EndKlv() const {
    pane_->Keys({"Escape"});
    const std::optional<int> code = pane_->WaitForExit();
    ASSERT_TRUE(code.has_value()) << "klv did not end\n" << pane_->Capture();
    EXPECT_EQ(*code, 0);
  }

  // First, so that it goes last: after klv and the lab that use it.
  const test::TempDir temp_{"klv-queues-e2e"};
  const fs::path root_ = temp_.Path();
  std::unique_ptr<PrivateScheduler> lab_;
  std::unique_ptr<TmuxPane> pane_;
};

TEST_F(PrintQueuesEndToEnd, ARawQueueGetsThePrintFileByteForByte) {
  CopyProgram(kDonkey);
  ASSERT_NO_FATAL_FAILURE(StartKlv("klvtest"));
  const std::string written = PrintWhileStopped(kDonkey, "klvtest");
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(written.substr(0, 2), "\x0F\x0C");
  const std::optional<std::string> received = CapturedJob(1);
  ASSERT_TRUE(received.has_value()) << "the job did not print";
  EXPECT_TRUE(*received == written) << received->size() << " bytes received of " << written.size();
  EXPECT_TRUE(lab_->LabDocuments().empty());
  EXPECT_TRUE(test::WaitUntil([&] { return PrintFiles().empty(); }, kJobWait)) << "the print file was not deleted";
  EndKlv();
}

// The everywhere queue gets PDF pages of the print file: every header and
// every program line as text, as many pages as the settings lay out.
TEST_F(PrintQueuesEndToEnd, AnEverywhereQueueGetsPdfPagesOfTheListing) {
  CopyProgram(kDonkey);
  const std::vector<std::string> lines = Decoded(kDonkey);
  ASSERT_GT(lines.size(), 100u);
  const int pages = test::PagesOfLayout(lines, SettingsRecord{});
  ASSERT_EQ(pages, 3);
  ASSERT_NO_FATAL_FAILURE(StartKlv("klvpdf"));
  const std::string printFile = PrintProgram(kDonkey.dosName);
  ASSERT_FALSE(printFile.empty());

  const std::optional<std::string> document = LabDocument();
  ASSERT_TRUE(document.has_value()) << "no document reached the printer\n" << pane_->Capture();
  ASSERT_EQ(document->substr(0, 5), "%PDF-") << "not a PDF: the printer got " << document->substr(0, 40);
  const PdfText pdf = ReadPdf(*document);
  EXPECT_EQ(pdf.pages, pages);
  for (int page = 1; page <= pages; ++page) {
    const std::regex header("KLV formated on [A-Z][a-z]+ [0-9]{1,2}, [0-9]{4} - [A-Za-z]+ at .* Page : +" +
                            std::to_string(page) + "\n");
    EXPECT_TRUE(std::regex_search(pdf.text, header)) << "no header of page " << page << "\n" << pdf.text.substr(0, 600);
  }
  // Each line in order, its text whole (the cut one in its pieces): blanks
  // are left to the text extraction.
  const std::string text = WithoutBlanks(pdf.text);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::string want = WithoutBlanks(line);
    if (want.empty()) continue;
    const std::size_t found = text.find(want, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
    at = found + want.size();
  }
  EXPECT_FALSE(pane_->Shows("REFUSED")) << pane_->Capture();
  EXPECT_TRUE(lab_->CapturedJobs().empty());
  EXPECT_TRUE(test::WaitUntil([&] { return PrintFiles().empty(); }, kJobWait)) << "the print file was not deleted";
  EndKlv();
}

// A queue that looks driven (the everywhere queue's attributes, printing to
// the capture backend) gets PDF pages; marked raw, by lpoptions or for one
// run by the environment, it gets the print file's bytes.
TEST_F(PrintQueuesEndToEnd, AQueueMarkedRawGetsTheBytes) {
  const struct {
    const char* label;
    const char* lpoptions;  // run before klv starts, or null
    std::vector<std::string> environment;
    bool raw;
  } cases[] = {
      {"not marked", nullptr, {}, false},
      {"marked with lpoptions", "lpoptions -p klvdriver -o raw", {}, true},
      {"marked for the run", nullptr, {"KLV_PRINT_RAW=1"}, true},
  };
  CopyProgram(kGame);
  std::size_t jobs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(Cups("rm -f \"$HOME/.cups/lpoptions\""));
    if (c.lpoptions != nullptr) {
      ASSERT_NO_FATAL_FAILURE(Cups(c.lpoptions, "klvdriver"));
    }
    ASSERT_NO_FATAL_FAILURE(StartKlv("klvdriver", c.environment));
    const std::string written = PrintWhileStopped(kGame, "klvdriver");
    ASSERT_FALSE(written.empty());
    const std::optional<std::string> received = CapturedJob(++jobs);
    ASSERT_TRUE(received.has_value()) << "the job did not print";
    if (c.raw) {
      EXPECT_TRUE(*received == written) << received->substr(0, 40);
    } else {
      ASSERT_EQ(received->substr(0, 5), "%PDF-") << received->substr(0, 40);
      EXPECT_NE(ReadPdf(*received).text.find("KLV formated on"), std::string::npos);
    }
    ASSERT_NO_FATAL_FAILURE(EndKlv());
  }
}

// A print system that cannot convert PDF for the printer (no PDF filter, as
// on a machine without cups-filters) refuses the job for its format: klv says
// so, and still sends the queue nothing of the printer's codes.
TEST_F(PrintQueuesEndToEnd, AFormatTheQueueCannotTakeHasItsOwnMessage) {
  const fs::path scheduler = lab_->Dir();
  ASSERT_NO_FATAL_FAILURE(Cups("rm \"" + (scheduler / "etc" / "lab.convs").string() + "\" && kill -HUP $(cat \"" +
                               (scheduler / "cupsd.pid").string() + "\")"));
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const test::CommandResult r = test::RunShell("lpstat -r && lpstat -p klvpdf", Environment("klvpdf"));
        return r.out.find("scheduler is running") != std::string::npos && r.out.find("klvpdf is idle") != std::string::npos;
      },
      kScreenWait));
  CopyProgram(kGame);
  ASSERT_NO_FATAL_FAILURE(StartKlv("klvpdf"));
  const std::string printFile = PrintProgram(kGame.dosName);
  ASSERT_FALSE(printFile.empty());
  ExpectFormatRefused(printFile);
  EXPECT_TRUE(lab_->LabDocuments().empty());
  EndKlv();
}

// Marked raw by mistake, the everywhere queue passes the bytes to a printer
// that turns them away: CUPS calls the job completed with no impression, and
// klv says the format was refused instead of passing it for printed; the
// print file still goes once the queue is empty. (The refused job leaves the
// simulated printer stuck, so nothing else prints in this lab after it.)
TEST_F(PrintQueuesEndToEnd, ADocumentThePrinterTurnsAwayIsNotPassedForPrinted) {
  CopyProgram(kGame);
  ASSERT_NO_FATAL_FAILURE(StartKlv("klvpdf", {"KLV_PRINT_RAW=1"}));
  const std::string printFile = PrintProgram(kGame.dosName);
  ASSERT_FALSE(printFile.empty());
  ExpectFormatRefused(printFile);
  EndKlv();
}

}  // namespace
}  // namespace klv
