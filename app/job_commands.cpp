#include "app/job_commands.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/dos_job_files.h"
#include "convert/conversion_job.h"
#include "convert/restore_sink.h"
#include "convert/text_sink.h"
#include "platform/drives/dos_names.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"
#include "print/listing_sink.h"
#include "print/pdf_listing.h"
#include "print/print_file_pdf.h"
#include "print/print_sink.h"
#include "print/spooler_client.h"
#include "ui/file_picker.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

// A long job shows its progress this often; a short one never waits for it.
constexpr int kProgressIntervalMs = 50;

// Messages are joined piece by piece (GCC 12 misreads "literal" + string as
// an overlapping copy in optimised builds).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

// "[ BASIC to QBASIC ]" at row 7, column 26, with the number of each line
// decoded written over the one before. The break key stops the job, which
// hands back an interrupted outcome: the window itself never ends the program.
class ProgressWindow final : public JobProgress {
 public:
  explicit ProgressWindow(UiContext& ui) : ui_(ui) {}
  void Begin() override;
  void Line(std::string_view number) override;
  void End() override;
  bool Stopped() override { return BreakRequested(); }

 private:
  UiContext& ui_;
};

// WriteAt's cells and cursor, without its check of the break key.
void DrawAt(UiContext& ui, int column, int row, std::string_view text) {
  GotoXY(ui.Screen(), column, row);
  for (const char c : WindowText(text)) WriteChar(ui.Screen(), c);
}

void ProgressWindow::Begin() {
  OpenFramedWindow(ui_, 7, 26, 3, 30, TextAttribute(10, 0), TextAttribute(13, 0));
  WriteFrameTitle(ui_, 2, TextAttribute(12, 0), "[ BASIC to QBASIC ]");
  DrawAt(ui_, 2, 1, "Converting Line = ");
}

void ProgressWindow::Line(std::string_view number) {
  DrawAt(ui_, 20, 1, number);
  ui_.PresentScreenEvery(kProgressIntervalMs);
}

void ProgressWindow::End() { CloseTopWindow(ui_); }

// A program gone since the picker listed it, or one that may not be read,
// has had nothing made beside it yet: a message, and the menu goes on with
// the run's settings. Other failures (no handle left, say) stay fatal.
bool ProgramCannotBeRead(const JobOutcome& outcome) {
  const bool opening = outcome.step == JobStep::kSourceOpen || outcome.step == JobStep::kTextOpen;
  return opening && (outcome.error == DosError::kFileNotFound || outcome.error == DosError::kPathNotFound ||
                     outcome.error == DosError::kAccessDenied);
}

// The message box for an outcome; any other I/O error ends the program with
// the run time's report.
void ShowJobOutcome(UiContext& ui, const JobOutcome& outcome) {
  switch (outcome.result) {
    case JobResult::kConverted:
      return;
    case JobResult::kInterrupted:  // only the break key stops a job here
      Terminate(kBreakExitCode);
    case JobResult::kRefused:
      return ShowMessage(ui, Joined({"Cannot WRITE File \"", outcome.path, "\""}));
    case JobResult::kPlainText:
      return ShowMessage(ui, Joined({" ", outcome.path, " is already converted"}));
    case JobResult::kProtected:
      return ShowMessage(ui, Joined({" ", outcome.path, " is \"PROTECTED\".!!!"}));
    case JobResult::kDamaged:
      return ShowMessage(ui, Joined({" ", outcome.path, " is damaged"}));
    case JobResult::kIoError:
      if (ProgramCannotBeRead(outcome)) return ShowMessage(ui, Joined({"Cannot READ File \"", outcome.path, "\""}));
      FatalError(outcome.error, Label(outcome.step), outcome.path);
  }
}

// Either command's job, under the progress window, and its outcome shown.
JobOutcome RunJob(UiContext& ui, const ConversionRequest& request, DosJobFiles& files, LineSink& sink) {
  ProgressWindow progress(ui);
  JobOutcome outcome = ConversionJob(request, files, files, sink, progress);
  ShowJobOutcome(ui, outcome);
  return outcome;
}

std::string_view BreakName(std::uint8_t b) {
  if (b == kCtrlZByte) return "^Z";
  return b == kCarriageReturnByte ? "CR" : "LF";
}

// Several lines noted: how many, then the first numbers that fit the box.
template <class Entry>
std::string ManyLinesMessage(const NotedLines<Entry>& lines, std::string_view what) {
  std::string text = Joined({" ", std::to_string(lines.count), " lines ", what, ":"});
  std::size_t listed = 0;
  for (const Entry& e : lines.first) {
    const std::string number = Joined({listed == 0 ? " " : ", ", std::to_string(e.line)});
    if (text.size() + number.size() + 3 > kMessageColumns) break;
    text += number;
    ++listed;
  }
  if (listed < lines.count) text += "...";
  return text;
}

// The text keeps the bytes a loader cuts a line at, so the user hears of them.
std::string BreaksMessage(const LoaderBreaks& breaks) {
  const LoaderBreak& first = breaks.first.front();
  if (breaks.count > 1) return ManyLinesMessage(breaks, "hold CR, LF or ^Z");
  return Joined({" Line ", std::to_string(first.line), " holds a ", BreakName(first.byte), ": a loader ends ",
                 first.byte == kCtrlZByte ? "the text" : "the line", " there"});
}

// Lines longer than GW-BASIC loads are written whole.
std::string LongLinesMessage(const LongLines& lines) {
  const LongLine& first = lines.first.front();
  if (lines.count > 1) return ManyLinesMessage(lines, "over 255 characters");
  return Joined({" Line ", std::to_string(first.line), " is ", std::to_string(first.length),
                 " characters: GW-BASIC loads 255"});
}

// What the text keeps that GW-BASIC would not load as it is, once the text is made.
void ShowNotedLines(UiContext& ui, const JobOutcome& outcome) {
  if (outcome.result != JobResult::kConverted) return;
  if (outcome.breaks.count > 0) ShowMessage(ui, BreaksMessage(outcome.breaks));
  if (outcome.longLines.count > 0) ShowMessage(ui, LongLinesMessage(outcome.longLines));
}

}  // namespace

std::optional<std::string> PickBasicProgram(const AppContext& cx) {
  return PickFile(cx.ui, cx.drives, "*.BAS", 6, 14, 30, 8);
}

namespace {

// Whether a file of the same name but another extension is beside backup,
// the one a conversion of that file would have made.
bool HasOwner(DosDrives& drives, const std::string& dir, const std::string& backup) {
  FindSearch search;
  FindEntry found;
  for (DosError e = drives.FindFirst(dir + SplitDosPath(backup).name + ".*", attr::kArchive, search, found);
       e == DosError::kNone; e = drives.FindNext(search, found)) {
    if (found.name != backup) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> PickProgramToConvert(const AppContext& cx) {
  DosDrives& drives = cx.drives;
  const auto more = [&drives](std::string_view dir, const std::vector<std::string>& matching) {
    std::vector<std::string> programs;
    DosJobFiles files(drives);
    FindSearch search;
    FindEntry found;
    const std::string dirText(dir);
    for (DosError e = drives.FindFirst(dirText + "*.KLV", attr::kArchive, search, found); e == DosError::kNone;
         e = drives.FindNext(search, found)) {
      const std::string program = SplitDosPath(found.name).name + ".BAS";
      if (std::find(matching.begin(), matching.end(), program) != matching.end()) continue;
      if (IsLeftAsBackup(files, files, dirText + program, dirText + found.name, false) &&
          !HasOwner(drives, dirText, found.name)) {
        programs.push_back(program);
      }
    }
    return programs;
  };
  return PickFile(cx.ui, drives, "*.BAS", 6, 14, 30, 8, more);
}

namespace {

// Key C on a program that a conversion killed between its renames left as
// NAME.KLV only: its text made again from there, the backup left as it is.
void ConvertAgainFromBackup(UiContext& ui, DosDrives& drives, const std::string& path, const std::string& backup) {
  DosJobFiles files(drives);
  const ConversionRequest request{backup, {}, false, {path, backup}};
  RestoreSink sink(files, path, backup);
  ProgressWindow progress(ui);
  const JobOutcome outcome = ConversionJob(request, files, files, sink, progress);
  if (outcome.result != JobResult::kConverted) return ShowJobOutcome(ui, outcome);
  const DosPathParts program = SplitDosPath(path);
  const DosPathParts kept = SplitDosPath(backup);
  ShowMessage(ui, Joined({" ", program.name, program.ext, " missing: made again from ", kept.name, kept.ext}));
  ShowNotedLines(ui, outcome);
}

}  // namespace

void ConvertProgram(const AppContext& cx, const std::string& path) {
  UiContext& ui = cx.ui;
  DosJobFiles files(cx.drives);
  const SidePaths sides = DosSidePaths(cx.drives, path);
  if (IsLeftAsBackup(files, files, path, sides.backup, false)) {
    return ConvertAgainFromBackup(ui, cx.drives, path, sides.backup);
  }
  // The text takes the program's name, which must then reach one file only.
  const ConversionRequest request{path, {}, false, {path, sides.text, sides.backup}};
  TextSink sink(files, path, sides);
  ShowNotedLines(ui, RunJob(ui, request, files, sink));
}

void PrintProgram(const AppContext& cx, const std::string& path, SettingsRecord& settings, const PageStamp& stamp,
                  const PendingListKeeper& keep) {
  const std::string dir = SplitDosPath(path).dir;
  DosJobFiles files(cx.drives);
  const std::string printPath =
      cx.drives.ExpandPath(dir + MakeTempFileName(cx.drives, cx.ui.Time(), dir, settings));
  ConversionRequest request{path, {}, false, {printPath}};
  request.decode.loaderLines = false;
  PrintSink sink(files, printPath, settings, stamp, keep, cx.spooler, cx.drives, MakePdfPages);
  const JobOutcome outcome = RunJob(cx.ui, request, files, sink);
  if (outcome.result == JobResult::kConverted && sink.SpoolerAnswer() != DosError::kNone) {
    ShowSpoolerRefusal(cx.ui, printPath, sink.SpoolerAnswer());
  }
}

namespace {

void ShowListingFailure(UiContext& ui, const ListingPdf& pdf, std::string_view program) {
  switch (pdf.DocumentError()) {
    case PdfError::kNone:
      return ShowJobOutcome(ui, pdf.Failure());
    case PdfError::kNothingPrinted:
      return ShowMessage(ui, Joined({" ", program, " has nothing to print"}));
    case PdfError::kFontMissing:
      return ShowMessage(ui, " No PDF: the font DejaVu Sans Mono is missing");
    case PdfError::kNoPrintableArea:
    case PdfError::kCairoFailed:
    case PdfError::kWriteFailed:
      return ShowMessage(ui, Joined({"Cannot WRITE File \"", pdf.Path(), "\""}));
  }
}

}  // namespace

void ListProgramAsPdf(const AppContext& cx, const std::string& path, const SettingsRecord& settings,
                      const PageStamp& stamp) {
  const DosPathParts parts = SplitDosPath(path);
  DosJobFiles files(cx.drives);
  // Made first: a name taken, or a directory that takes no file, is told before any work.
  ListingPdf pdf(files, cx.drives.ExpandPath(parts.dir + parts.name + ".PDF"));
  if (!pdf.Open()) return ShowJobOutcome(cx.ui, pdf.Failure());
  const std::string printPath =
      cx.drives.ExpandPath(parts.dir + MakeTempFileName(cx.drives, cx.ui.Time(), parts.dir, settings));
  const ConversionRequest request{path, {}, false, {printPath, pdf.Path()}};
  bool written = false;
  {
    ListingSink sink(files, printPath, settings, stamp);
    if (RunJob(cx.ui, request, files, sink).result != JobResult::kConverted) return;
    std::string printFile;
    CheckIo(ReadWholeFile(files, sink.Path(), printFile), "ListProgramAsPdf", sink.Path());
    written = pdf.Write(printFile, ListingPaper(cx.paper));
  }  // the print file goes with its sink, before any message waits
  if (!written) return ShowListingFailure(cx.ui, pdf, path);
  ShowMessage(cx.ui, Joined({" Listing saved as ", pdf.Path()}));
}

}  // namespace klv
