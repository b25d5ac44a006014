// The virtual printer's PDF of a real print file, read back with poppler's tools.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/job_commands.h"
#include "app/main_menu.h"
#include "convert/line_decoder.h"
#include "platform/text/cp437.h"
#include "platform/paper/system_paper.h"
#include "print/page_formatter.h"
#include "print/pdf_listing.h"
#include "print/pdf_pages.h"
#include "print/virtual_printer.h"
#include "tests/font_caches.h"
#include "tests/run_command.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;

const std::string kDate = "December 31, 1999 - Friday";
const std::string kTime = "11:59:58";

// Text as pdftotext's reading compares with it: no blanks of any kind.
std::string WithoutBlanks(const std::string& text) {
  // Line ends and form feeds go as well, so a program line that was wrapped over several printed
  // lines reads as one again. The cast is needed because isspace is undefined for negative char
  // values.
  std::string out;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// pdftotext works the blanks out from where the words lie and gives one for
// many: so does the text it is compared with.
std::string BlanksCollapsed(const std::string& text) {
  // Only the blank itself is collapsed. Line ends stay, so a search can still be tied to a whole
  // line, as with the page count from pdfinfo.
  std::string out;
  for (const char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

// A program line as the printer shows it: control bytes print nothing, the rest in CP437.
std::string PrintedForm(std::string_view line) {
  // The blank is dropped along with the control bytes, to match WithoutBlanks: "10 PRINT X"
  // becomes "10PRINTX". Going through uint8_t matters where char is signed, as bytes from 0x80 up
  // would otherwise be negative and fail the first comparison.
  std::string out;
  for (const char c : line) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte > 0x20 && byte != 0x7F && byte != 0xFF) out += Cp437GlyphUtf8(byte);
  }
  return out;
}

// Splits at LF and takes one CR off each line. An empty line in the middle is kept, a last line
// without LF still counts, and a closing LF adds no empty line: "A\r\n\r\nB\r\n" gives "A", "" and
// "B".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Draws the sheets on A4, writes the document to the host file and returns its path for the
// poppler tools. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::string Pdf(const PrintedSheets& sheets, const fs::path& to) {
  std::vector<std::uint8_t> bytes;
  PdfError error = PdfError::kNone;
  EXPECT_TRUE(WritePdf(sheets, kA4Paper, bytes, error));
  EXPECT_EQ(error, PdfError::kNone);
  test::WriteHostFile(to, std::string(bytes.begin(), bytes.end()));
  return to.string();
}

class PdfListingTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so the machine can be given their addresses. No paper
  // source is handed over here; the test that needs one installs the machine again.
  PdfListingTest() {
    InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
    app.settingsPath = "Z:\\KLV.LOG";
  }
  // The print file key P makes of a program, with the default settings.
  std::string PrintFileOf(const std::string& program) {
    test::WriteHostFile(machine.HostC("GAME.BAS"), program);
    test::RunUntilEnd([&] {
      PrintProgram(TheApp(), "C:\\GAME.BAS", app.settings, PageStamp{kDate, kTime}, [](const SettingsRecord&) {});
    });
    // One program must give one submission. The return below still guards against none, since
    // EXPECT lets the function go on.
    EXPECT_EQ(machine.spooler.submissions.size(), 1u);
    return machine.spooler.submissions.empty() ? std::string() : machine.spooler.submissions[0].bytes;
  }
  void Put(const std::string& relative, const std::string& bytes) { test::WriteHostFile(machine.HostC(relative), bytes); }
  std::map<std::string, std::string> Files() const { return machine.FilesOnC(); }
  // Key P on the main menu, Enter taking the picker's first program, with no spooler.
  ProgramEnd PressPWithoutSpooler() {
    // The spooler is marked as absent in the app state only. The fake spooler stays installed, so
    // a test can check that nothing was submitted to it.
    app.spooler.installed = false;
    app.longDateText = kDate;
    app.timeText = kTime;
    // Queued before the command starts, so that the key is waiting when the picker asks for one.
    machine.keys.Press(13);
    return test::RunUntilEnd([this] { PrintCommand(TheApp(), app); });
  }
  test::TestMachine machine;
  test::MessageRecorder recorder;
  AppState app;
  test::TempDir temp{"klv-pdf"};
};

// 10 PRINT X / 20 A=&H0100:B=1 / 65535 REM hi
const std::string kSmallProgram = std::string("\xFF\x01\x02\x0A\x00\x91 X\x00", 9) +
                                  std::string("\x01\x02\x14\x00" "A\xE7\x0C\x00\x01:B\xE7\x12\x00", 14) +
                                  std::string("\x01\x02\xFF\xFF\x8F hi\x00\x00\x00", 11);

// Follows the largest tokenised corpus program through the whole chain: key P's print file, the
// virtual printer's sheets, the PDF, and the text poppler reads back. Headers are checked page by
// page, program lines over the whole text.
TEST_F(PdfListingTest, EveryHeaderAndLineOfACorpusProgram) {
  std::string name;
  std::uintmax_t size = 0;
  // Directory order is unspecified, so the choice goes by size. The size is compared first, and a
  // file is read only if it is larger than the best so far; its first byte must be 0xFF, as in
  // kSmallProgram.
  for (const auto& e : fs::directory_iterator(test::CorpusDir())) {
    if (e.path().extension() == ".BAS" && e.file_size() > size && test::ReadHostFile(e.path()).substr(0, 1) == "\xFF") {
      name = e.path().string();
      size = e.file_size();
    }
  }
  const std::string program = test::ReadHostFile(name);
  const std::string printFile = PrintFileOf(program);
  int formatterPages = 0;
  // Each header holds "Page :" once, so the matches give the number of pages. The ++at steps past
  // the match just found; without it the search would find the same one for ever.
  for (std::size_t at = 0; (at = printFile.find("Page :", at)) != std::string::npos; ++at) ++formatterPages;
  ASSERT_GT(formatterPages, 1);

  const PrintedSheets sheets = PrintOnVirtualPrinter(printFile);
  // One sheet for each header: a form feed must not leave an empty sheet, nor a long page spill
  // onto a second one.
  EXPECT_EQ(static_cast<int>(sheets.sheets.size()), formatterPages);
  const std::string pdf = Pdf(sheets, temp.Path() / "GAME.PDF");

  const test::CommandResult info = test::RunCommand({"pdfinfo", pdf});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(BlanksCollapsed(info.out).find("\nPages: " + std::to_string(formatterPages) + "\n"), std::string::npos)
      << info.out;
  const test::CommandResult text = test::RunCommand({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;

  // Each page carries its own header; pdftotext ends every page with a form feed.
  std::vector<std::string> pages;
  // Cuts the text at the form feeds. Whatever follows the last one is left out, so a closing form
  // feed makes no extra page.
  for (std::size_t at = 0, end; (end = text.out.find('\f', at)) != std::string::npos; at = end + 1) {
    pages.push_back(text.out.substr(at, end - at));
  }
  ASSERT_EQ(static_cast<int>(pages.size()), formatterPages);
  for (int i = 0; i < formatterPages; ++i) {
    const std::string header = "KLV formated on " + kDate + " at " + kTime + " Page : " + std::to_string(i + 1) + "\n";
    EXPECT_NE(BlanksCollapsed(pages[static_cast<std::size_t>(i)]).find(header), std::string::npos) << "page " << i + 1;
  }
  // Every program line, in order; wrapped lines go on over lines of their own.
  const std::string read = WithoutBlanks(text.out);
  // Decoded straight from the program's bytes, so the expected lines owe nothing to the formatter
  // or the printer.
  const std::string decoded =
      DecodeProgram(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size())).text;
  const std::vector<std::string> lines = Lines(decoded);
  ASSERT_GT(lines.size(), 100u);
  std::size_t at = 0;
  // Each search starts behind the previous match, which proves the order and keeps a repeated line
  // from matching the same place twice. Page headers between lines are simply passed over. None
  // falls inside a line, because the formatter breaks pages only before a line.
  for (const std::string& line : lines) {
    const std::string expected = PrintedForm(line);
    const std::size_t found = read.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "line " << line;
    at = found + expected.size();
  }
}

// The escape codes switch bold and italic on and off, so the words take the faces in turn: plain,
// bold, both, and italic alone once bold is off again. The underline needs no face of its own.
TEST_F(PdfListingTest, FourFacesOfDejaVuSansMonoAndBoxDrawing) {
  // The literal is split after some escapes because a hex escape takes in every hex digit that
  // follows: "\x1BE" would be one escape, not ESC and the letter E.
  const PrintedSheets sheets =
      PrintOnVirtualPrinter("\xC9\xCD\xBB plain\r\n\x1B" "Ebold\x1B" "4 both\x1B" "F italic \x1B-1under\f\x1B@page two");
  ASSERT_EQ(sheets.sheets.size(), 2u);
  const std::string pdf = Pdf(sheets, temp.Path() / "FACES.PDF");
  const test::CommandResult fonts = test::RunCommand({"pdffonts", pdf});
  ASSERT_EQ(fonts.status, 0) << fonts.err;
  // The blank after each name ends it. Without it "DejaVuSansMono" would be found in the three
  // other names, and "DejaVuSansMono-Bold" in the bold oblique one.
  for (const char* face : {"DejaVuSansMono ", "DejaVuSansMono-Bold ", "DejaVuSansMono-Oblique ",
                           "DejaVuSansMono-BoldOblique "}) {
    EXPECT_NE(fonts.out.find(face), std::string::npos) << face << " in\n" << fonts.out;
  }
  const test::CommandResult text = test::RunCommand({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  // The three CP437 bytes at the start of the print data must come back as the Unicode box
  // characters, which shows that the PDF carries text and not just shapes.
  EXPECT_NE(text.out.find("\u2554\u2550\u2557 plain"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("bold both italic under"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\fpage two"), std::string::npos) << text.out;
}

// Without a spooler, P picks the program as ever and puts its pages into
// GAME.PDF beside it, on the paper the system names (A4 when it names none);
// the print file it was drawn from is gone.
TEST_F(PdfListingTest, PCommandWithoutSpoolerListsTheProgramAsPdfBesideIt) {
  // The same machine as the fixture's with the paper source added, so that each case can choose
  // the system's sheet.
  InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                         &machine.printer, &machine.environment, nullptr, &machine.paper});
  struct Case {
    const char* label;
    std::optional<PaperSheet> sheet;
    std::string pageSize;
  };
  const std::vector<Case> cases = {
      {"no paper set", std::nullopt, "595.276 x 841.89 pts (A4)"},
      {"letter", PaperSheet{"letter", 612, 792}, "612 x 792 pts (letter)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both cases run on one fixture, so the drive and the recorded messages are emptied first. A
    // GAME.PDF left by the first case would otherwise count as a name already taken in the second.
    fs::remove_all(machine.DriveC());
    recorder.messages.clear();
    machine.paper.sheet = c.sheet;
    Put("GAME.BAS", kSmallProgram);
    const ProgramEnd end = PressPWithoutSpooler();
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(machine.keys.Remaining(), 0u);  // the picker took the Enter
    EXPECT_TRUE(machine.spooler.submissions.empty());
    EXPECT_EQ(recorder.messages, std::vector<std::string>{" Listing saved as C:\\GAME.PDF"});
    const std::map<std::string, std::string> files = Files();
    // The program and its PDF, and nothing else: a leftover print file would make a third.
    ASSERT_EQ(files.size(), 2u) << files.begin()->first;
    EXPECT_EQ(files.at("GAME.BAS"), kSmallProgram);
    ASSERT_TRUE(files.contains("GAME.PDF"));
    EXPECT_EQ(files.at("GAME.PDF").substr(0, 5), "%PDF-");
    // A listing saved as PDF leaves no print job pending in the settings, and no DOS handle open.
    EXPECT_EQ(app.settings.pendingCount, 0);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);

    const std::string pdf = machine.HostC("GAME.PDF").string();
    const test::CommandResult info = test::RunCommand({"pdfinfo", pdf});
    ASSERT_EQ(info.status, 0) << info.err;
    // Searched without collapsing blanks, so the label must have just the spacing pdfinfo gives
    // it.
    EXPECT_NE(info.out.find("Page size:       " + c.pageSize), std::string::npos) << info.out;
    const test::CommandResult text = test::RunCommand({"pdftotext", "-layout", pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("KLV formated on " + kDate + " at " + kTime), std::string::npos) << text.out;
    // These lines are short enough not to wrap, so they can be looked for with their blanks in
    // place.
    for (const char* line : {"10 PRINT X", "20 A=&H0100:B=1", "65535 REM hi"}) {
      EXPECT_NE(text.out.find(line), std::string::npos) << line << " in\n" << text.out;
    }
  }
}

// A PDF name already taken, or a directory that takes no new file, is told
// before anything is laid out; every file stays as it was.
TEST_F(PdfListingTest, PCommandWithoutSpoolerNeverReplacesAFile) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> files;
    std::optional<test::Fault> fault;
  };
  // The lower-case name counts as taken as well, as DOS names ignore case while the host's files
  // may not. In the last case the program is there but the first kCreateUnnamed call is refused,
  // and the message is the same.
  const std::vector<Case> cases = {
      {"GAME.PDF taken", {{"GAME.BAS", kSmallProgram}, {"GAME.PDF", "my own notes"}}, std::nullopt},
      {"game.pdf taken", {{"GAME.BAS", kSmallProgram}, {"game.pdf", "my own notes"}}, std::nullopt},
      {"directory takes no file", {{"GAME.BAS", kSmallProgram}},
       test::Fault{DosOp::kCreateUnnamed, 1, DosError::kAccessDenied}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(machine.DriveC());
    recorder.messages.clear();
    for (const auto& [name, bytes] : c.files) Put(name, bytes);
    // Set after the files are in place, just before the command, so that the failure falls on a
    // call the command makes.
    if (c.fault) machine.faults.Inject(c.fault->op, c.fault->nth, c.fault->code);
    const ProgramEnd end = PressPWithoutSpooler();
    EXPECT_EQ(end.exitCode, -1) << end.report;
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"Cannot WRITE File \"C:\\GAME.PDF\""});
    // Compares names and contents together, so a changed file, a lost one and a leftover temporary
    // one would each fail.
    EXPECT_EQ(Files(), c.files);
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

// The paper a listing is drawn on: the system's sheet, A4 when none is set.
TEST(ListingPaperTest, TheSystemsSheetElseA4) {
  struct Case {
    const char* label;
    std::optional<PaperSheet> sheet;
    double width;
    double height;
  };
  // Sizes are in points, 72 to the inch: letter is 8.5 by 11 inches, so 612 by 792. A sheet of 0
  // by 0 is treated like no sheet at all and gives A4.
  const std::vector<Case> cases = {
      {"none set", std::nullopt, 595.276, 841.89},
      {"letter", PaperSheet{"letter", 612, 792}, 612, 792},
      {"a5", PaperSheet{"a5", 419.528, 595.276}, 419.528, 595.276},
      {"a sheet of no size", PaperSheet{"odd", 0, 0}, 595.276, 841.89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeSystemPaper system;
    system.sheet = c.sheet;
    const PaperSize paper = ListingPaper(system);
    // The system is asked just once for each listing.
    EXPECT_EQ(system.reads, 1);
    EXPECT_DOUBLE_EQ(paper.width, c.width);
    EXPECT_DOUBLE_EQ(paper.height, c.height);
    // Only the size follows the system's sheet; the margins stay those of A4.
    EXPECT_DOUBLE_EQ(paper.marginLeft, kA4Paper.marginLeft);
    EXPECT_DOUBLE_EQ(paper.marginTop, kA4Paper.marginTop);
  }
}

// libpaper as the machine reads it: PAPERSIZE first, then the papersize file
// (PAPERCONF names another than /etc/papersize); nothing set is no sheet.
TEST(LibpaperTest, PapersizeThenThePapersizeFileElseNone) {
  const test::TempDir dir{"klv-paper"};
  const fs::path letterFile = dir.Path() / "papersize";
  test::WriteHostFile(letterFile, "letter\n");
  // PAPERCONF points at this absent file in the cases without one, so the host's own papersize
  // file cannot decide the result.
  const fs::path missing = dir.Path() / "none";
  struct Case {
    const char* label;
    const char* papersize;  // null: unset
    std::string paperconf;
    std::optional<std::string> name;
    double width;
  };
  const std::vector<Case> cases = {
      {"nothing set", nullptr, missing.string(), std::nullopt, 0},
      {"the file", nullptr, letterFile.string(), "letter", 612},
      {"PAPERSIZE over the file", "a4", letterFile.string(), "a4", 595},
      {"PAPERSIZE alone", "letter", missing.string(), "letter", 612},
      {"a paper libpaper does not know", "no-such-paper", missing.string(), std::nullopt, 0},
  };
  // Made once, before the variables are set, so Configured must look at the environment on each
  // call and not just when the reader is created.
  const std::unique_ptr<SystemPaper> system = MakeLibpaperSystemPaper();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Unset is a case of its own, so a value left by the row before has to be removed.
    if (c.papersize != nullptr) setenv("PAPERSIZE", c.papersize, 1);
    else unsetenv("PAPERSIZE");
    setenv("PAPERCONF", c.paperconf.c_str(), 1);
    const std::optional<PaperSheet> sheet = system->Configured();
    ASSERT_EQ(sheet.has_value(), c.name.has_value());
    if (!sheet) continue;
    EXPECT_EQ(sheet->name, *c.name);
    // Whole points are compared, since the sizes may have fractions: an A4 width of 595.276 counts
    // as 595.
    EXPECT_EQ(static_cast<int>(sheet->widthPoints), static_cast<int>(c.width));
  }
  // The variables belong to the whole process, so they are removed to keep them from later tests.
  unsetenv("PAPERSIZE");
  unsetenv("PAPERCONF");
}

TEST(PdfPagesTest, NothingPrintedMakesNoDocument) {
  std::vector<std::uint8_t> bytes{1, 2, 3};
  PdfError error = PdfError::kNone;
  // Two control bytes, form feeds, a blank and a line end: sheets are fed, but no character leaves
  // a mark.
  EXPECT_FALSE(WritePdf(PrintOnVirtualPrinter("\x0F\f \r\n\f\x12"), kA4Paper, bytes, error));
  EXPECT_EQ(error, PdfError::kNothingPrinted);
  // Two margins of 20 on a sheet of 30 leave 30 - 40 = -10 points, so there is no room even for
  // one character.
  PaperSize tiny{30, 30, 20, 20, 20, 20};
  EXPECT_FALSE(WritePdf(PrintOnVirtualPrinter("A"), tiny, bytes, error));
  EXPECT_EQ(error, PdfError::kNoPrintableArea);
  // A destination that stops taking bytes.
  EXPECT_FALSE(WritePdf(PrintOnVirtualPrinter("A"), kA4Paper, [](std::span<const std::uint8_t>) { return false; },
                        error));
  EXPECT_EQ(error, PdfError::kWriteFailed);
}

// Without the font, fontconfig would draw the pages in another: no document instead.
TEST(PdfPagesDeathTest, NoDocumentWithoutTheFont) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, fontconfig not yet started
  const test::TempDir dir{"klv-fonts"};
  const fs::path config = dir.Path() / "fonts.conf";
  // Names a cache directory but no font directory, so fontconfig finds no fonts at all, whatever
  // the host has installed.
  test::WriteHostFile(config, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (dir.Path() / "cache").string() +
                                  "</cachedir></fontconfig>\n");
  // The block runs in the child process, so FONTCONFIG_FILE is not changed for the other tests.
  // The child reports through its exit status, which is 0 only if no document was made, the error
  // is kFontMissing and no bytes were left in the buffer.
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        std::vector<std::uint8_t> bytes;
        PdfError error = PdfError::kNone;
        const bool made = WritePdf(PrintOnVirtualPrinter("A"), kA4Paper, bytes, error);
        std::exit(!made && error == PdfError::kFontMissing && bytes.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace klv
