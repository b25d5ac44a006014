// The klv program: the real machine (terminal, CUPS, host directories as
// drives) wired together, then the start-up sequence. Every end of the
// program arrives here as ProgramEnd, so the terminal is restored before
// anything is written to it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/startup.h"
#include "platform/cups_spooler.h"
#include "platform/dos_drives.h"
#include "platform/machine.h"
#include "platform/run_time.h"
#include "platform/terminal_session.h"

namespace {

namespace fs = std::filesystem;

// Z: holds the program's own files: $XDG_CONFIG_HOME/klv, ~/.config/klv.
fs::path ProgramDirectory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return fs::path(config) / "klv";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr && *home != '\0' ? home : ".") / ".config" / "klv";
}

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
  std::error_code error;
  const fs::path start = fs::current_path(error);
  if (error) {
    WriteLine(stderr, "klv: cannot read the current directory: " + error.message() + "\n");
    return 1;
  }
  const fs::path own = ProgramDirectory();
  fs::create_directories(own, error);
  if (error) {
    WriteLine(stderr, "klv: cannot create " + own.string() + ": " + error.message() + "\n");
    return 1;
  }

  klv::DosDrives drives;
  drives.Mount('C', start);
  drives.Mount('Z', own);
  klv::CupsSpooler spooler(drives);
  klv::CupsPrinterPort printer;
  klv::Environment environment;

  klv::TerminalSession session;
  if (!session.Started()) {
    WriteLine(stderr, "klv: " + session.StartError() + "\n");
    return 1;
  }
  klv::InstallMachine(klv::Machine{&session.display(), &session.keyboard(), &session.clock(), &drives,
                                   &spooler, &printer, &environment});
  try {
    klv::RunProgram();
  } catch (const klv::ProgramEnd& end) {
    session.Restore();
    if (!end.report.empty()) WriteLine(stdout, end.report + "\r\n");
    return end.exitCode;
  }
}
