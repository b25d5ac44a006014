#include "convert/conversion_job.h"

#include <initializer_list>
#include <string>

#include "convert/convert_state.h"
#include "convert/line_decoder.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "print/print_job.h"
#include "ui/screen_helpers.h"
#include "ui/windows.h"

namespace klv {

namespace {

// A long job shows its progress this often; a short one never waits for it.
constexpr int kProgressIntervalMs = 50;

// Collected writes reach the file in blocks of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

bool Printing() { return ConvertGlobals().JobMode == JobKind::kPrint; }

// Messages are joined piece by piece (GCC 12 misreads "literal" + string as
// an overlapping copy in optimised builds).
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text.append(part);
  return text;
}

std::string Quoted(std::string_view path) { return Joined({"\"", path, "\""}); }

void Flush() {
  OutputText& out = ConvertGlobals().OutputFile;
  if (out.pending.empty()) return;
  std::size_t put = 0;
  const DosError e = Drives().Write(out.handle, out.pending.data(), out.pending.size(), put);
  if (e != DosError::kNone) AbandonJob(e, "output write");
  if (put < out.pending.size()) AbandonJob(DosError::kShortWrite, "output write");
  out.pending.clear();
}

bool Exists(std::string_view path) {
  std::uint8_t attributes = 0;
  return Drives().GetAttributes(path, attributes) == DosError::kNone;
}

// A file at the output or backup name is never overwritten: the path of the
// first one in the way, or empty.
std::string FileInTheWay(std::string_view backupPath) {
  const ConvertState& job = ConvertGlobals();
  if (Exists(job.OutputPath.View())) return job.OutputPath.Str();
  if (!Printing() && Exists(backupPath)) return std::string(backupPath);
  return {};
}

std::string BackupPath() {
  const ConvertState& job = ConvertGlobals();
  return Drives().ExpandPath(job.SourceDir.Str() + job.SourceName.Str() + ".KLV");
}

void RefuseOutput(std::string_view path) {
  ConvertGlobals().OutputReady = false;
  CloseSourceFile();
  ShowMessage(Joined({"Cannot WRITE File ", Quoted(path)}));
}

// The output's name: the text beside the program, or a print file.
CountedString<255> OutputName() {
  const ConvertState& job = ConvertGlobals();
  if (Printing()) return PrintOutputName(job.SourceDir.View());
  return CountedString<255>(job.SourceName.Str() + ".txt");
}

// Each decoded line goes to the text, or is laid out for printing.
void OutputLine() {
  if (Printing()) {
    PrintDecodedLine();
  } else {
    WriteOutputText(ConvertGlobals().LineText);
  }
}

// The end of a conversion: the source is renamed only once its text is
// complete and closed, and a failed rename puts everything back as it was
// before the job (the program under its own name, no text beside it).
void FinishConversion() {
  const ConvertState& job = ConvertGlobals();
  CloseSourceFile();
  CloseOutputFile();
  const std::string source = job.SourcePath.Str();
  const std::string backup = BackupPath();
  const DosError toBackup = Drives().Rename(source, backup);
  if (toBackup != DosError::kNone) {
    Drives().Erase(job.OutputPath.View());
    FatalError(toBackup, "rename to backup");
  }
  const DosError toSource = Drives().Rename(job.OutputPath.View(), source);
  if (toSource != DosError::kNone) {
    // Only once the program has its name back is its text given up.
    if (Drives().Rename(backup, source) == DosError::kNone) Drives().Erase(job.OutputPath.View());
    FatalError(toSource, "rename text");
  }
}

void FinishJob() {
  if (Printing()) {
    FinishPrintJob();
  } else {
    FinishConversion();
  }
}

// A source that could not be read ends the program like every unchecked
// read, its partial output erased.
void CheckSourceRead(const FileByteSource& source) {
  if (source.ReadError() != DosError::kNone) AbandonJob(source.ReadError(), "source read");
}

// A program that ends inside a line record: nothing is written, the source
// stays as it was.
void ReportDamaged() {
  CloseSourceFile();
  DiscardOutput();
  ShowMessage(Joined({" ", ConvertGlobals().SourcePath.View(), " is damaged"}));
}

void OpenProgressWindow() {
  OpenFramedWindow(7, 26, 3, 30, TextAttribute(10, 0), TextAttribute(13, 0), 3, 8, 2, 2);
  WriteFrameTitle(2, TextAttribute(12, 0), "[ BASIC to QBASIC ]");
  WriteAt(2, 1, "Converting Line = ");
}

// Reads and outputs one line record; false once the program has ended, with
// damaged telling why.
bool ConvertRecord(FileByteSource& source, bool& damaged) {
  ConvertState& job = ConvertGlobals();
  job.LineText.clear();
  switch (ReadLineLink(source)) {
    case LinkResult::kLine:
      break;
    case LinkResult::kEndOfProgram:
    case LinkResult::kEndOfSource:
      return false;
    case LinkResult::kDamaged:
      damaged = true;
      return false;
  }
  if (!ReadWordNumber(source, job.NumberText)) {
    damaged = true;
    return false;
  }
  job.LineText = job.NumberText;
  job.LineText += ' ';
  job.ShownLineNumber.Assign(job.NumberText);
  if (!DecodeLine(source, job.LineText)) {
    damaged = true;
    return false;
  }
  WriteAt(20, 1, job.ShownLineNumber.View());
  PresentScreenEvery(kProgressIntervalMs);
  OutputLine();
  return true;
}

void ShowPlainText() {
  CloseSourceFile();
  DiscardOutput();
  ShowMessage(Joined({" ", ConvertGlobals().SourcePath.View(), " is already converted"}));
}

void ShowProtected() {
  DiscardOutput();
  CloseSourceFile();
  ShowMessage(Joined({" ", ConvertGlobals().SourcePath.View(), " is \"PROTECTED\".!!!"}));
}

}  // namespace

void AbandonJob(DosError error, std::string_view location) {
  ConvertState& job = ConvertGlobals();
  if (job.OutputFile.open) {
    Drives().Close(job.OutputFile.handle);
    Drives().Erase(job.OutputPath.View());
  }
  job.OutputFile = OutputText{};
  CloseSourceFile();
  FatalError(error, location);
}

void WriteOutputText(std::string_view text) {
  ConvertGlobals().OutputFile.pending.append(text);
  FlushIfFull();
}

std::string& OutputSink() { return ConvertGlobals().OutputFile.pending; }

void FlushIfFull() {
  if (ConvertGlobals().OutputFile.pending.size() >= kFlushSize) Flush();
}

void CloseSourceFile() {
  // Only read from: a failing close loses nothing.
  ConvertGlobals().SourceFile.Close();
}

void CloseOutputFile() {
  OutputText& out = ConvertGlobals().OutputFile;
  if (!out.open) return;
  Flush();
  const DosError e = Drives().Close(out.handle);
  if (e != DosError::kNone) AbandonJob(e, "output close");
  out = OutputText{};
}

void DiscardOutput() {
  OutputText& out = ConvertGlobals().OutputFile;
  if (out.open) Drives().Close(out.handle);
  out = OutputText{};
  CheckIo(Drives().Erase(ConvertGlobals().OutputPath.View()), "output erase");
}

void ConvertTokenized() {
  ConvertState& job = ConvertGlobals();
  OpenProgressWindow();
  bool damaged = false;
  while (ConvertRecord(job.SourceFile, damaged)) {
  }
  CheckSourceRead(job.SourceFile);
  if (!damaged) FinishJob();
  CloseTopWindow();
  if (damaged) ReportDamaged();
}

void ConversionJob(std::string_view path) {
  ConvertState& job = ConvertGlobals();
  job.SourcePath.Assign(path);
  job.OutputReady = true;
  const DosPathParts parts = SplitDosPath(job.SourcePath.View());
  job.SourceDir.Assign(parts.dir);
  job.SourceName.Assign(parts.name);
  job.OutputPath.Assign(Drives().ExpandPath(job.SourceDir.Str() + OutputName().Str()));

  CheckIo(job.SourceFile.Open(job.SourcePath.View()), "source open");
  const std::string inTheWay = FileInTheWay(BackupPath());
  if (!inTheWay.empty()) return RefuseOutput(inTheWay);
  if (Drives().CreateNew(job.OutputPath.View(), job.OutputFile.handle) != DosError::kNone) {
    return RefuseOutput(job.OutputPath.View());
  }
  job.OutputFile.open = true;

  std::uint8_t first = 0;
  // An empty file holds no program: it is text like any other.
  const SourceKind kind = job.SourceFile.Read(first) ? ClassifySource(first) : SourceKind::kPlainText;
  CheckSourceRead(job.SourceFile);
  switch (kind) {
    case SourceKind::kProtected:
      ShowProtected();
      break;
    case SourceKind::kTokenized:
      if (Printing()) {
        PrintTokenized();
      } else {
        ConvertTokenized();
      }
      break;
    case SourceKind::kPlainText:
      if (Printing()) {
        CloseSourceFile();
        PrintPlainText();
      } else {
        ShowPlainText();
      }
      break;
  }
}

}  // namespace klv
