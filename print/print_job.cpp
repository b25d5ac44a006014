#include "print/print_job.h"

#include <string>

#include "app/app_state.h"
#include "app/main_menu.h"
#include "convert/conversion_job.h"
#include "convert/convert_state.h"
#include "convert/source_reader.h"
#include "platform/run_time.h"
#include "print/page_formatter.h"
#include "print/print_state.h"
#include "print/spooler_client.h"

namespace klv {

namespace {

void WriteSetCodes() { WriteOutputText(AppGlobals().Settings.SetPrinterCodes.View()); }
void WriteResetCodes() { WriteOutputText(AppGlobals().Settings.ResetPrinterCodes.View()); }

void FormatLine(std::string_view line) {
  FormatPrintLine(line, OutputSink());
  FlushIfFull();
}

void SubmitOutput() { SubmitPrintFile(ConvertGlobals().OutputPath.View()); }

}  // namespace

void PrintCommand() {
  if (!PrintGlobals().SpoolerInstalled) return;
  if (!PickBasicProgram()) return;
  ConvertGlobals().JobMode = JobKind::kPrint;
  BeginPrintJob();
  ConversionJob(AppGlobals().ChosenPath.View());
}

CountedString<255> PrintOutputName(std::string_view sourceDir) { return MakeTempFileName(sourceDir); }

void PrintTokenized() {
  WriteSetCodes();
  ConvertTokenized();
}

void PrintDecodedLine() { FormatLine(ConvertGlobals().LineText); }

void FinishPrintJob() {
  WriteResetCodes();
  CloseSourceFile();
  CloseOutputFile();
  SubmitOutput();
}

void PrintPlainText() {
  ConvertState& job = ConvertGlobals();
  // The source again, now as text lines: as the job's source file, so that
  // a job ended by a failure closes it too.
  FileByteSource& text = job.SourceFile;
  if (const DosError e = text.Open(job.SourcePath.View()); e != DosError::kNone) AbandonJob(e, "text open");
  WriteSetCodes();
  std::string line;
  while (ReadTextLine(text, line)) {
    // The line keeps its line end however long it is.
    line += "\r\n";
    FormatLine(line);
  }
  if (text.ReadError() != DosError::kNone) {
    text.Close();
    AbandonJob(text.ReadError(), "text read");
  }
  WriteResetCodes();
  text.Close();
  CloseOutputFile();
  SubmitOutput();
}

}  // namespace klv
