// The klv program: the real machine (terminal, CUPS, host directories as
// drives) wired together, then the start-up sequence. Every end of the
// program arrives here as ProgramEnd, so the terminal is restored before
// anything is written to it.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/program_drives.h"
#include "app/startup.h"
#include "platform/paper/system_paper.h"
#include "platform/spooler/cups_spooler.h"
#include "platform/drives/dos_drives.h"
#include "platform/runtime/machine.h"
#include "platform/screen/ui_context.h"
#include "platform/runtime/run_time.h"
#include "platform/screen/terminal_session.h"
#include "print/pdf_listing.h"

namespace {

void WriteLine(std::FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fflush(to);
}

// Key P draws PDF pages when no print system answers: the fonts they took go
// however the program ends.
struct FontCachesReleasedAtEnd {
  ~FontCachesReleasedAtEnd() { klv::ReleasePdfFontCaches(); }
};

constexpr const char* kKlvHelp =
    "Usage: klv\n"
    "KLV: converts tokenized GW-BASIC programs to text (key C) and prints them\n"
    "(key P), on a full-screen menu. It takes no arguments; it starts in the\n"
    "working directory.\n"
    "\n"
    "For the command line, see klv-convert --help.\n";

// --help and --version alone: a text that did not reach its reader is a failure.
int Answer(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") return Answer(kKlvHelp);
  if (argc == 2 && std::string(argv[1]) == "--version") return Answer(std::string("klv ") + KLV_VERSION + "\n");
  if (argc > 1) {
    WriteLine(stderr, std::string("usage: ") + argv[0] +
                          " (no arguments; for batch conversion use klv-convert FILE...)\n");
    return 2;
  }
  const FontCachesReleasedAtEnd fonts;
  klv::DosDrives drives;
  std::string problem;
  if (!klv::MountProgramDrives(drives, problem)) {
    WriteLine(stderr, "klv: " + problem + "\n");
    return 1;
  }
  const std::unique_ptr<klv::PrintSpooler> spooler = klv::MakeCupsSpooler(drives);
  const std::unique_ptr<klv::PrinterPort> printer = klv::MakeCupsPrinterPort();
  klv::Environment environment;
  const std::unique_ptr<klv::SystemPaper> paper = klv::MakeLibpaperSystemPaper();
  klv::Console console;

  klv::TerminalSession session;
  if (!session.Started()) {
    WriteLine(stderr, "klv: " + session.StartError() + "\n");
    return 1;
  }
  // The one place the program's machine is put together; every part is handed what it uses.
  session.keyboard().SetRedrawScreen(&console.screen);
  klv::UiContext ui(console, session.display(), session.keyboard(), session.clock());
  const klv::AppContext machine{ui, drives, *spooler, *printer, environment, *paper};
  try {
    klv::RunProgram(machine);
  } catch (const klv::ProgramEnd& end) {
    session.Restore();
    if (!end.report.empty()) WriteLine(stdout, end.report + "\r\n");
    if (!end.file.empty()) WriteLine(stdout, end.file + "\r\n");
    return end.exitCode;
  } catch (const std::exception& failure) {
    // Nothing of the program's own throws this (out of memory, say): the
    // user still gets the terminal back before the reason.
    session.Restore();
    WriteLine(stderr, std::string("klv: ") + failure.what() + "\n");
    return 1;
  }
}
