/*
 * Lays a program out into a print file on a private drive C:, then has it submitted to the spooler
 * or draws it as a PDF. Both ways run a ConversionJob with a sink of their own and turn a failed
 * outcome into the words of the returned reason. The workspace has to be Ready first, since
 * without its directory no drive is mounted. Its destructor removes whatever print files are still
 * there.
 */
#include "cli/print_programs.h"

#include <cstdlib>
#include <optional>

#include "app/dos_job_files.h"
#include "app/status_panel.h"
#include "cli/host_job_files.h"
#include "cli/message_names.h"
#include "cli/stop_signals.h"
#include "convert/conversion_job.h"
#include "platform/runtime/system_clock.h"
#include "print/listing_sink.h"
#include "print/pdf_listing.h"
#include "print/print_file_pdf.h"
#include "print/print_sink.h"
#include "print/spooler_client.h"

namespace klv {

namespace fs = std::filesystem;

namespace {

constexpr char kWorkDrive = 'C';

// The page headers' date and time: when the program's job starts, as key P
// takes them when it is pressed.
PageStamp StampNow() {
  SystemClock clock;
  return PageStamp{MakeDateTexts(clock.Date()).longDate, MakeTimeTexts(clock.Time()).time};
}

std::string DosCode(DosError e) { return "DOS error " + std::to_string(Code(e)); }

// The words for a job that did not lay the program out.
std::string JobFailure(const JobOutcome& outcome) {
  switch (outcome.result) {
    case JobResult::kConverted:
    case JobResult::kPlainText:
      return {};
    case JobResult::kProtected:
      return "protected (saved with ,P): not printed";
    case JobResult::kDamaged:
      if (outcome.damage == Damage::kTooLong) {
        return "damaged: the line that starts at byte " + std::to_string(outcome.damagedAt) + " runs past 64 KiB";
      }
      return "damaged: it ends inside the line that starts at byte " + std::to_string(outcome.damagedAt);
    case JobResult::kInterrupted:
      return "interrupted";
    case JobResult::kRefused:
      return "cannot make the print file: " + DosCode(outcome.error);
    // An I/O error leaves the switch, because its step decides below whether reading or writing is
    // blamed.
    case JobResult::kIoError:
      break;
  }
  // Opening or reading the text counts as reading too. The reason given in words is preferred, and
  // the DOS code stands in when there is none.
  if (IsSourceStep(outcome.step) || outcome.step == JobStep::kTextOpen || outcome.step == JobStep::kTextRead) {
    return "cannot read it: " + (outcome.reason.empty() ? DosCode(outcome.error) : outcome.reason);
  }
  return "cannot write the print file: " + DosCode(outcome.error);
}

std::string PdfFailure(const ListingPdf& pdf) {
  // A fault in the document itself is told first; with kNone the trouble lies with the PDF file,
  // and pdf.Failure() has it.
  switch (pdf.DocumentError()) {
    case PdfError::kNone:
      break;
    case PdfError::kNothingPrinted:
      return "nothing to print: the listing would have no page";
    case PdfError::kFontMissing:
      return "no PDF: the font DejaVu Sans Mono is missing (Debian fonts-dejavu-core)";
    case PdfError::kNoPrintableArea:
      return "no PDF: the paper's margins leave nothing to print on";
    case PdfError::kCairoFailed:
    case PdfError::kWriteFailed:
      return "no PDF: cairo could not make the document";
  }
  const JobOutcome& failure = pdf.Failure();
  if (failure.result == JobResult::kRefused && failure.error == DosError::kFileExists) {
    return QuotedInMessage(pdf.Path()) + " already exists; it is left as it is";
  }
  return "cannot write " + QuotedInMessage(pdf.Path()) + ": " +
         (failure.reason.empty() ? DosCode(failure.error) : failure.reason);
}

}  // namespace

PrintWorkspace::PrintWorkspace() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  std::string pattern = ((ec ? fs::path("/tmp") : temp) / "klv-print-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so pattern must be a writable string and holds
  // the real path afterwards. Where the system names no temporary directory, /tmp is used.
  if (mkdtemp(pattern.data()) == nullptr) {
    problem_ = "cannot make a directory for the print files in " + (ec ? std::string("/tmp") : temp.string());
    return;
  }
  dir_ = pattern;
  drives_.Mount(kWorkDrive, dir_);
}

PrintWorkspace::~PrintWorkspace() {
  // An empty dir_ means the constructor made nothing, so there is nothing to remove.
  if (dir_.empty()) return;
  // A destructor has no caller to tell, so a failed removal is passed over.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::string PrintWorkspace::NewPrintFilePath(const SettingsRecord& settings) {
  const std::string dir = std::string(1, kWorkDrive) + ":\\";
  return drives_.ExpandPath(dir + MakeTempFileName(drives_, SystemClock().Time(), dir, settings));
}

ProgramPrinted PrintThroughSpooler(PrintWorkspace& workspace, PrintSpooler& spooler, const std::string& program,
                                   const SettingsRecord& settings) {
  HostJobFiles source;
  DosJobFiles output(workspace.Drives());
  // A record of its own: the pending list is the menu's, and this print file
  // goes as soon as the spooler has its copy.
  SettingsRecord record = settings;
  record.pendingFiles = SettingsRecord::FreePendingSlots();
  record.pendingCount = 0;
  const std::string printPath = workspace.NewPrintFilePath(record);
  JobOutcome outcome;
  DosError answer = DosError::kNone;
  {
    // The block ends the sink's life before the print file is erased below; the spooler's answer
    // has to be taken out while the sink still exists.
    PrintSink sink(output, printPath, record, StampNow(), PendingListKeeper(), spooler, workspace.Drives(), MakePdfPages);
    StopOnSignal quiet;
    outcome = ConversionJob(ConversionRequest{program, {}, false, {printPath}}, source, output, sink, quiet);
    answer = sink.SpoolerAnswer();
  }
  workspace.Drives().Erase(printPath);
  // The job's own failure goes first: the spooler's answer is looked at only after a complete
  // layout.
  if (outcome.result != JobResult::kConverted) return {false, JobFailure(outcome)};
  if (answer != DosError::kNone) {
    return {false, "the print system refused it: " + std::string(SpoolerErrorText(Code(answer)))};
  }
  return {true, {}};
}

ProgramPrinted ListAsPdf(PrintWorkspace& workspace, const std::string& program, const std::string& pdfPath,
                         const SettingsRecord& settings, const PaperSize& paper) {
  HostJobFiles hostFiles;
  DosJobFiles output(workspace.Drives());
  ListingPdf pdf(hostFiles, pdfPath);
  // Opened before the layout, so that a PDF that cannot be opened is reported without running the
  // job. The same host files serve the program and the PDF.
  if (!pdf.Open()) return {false, PdfFailure(pdf)};
  const std::string printPath = workspace.NewPrintFilePath(settings);
  ListingSink sink(output, printPath, settings, StampNow());
  StopOnSignal quiet;
  const JobOutcome outcome =
      ConversionJob(ConversionRequest{program, {}, false, {printPath}}, hostFiles, output, sink, quiet);
  if (outcome.result != JobResult::kConverted) return {false, JobFailure(outcome)};
  std::string printFile;
  // The PDF is drawn from the finished print file, read back whole. That file is not erased here
  // but goes with the workspace.
  if (const DosError e = ReadWholeFile(output, sink.Path(), printFile); e != DosError::kNone) {
    return {false, "cannot read the print file back: " + DosCode(e)};
  }
  if (!pdf.Write(printFile, paper)) return {false, PdfFailure(pdf)};
  return {true, {}};
}

// The path is built from the last component of program: /progs/game.bas with dir out gives
// out/game.pdf, and GAME.BAS gives out/GAME.PDF. An empty dir gives the bare name, relative to the
// current directory.
std::string PdfPathFor(const std::string& program, const std::string& dir) {
  const std::size_t slash = program.rfind('/');
  const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in first place starts a name, not an extension: .bas becomes .bas.pdf.
  const bool hasExtension = dot != std::string::npos && dot > 0;
  // Without an extension the name's own letters decide the case: GAME gives GAME.PDF and game
  // gives game.pdf.
  const std::string_view extension = hasExtension ? std::string_view(name).substr(dot + 1) : std::string_view(name);
  bool lower = false;
  bool upper = false;
  for (const char c : extension) {
    lower = lower || (c >= 'a' && c <= 'z');
    upper = upper || (c >= 'A' && c <= 'Z');
  }
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  // Lower case needs a lower-case letter and no capital, so game.Bas, or a name that ends in a
  // dot, gets .PDF.
  return path + (hasExtension ? name.substr(0, dot) : name) + (lower && !upper ? ".pdf" : ".PDF");
}

}  // namespace klv
