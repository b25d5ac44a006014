/*
 * Takes the print command from file choice to outcome message, resetting the job's state before
 * the conversion fills the sink.
 */
#include "print/print_job.h"

#include <string>

#include "app/app_state.h"
#include "app/job_screen.h"
#include "app/main_menu.h"
#include "convert/conversion_job.h"
#include "platform/dos_names.h"
#include "platform/machine.h"
#include "print/page_formatter.h"
#include "print/print_sink.h"
#include "print/print_state.h"
#include "print/spooler_client.h"

namespace klv {

void PrintCommand() {
  if (!PrintGlobals().SpoolerInstalled) return;
  if (!PickBasicProgram()) return;
  BeginPrintJob();
  PrintProgram(AppGlobals().ChosenPath.Str());
}

void PrintProgram(const std::string& path) {
  const std::string dir = SplitDosPath(path).dir;
  // Declared before the sink, which may still erase the print file through it when destroyed.
  DosJobFiles files(Drives());
  // The temporary name is made for, and placed in, the program's own directory.
  PrintSink sink(files, Drives().ExpandPath(dir + MakeTempFileName(dir).Str()));
  ProgressWindow progress;
  ShowJobOutcome(ConversionJob(ConversionRequest{path, {}, false}, files, sink, progress));
}

}  // namespace klv
