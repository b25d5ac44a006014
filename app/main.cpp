// The klv program: the real machine (terminal, CUPS, host directories as
// drives) wired together, then the start-up sequence. Every end of the
// program arrives here as ProgramEnd, so the terminal is restored before
// anything is written to it.
#include <cstdio>
#include <exception>
#include <string>

#include "app/program_drives.h"
#include "app/startup.h"
#include "platform/cups_spooler.h"
#include "platform/dos_drives.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "platform/terminal_session.h"

namespace {

void WriteLine(std::FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    WriteLine(stderr, std::string("usage: ") + argv[0] +
                          " (no arguments; for batch conversion use klv-convert FILE...)\n");
    return 2;
  }
  klv::DosDrives drives;
  std::string problem;
  if (!klv::MountProgramDrives(drives, problem)) {
    WriteLine(stderr, "klv: " + problem + "\n");
    return 1;
  }
  klv::CupsSpooler spooler(drives);
  klv::CupsPrinterPort printer;
  klv::Environment environment;
  klv::Console console;

  klv::TerminalSession session;
  if (!session.Started()) {
    WriteLine(stderr, "klv: " + session.StartError() + "\n");
    return 1;
  }
  klv::InstallMachine(klv::Machine{&session.display(), &session.keyboard(), &session.clock(), &drives,
                                   &spooler, &printer, &environment, &console});
  try {
    klv::RunProgram();
  } catch (const klv::ProgramEnd& end) {
    session.Restore();
    if (!end.report.empty()) WriteLine(stdout, end.report + "\r\n");
    return end.exitCode;
  } catch (const std::exception& failure) {
    // Nothing of the program's own throws this (out of memory, say): the
    // user still gets the terminal back before the reason.
    session.Restore();
    WriteLine(stderr, std::string("klv: ") + failure.what() + "\n");
    return 1;
  }
}
