// The CUPS spooler and printer port against a private scheduler that the
// suite starts and stops itself, and without any scheduler at all.

#include "platform/spooler/cups_link.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/status_panel.h"
#include "platform/screen/screen.h"
#include "print/spooler_client.h"
#include "tests/cups/private_scheduler.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

using test::PrivateScheduler;
using test::ReadHostFile;
using test::ShellQuote;
using test::TestMachine;
using test::WriteHostFile;

// Every byte value, so that nothing on the way may filter or translate.
std::string AllByteValues(int rounds) {
  std::string bytes;
  // Each round adds 256 bytes, so 40 rounds give 10240 bytes with every value in 40 places.
  for (int r = 0; r < rounds; ++r) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

// Sets or clears environment variables for one scope.
class ScopedEnv {
 public:
  // May be called again for the same name: each call saves the value it replaces. The old value is
  // copied into a string before setenv, which may invalidate the pointer getenv gave.
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
    // libcups remembers the server it has chosen; clearing that makes the next call read
    // CUPS_SERVER again.
    cupsSetServer(nullptr);
  }
  ~ScopedEnv() {
    // Undone from the last change to the first. If LPDEST was "a" and was set to "b" and then "c",
    // the saved values are "a", "b"; going backwards ends on "a", going forwards would leave "b".
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
    cupsSetServer(nullptr);
  }

 private:
  // An empty optional means the variable was not set, which is kept apart from one set to an empty
  // string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(CupsCodes, RefusalsMapToTheSpoolersCodes) {
  // A success that ignored or replaced some attributes still counts as 0, since the request was
  // carried out. Not found and internal error share the general code 1.
  const struct {
    ipp_status_t status;
    int code;
  } cases[] = {
      {IPP_STATUS_OK, 0},
      {IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED, 0},
      {IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS, 5},
      {IPP_STATUS_ERROR_FORBIDDEN, 5},
      {IPP_STATUS_ERROR_NOT_AUTHORIZED, 5},
      {IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED, 5},
      {IPP_STATUS_ERROR_TOO_MANY_JOBS, 8},
      {IPP_STATUS_ERROR_REQUEST_ENTITY, 8},
      {IPP_STATUS_ERROR_BUSY, 9},
      {IPP_STATUS_ERROR_SERVICE_UNAVAILABLE, 9},
      {IPP_STATUS_ERROR_REQUEST_VALUE, 12},
      {IPP_STATUS_ERROR_NOT_FOUND, 1},
      {IPP_STATUS_ERROR_INTERNAL, 1},
      // The printer will not take the document in its format: a code of its own.
      {IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED, 26},
      {IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES, 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Code(SpoolerCodeForIpp(c.status)), c.code) << ippErrorString(c.status);
  }
}

TEST(CupsCodes, UnopenablePrintFilesMapToTheSpoolersCodes) {
  // Errno 0 must give 0, so the mapping can be applied without testing for success first. A
  // directory (EISDIR) gives the same 5 as a missing permission, which a submitted directory meets
  // again as kAccessDenied.
  const struct {
    int error;
    int code;
  } cases[] = {
      {0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EISDIR, 5},
      {EMFILE, 4}, {ENAMETOOLONG, 12}, {EIO, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Code(SpoolerCodeForErrno(c.error)), c.code) << c.error;
}

// A printer's attributes as a scheduler answers them, for the kind of queue.
struct PrinterAttributes {
  const char* makeAndModel;
  const char* preferredFormat;  // null: not sent
  const char* mediaDefault;     // null: not sent
  int mediaColWidth;            // media-col-default's size in 1/100 mm; 0: not sent
  int mediaColLength;
  int mediaColMargin;
};

// The caller owns the returned message and must free it with ippDelete. Attributes that are null
// or 0 in p are left out altogether, because the code under test has to tell a missing attribute
// from a present one.
ipp_t* PrinterResponse(const PrinterAttributes& p) {
  ipp_t* ipp = ippNew();
  ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, p.makeAndModel);
  // Every queue lists both, so they must not decide.
  static const char* const kFormats[] = {"application/pdf", "application/vnd.cups-raw"};
  ippAddStrings(ipp, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", 2, nullptr, kFormats);
  if (p.preferredFormat != nullptr) {
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-preferred", nullptr, p.preferredFormat);
  }
  if (p.mediaDefault != nullptr) {
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, p.mediaDefault);
  }
  if (p.mediaColWidth > 0) {
    // media-col-default is a collection inside a collection: the size goes into col, and col into
    // the response. Members of a collection belong to no group of their own, hence IPP_TAG_ZERO.
    ipp_t* size = ippNew();
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", p.mediaColWidth);
    ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", p.mediaColLength);
    ipp_t* col = ippNew();
    ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
    for (const char* margin : {"media-top-margin", "media-right-margin", "media-bottom-margin", "media-left-margin"}) {
      ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, margin, p.mediaColMargin);
    }
    ippAddCollection(ipp, IPP_TAG_PRINTER, "media-col-default", col);
    // ippAddCollection takes its own reference to the collection, so these calls give up only the
    // local ones; the response keeps both alive until it is deleted.
    ippDelete(size);
    ippDelete(col);
  }
  return ipp;
}

TEST(CupsQueueKind, ARawQueueIsToldApartByItsMissingFormatAndMedia) {
  // Sizes are expected in points. 21590 hundredths of a millimetre are 215.9 mm, or 8.5 inches, so
  // 612 points; a margin of 635 is a quarter inch, so 18. From a media name alone, 210 mm gives
  // 210 / 25.4 * 72 = 595.276, with no margin known. A preferred format is enough for kPages, even
  // if it isn't PDF and no paper is named.
  const struct {
    const char* what;
    PrinterAttributes attributes;
    QueueKind kind;
    double width;  // points; 0: no paper named
    double height;
    double margin;
  } cases[] = {
      {"raw queue", {"Local Raw Printer", nullptr, nullptr, 0, 0, 0}, QueueKind::kPrinterCodes, 0, 0, 0},
      {"everywhere queue",
       {"Printer - IPP Everywhere", "application/pdf", "na_letter_8.5x11in", 21590, 27940, 635},
       QueueKind::kPages, 612, 792, 18},
      {"driver queue, media name only", {"Epson FX-80", "application/pdf", "iso_a4_210x297mm", 0, 0, 0},
       QueueKind::kPages, 595.276, 841.89, 0},
      {"no filters: another preferred format", {"Printer - IPP Everywhere", "image/urf", "iso_a5_148x210mm", 0, 0, 0},
       QueueKind::kPages, 419.528, 595.276, 0},
      {"preferred format, no media", {"Some Printer", "application/pdf", nullptr, 0, 0, 0}, QueueKind::kPages, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ipp_t* response = PrinterResponse(c.attributes);
    const PrintQueue queue = QueueFromAttributes(response);
    // The response is freed before the checks, so the queue's kind and paper must not depend on it
    // any longer.
    ippDelete(response);
    EXPECT_EQ(queue.kind, c.kind);
    EXPECT_NEAR(queue.paper.width, c.width, 0.01);
    EXPECT_NEAR(queue.paper.height, c.height, 0.01);
    EXPECT_NEAR(queue.paper.marginTop, c.margin, 0.01);
    EXPECT_NEAR(queue.paper.marginLeft, c.margin, 0.01);
  }
}

TEST(CupsQueueKind, TheUsersRawMarkComesFromTheEnvironmentOrTheRawOption) {
  // The two sources treat an empty value differently: an empty environment variable means no, but
  // an empty option means yes, as the option was given without a value. "No" checks that case
  // doesn't matter. The last row shows that the environment's yes outweighs the option's no.
  const struct {
    const char* environment;
    const char* option;
    bool raw;
  } cases[] = {
      {nullptr, nullptr, false}, {"1", nullptr, true},    {"0", nullptr, false}, {"", nullptr, false},
      {nullptr, "true", true},   {nullptr, "", true},     {nullptr, "yes", true}, {nullptr, "false", false},
      {nullptr, "off", false},   {nullptr, "No", false},  {"1", "false", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkedRaw(c.environment, c.option), c.raw)
        << (c.environment ? c.environment : "(unset)") << " / " << (c.option ? c.option : "(none)");
  }
}

TEST(CupsJobFate, AJobEndedWithoutAnImpressionAndAComplaintNeverReachedThePrinter) {
  // Neither sign decides alone for a completed job: zero impressions with an empty message is a
  // raw queue that printed, and only zero together with a complaint means nothing was printed. For
  // a pending job the reason decides: "printer-stopped" is waiting, "none" is under way. A job the
  // user cancelled isn't reported as a failed print.
  const struct {
    const char* what;
    ipp_jstate_t state;
    const char* reason;
    int impressions;    // -1: not sent
    const char* message;  // null: not sent
    JobFate fate;
  } cases[] = {
      {"refused by the printer", IPP_JSTATE_COMPLETED, "processing-to-stop-point", 0,
       "Unable to add document to print job.", JobFate::kNeverPrinted},
      {"printed", IPP_JSTATE_COMPLETED, "job-completed-successfully", 1, "", JobFate::kPrinted},
      // A raw queue counts no impressions and says nothing.
      {"raw queue, done", IPP_JSTATE_COMPLETED, "job-completed-successfully", 0, "", JobFate::kPrinted},
      {"raw queue, no count at all", IPP_JSTATE_COMPLETED, "none", -1, nullptr, JobFate::kPrinted},
      {"aborted", IPP_JSTATE_ABORTED, "aborted-by-system", 0, "Filter failed", JobFate::kNeverPrinted},
      {"waiting on a stopped printer", IPP_JSTATE_PENDING, "printer-stopped", -1, nullptr, JobFate::kWaiting},
      {"about to start", IPP_JSTATE_PENDING, "none", -1, nullptr, JobFate::kUnderWay},
      {"printing", IPP_JSTATE_PROCESSING, "job-printing", 0, "Printing page 1", JobFate::kUnderWay},
      {"held", IPP_JSTATE_HELD, "none", -1, nullptr, JobFate::kWaiting},
      {"cancelled by the user", IPP_JSTATE_CANCELED, "job-canceled-by-user", 0, nullptr, JobFate::kWaiting},
  };
  for (const auto& c : cases) {
    ipp_t* job = ippNew();
    ippAddInteger(job, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", c.state);
    ippAddString(job, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, c.reason);
    // Leaving the attribute out for -1 keeps "no count sent" apart from a count of zero.
    if (c.impressions >= 0) ippAddInteger(job, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-impressions-completed", c.impressions);
    if (c.message != nullptr) ippAddString(job, IPP_TAG_JOB, IPP_TAG_TEXT, "job-printer-state-message", nullptr, c.message);
    EXPECT_EQ(FateOfJob(job), c.fate) << c.what;
    ippDelete(job);
  }
}

// Needs no cupsd: nothing listens where CUPS_SERVER points.
TEST(CupsWithoutScheduler, EveryCallFails) {
  TestMachine m;
  CupsSpooler spooler(m.drives);
  CupsPrinterPort printer;
  InstallMachine(Machine{&m.display, &m.keys, &m.clock, &m.drives, &spooler, &printer, &m.environment});
  // The file exists, so the failure of Submit below comes from the scheduler and not from opening
  // the file.
  WriteHostFile(m.HostC("KLV$1.LST"), "x");
  // One address is a socket path with no socket behind it, the other a TCP port, so both ways of
  // connecting have to fail.
  for (const std::string& server : {(m.DriveZ() / "absent.sock").string(), std::string("localhost:1")}) {
    // Declared inside the loop, so each server's settings are undone before the next one is set.
    ScopedEnv env;
    env.Set("CUPS_SERVER", server);
    env.Set("LPDEST", std::string("klvtest"));
    EXPECT_FALSE(spooler.Installed()) << server;
    EXPECT_FALSE(printer.OutputReady()) << server;
    // Starts with an entry because a failed FreezeQueue must also empty the list; otherwise a
    // caller could show names from an earlier call.
    std::vector<std::string> entries{"stale"};
    EXPECT_NE(spooler.FreezeQueue(entries), DosError::kNone) << server;
    EXPECT_TRUE(entries.empty()) << server;
    EXPECT_EQ(spooler.Submit("C:\\KLV$1.LST"), DosError::kInvalidFunction) << server;

    const SpoolerStatus status = ReadSpoolerStatus(Spooler());
    EXPECT_EQ(status.count, 0) << server;
    EXPECT_FALSE(status.installed) << server;

    AppState app;
    RefreshStatusPanel(TheApp(), app);
    // ScreenRowText takes the row first, then column and width, while ScreenAttrAt takes the
    // column first: both lines look at row 4, column 13.
    EXPECT_EQ(ScreenRowText(4, 13, 13), "Not Installed") << server;
    EXPECT_EQ(ScreenAttrAt(13, 4), 0x9C) << server;
    EXPECT_EQ(ScreenRowText(6, 13, 17), "BUSY or OFFLINE  ") << server;
  }
}

// One scheduler serves the whole suite, while the machine, spooler and port are new for each test.
// What a test leaves in the scheduler (jobs, a disabled or rejecting queue, captured files)
// therefore lasts until the next SetUp clears it.
class CupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scheduler_ = std::make_unique<PrivateScheduler>(); }
  // Destroying the scheduler here stops cupsd and restores the environment as soon as the suite
  // ends, without waiting for static objects to be destroyed at exit.
  static void TearDownTestSuite() { scheduler_.reset(); }

  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so nothing below runs without a scheduler. Any other failed
    // start goes on to the assertion and fails the test.
    if (scheduler_->NotInstalled()) GTEST_SKIP() << "cupsd is not installed: " << scheduler_->Problem();
    ASSERT_TRUE(scheduler_->Running()) << scheduler_->Problem();
    // Each test starts from an idle, enabled, accepting queue without jobs.
    Run("cancel -a -x klvtest");
    // Comes after the cancel: a job left waiting on a disabled queue would otherwise start
    // printing here and leave a captured file in this test's output. The -x above also removes
    // finished jobs from the history, which AllJobs would still list.
    Run("cupsenable klvtest");
    Run("cupsaccept klvtest");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scheduler_->OutputDir(), ignored)) {
      std::filesystem::remove(entry.path(), ignored);
    }
    // The machine is given addresses of this fixture's members, which die with the test, so it has
    // to be installed anew each time.
    InstallMachine(Machine{&m_.display, &m_.keys, &m_.clock, &m_.drives, &spooler_, &printer_, &m_.environment});
    InitWindowStack(TheUi());
  }

  static test::CommandResult Run(const std::string& command) { return scheduler_->Run(command); }

  // Submits a host file through lp and gives the job id.
  static int LpSubmit(const std::string& options, const std::filesystem::path& file) {
    const auto r = Run("lp -d klvtest " + options + " " + ShellQuote(file.string()));
    // The match refers to the text in r.out, so r has to outlive m. From a reply with "klvtest-12"
    // the group holds 12.
    std::smatch m;
    if (r.status != 0 || !std::regex_search(r.out, m, std::regex("klvtest-([0-9]+)"))) {
      ADD_FAILURE() << "lp failed: " << r.out;
      // Job ids are positive, so -1 lets the caller stop with ASSERT_GT(job, 0). An ASSERT can't
      // be used here, as it needs a function that returns void.
      return -1;
    }
    return std::stoi(m[1]);
  }

  std::vector<std::string> Queue() {
    std::vector<std::string> entries;
    EXPECT_EQ(spooler_.FreezeQueue(entries), DosError::kNone);
    return entries;
  }

  // Every job the scheduler still knows, finished or not.
  static std::string AllJobs() { return Run("lpstat -W all -o klvtest").out; }

  static std::unique_ptr<PrivateScheduler> scheduler_;
  TestMachine m_;
  // Built from m_.drives, so m_ must stay declared before it.
  CupsSpooler spooler_{m_.drives};
  CupsPrinterPort printer_;
};

std::unique_ptr<PrivateScheduler> CupsTest::scheduler_;

TEST_F(CupsTest, AnIdleDefaultQueueIsInstalledReadyAndEmpty) {
  EXPECT_TRUE(spooler_.Installed());
  EXPECT_TRUE(printer_.OutputReady());
  EXPECT_TRUE(Queue().empty());
  const SpoolerStatus status = ReadSpoolerStatus(Spooler());
  EXPECT_EQ(status.count, 0);
  EXPECT_TRUE(status.installed);
  EXPECT_EQ(status.error, 0);
}

TEST_F(CupsTest, ThePrinterIsReadyOnlyWhileEnabledAndAcceptingJobs) {
  // The rows run in order on one queue and build on each other: the second only disables and
  // relies on the first for accepting. Installed() must stay true throughout, since it asks for
  // the spooler and not for the printer's readiness.
  const struct {
    const char* commands;
    bool ready;
  } cases[] = {
      {"cupsenable klvtest; cupsaccept klvtest", true},
      {"cupsdisable klvtest", false},
      {"cupsenable klvtest; cupsreject klvtest", false},
      {"cupsdisable klvtest; cupsreject klvtest", false},
      {"cupsenable klvtest; cupsaccept klvtest", true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.commands).status, 0) << c.commands;
    EXPECT_EQ(printer_.OutputReady(), c.ready) << c.commands;
    EXPECT_TRUE(spooler_.Installed()) << c.commands;
  }
}

TEST_F(CupsTest, TheDefaultDestinationFollowsLpdestThenPrinter) {
  ScopedEnv env;
  // Keep the system's and the user's lpoptions files out of the lookup.
  env.Set("CUPS_SERVERROOT", (scheduler_->Dir() / "etc").string());
  // Both lookups of saved options now lead into the temporary directory, so a default chosen on
  // the host can't change the rows below.
  env.Set("HOME", scheduler_->Dir().string());
  const std::optional<std::string> none;
  // LPDEST decides alone once it is set: with "nosuch" there, a valid PRINTER isn't tried. The
  // eight rows set two variables each, and env undoes all sixteen changes and the two above at the
  // end of the test.
  const struct {
    std::optional<std::string> lpdest;
    std::optional<std::string> printer;
    bool installed;
  } cases[] = {
      {"klvtest", none, true},      {none, "klvtest", true},      {"nosuch", none, false},
      {none, "nosuch", false},      {"nosuch", "klvtest", false}, {"klvtest", "nosuch", true},
      {none, none, true},           // the scheduler's own default
      {none, "lp", true},           // "lp" means no choice, as in every CUPS client
  };
  for (const auto& c : cases) {
    env.Set("LPDEST", c.lpdest);
    env.Set("PRINTER", c.printer);
    const std::string label = c.lpdest.value_or("-") + "/" + c.printer.value_or("-");
    EXPECT_EQ(spooler_.Installed(), c.installed) << label;
    EXPECT_EQ(printer_.OutputReady(), c.installed) << label;
  }
}

TEST_F(CupsTest, AHeldJobIsListedByItsDosTitleUntilReleased) {
  // Quoted for the shell below, which would otherwise expand $4 in the name and treat the
  // backslashes as escapes.
  const std::string title = "C:\\PROGS\\KLV$4653.LST";
  const std::string bytes = "\x0F\x0C" + std::string(72, ' ') + "\r\nKLV formated\r\n\x12";
  WriteHostFile(m_.HostC("held.bin"), bytes);
  // "-H indefinite" keeps the job from printing until it is resumed, and "-o raw" has its bytes
  // passed on unfiltered, so they can be compared exactly.
  const int job = LpSubmit("-o raw -H indefinite -t " + ShellQuote(title), m_.HostC("held.bin"));
  ASSERT_GT(job, 0);

  const SpoolerStatus status = ReadSpoolerStatus(Spooler());
  EXPECT_EQ(status.count, 1);
  EXPECT_EQ(status.names[0].View(), title);
  EXPECT_TRUE(scheduler_->CapturedJobs().empty());

  ASSERT_EQ(Run("lp -i klvtest-" + std::to_string(job) + " -H resume").status, 0);
  // Leaving the queue and appearing in the output directory are separate events in other
  // processes, so each is waited for.
  EXPECT_TRUE(PrivateScheduler::WaitFor([] { return ReadSpoolerStatus(Spooler()).count == 0; }));
  ASSERT_TRUE(PrivateScheduler::WaitFor([] { return !scheduler_->CapturedJobs().empty(); }));
  const auto captured = scheduler_->CapturedJobs();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].first, job);
  EXPECT_EQ(captured[0].second, bytes);
}

TEST_F(CupsTest, ASubmittedFileIsQueuedUnderItsDosPathAndPrintedByteForByte) {
  // A disabled queue still accepts jobs but doesn't print them, so the job stays listed for the
  // checks below.
  ASSERT_EQ(Run("cupsdisable klvtest").status, 0);
  const std::string bytes = AllByteValues(40);
  WriteHostFile(m_.HostC("PROGS/KLV$4653.LST"), bytes);

  ASSERT_EQ(spooler_.Submit("C:\\PROGS\\KLV$4653.LST"), DosError::kNone);
  EXPECT_EQ(Queue(), std::vector<std::string>{"C:\\PROGS\\KLV$4653.LST"});
  EXPECT_FALSE(printer_.OutputReady());
  // The scheduler holds its own copy from the moment of submission.
  std::filesystem::remove(m_.HostC("PROGS/KLV$4653.LST"));

  ASSERT_EQ(Run("cupsenable klvtest").status, 0);
  EXPECT_TRUE(PrivateScheduler::WaitFor([this] { return Queue().empty(); }));
  ASSERT_TRUE(PrivateScheduler::WaitFor([] { return !scheduler_->CapturedJobs().empty(); }));
  const auto captured = scheduler_->CapturedJobs();
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].second, bytes);
}

TEST_F(CupsTest, JobsAreListedInQueueOrder) {
  ASSERT_EQ(Run("cupsdisable klvtest").status, 0);
  // Not in alphabetical order, so a list sorted by name would fail.
  const std::vector<std::string> names = {"C:\\B.LST", "C:\\A.LST", "C:\\PROGS\\C.LST"};
  for (const std::string& name : names) {
    // Turns the DOS path into one below the host's C directory: substr(3) drops "C:\", leaving
    // "B.LST". The path with a directory also needs a forward slash, so it is written out.
    const std::string host = name == "C:\\PROGS\\C.LST" ? "PROGS/C.LST" : name.substr(3);
    WriteHostFile(m_.HostC(host), name);
    ASSERT_EQ(spooler_.Submit(name), DosError::kNone) << name;
  }
  EXPECT_EQ(Queue(), names);
  const SpoolerStatus status = ReadSpoolerStatus(Spooler());
  EXPECT_EQ(status.count, 3);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(status.names[i].View(), names[i]);
}

TEST_F(CupsTest, ARefusedSubmissionLeavesNoJobBehind) {
  WriteHostFile(m_.HostC("PROGS/GOOD.LST"), "bytes");
  std::filesystem::create_directories(m_.HostC("PROGS/SUB"));
  // The row that rejects jobs comes last because the queue stays that way. GOOD.LST exists, so in
  // that row the refusal comes from the queue alone. A missing file and a missing directory must
  // give different codes.
  const struct {
    const char* setup;
    std::string dosPath;
    DosError expected;
  } cases[] = {
      {"", "C:\\PROGS\\MISSING.LST", DosError::kFileNotFound},
      {"", "C:\\NODIR\\GOOD.LST", DosError::kPathNotFound},
      {"", "C:\\PROGS\\SUB", DosError::kAccessDenied},
      {"", "C:\\PROGS\\" + std::string(71, 'X'), DosError::kInvalidAccess},  // 80 characters: 12
      {"cupsreject klvtest", "C:\\PROGS\\GOOD.LST", DosError::kAccessDenied},
  };
  for (const auto& c : cases) {
    if (*c.setup != '\0') {
      ASSERT_EQ(Run(c.setup).status, 0) << c.setup;
    }
    EXPECT_EQ(spooler_.Submit(c.dosPath), c.expected) << c.dosPath;
    // AllJobs includes finished and cancelled jobs, so it would also show a job that was created
    // and then withdrawn, which Queue() could miss.
    EXPECT_EQ(AllJobs(), "") << c.dosPath;
  }
  EXPECT_TRUE(Queue().empty());
  // The same look at the job list does see an accepted job.
  ASSERT_EQ(Run("cupsaccept klvtest").status, 0);
  ASSERT_EQ(spooler_.Submit("C:\\PROGS\\GOOD.LST"), DosError::kNone);
  // Proves that the empty answers above meant "no jobs" and not a listing that never shows
  // anything.
  EXPECT_NE(AllJobs(), "");
}

TEST_F(CupsTest, TheStatusPanelShowsTheScheduler) {
  ASSERT_EQ(Run("cupsdisable klvtest").status, 0);
  WriteHostFile(m_.HostC("KLV$4653.LST"), "x");
  ASSERT_EQ(spooler_.Submit("C:\\KLV$4653.LST"), DosError::kNone);

  // Both refreshes use this one AppState, so the second must replace what the first one found.
  AppState app;
  RefreshStatusPanel(TheApp(), app);
  // A disabled printer changes only the printer's line: the spooler still shows as installed, with
  // its one waiting job right-aligned in three columns.
  EXPECT_EQ(ScreenRowText(4, 13, 9), "Installed");
  EXPECT_EQ(ScreenRowText(5, 16, 3), "  1");
  EXPECT_EQ(ScreenRowText(6, 13, 17), "BUSY or OFFLINE  ");
  EXPECT_EQ(ScreenAttrAt(13, 6), 0x9C);

  ASSERT_EQ(Run("cupsenable klvtest").status, 0);
  // The count of 0 below holds only once the job has left the queue, so the refresh has to wait
  // for that.
  EXPECT_TRUE(PrivateScheduler::WaitFor([this] { return Queue().empty(); }));
  m_.clock.Advance(1000);
  RefreshStatusPanel(TheApp(), app);
  EXPECT_EQ(ScreenRowText(4, 13, 9), "Installed");
  EXPECT_EQ(ScreenRowText(5, 16, 3), "  0");
  // Both printer texts fill the same 17 columns with trailing blanks, so no rest of the longer or
  // earlier text can remain.
  EXPECT_EQ(ScreenRowText(6, 13, 17), "ONLINE or READY  ");
  EXPECT_EQ(ScreenAttrAt(13, 6), 0x13);
}

}  // namespace
}  // namespace klv
