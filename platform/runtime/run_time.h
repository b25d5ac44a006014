#pragma once
// The program's end. Every way out (Esc, the fatal report, the break key,
// a signal) throws ProgramEnd, which main() catches once: it restores the
// terminal first and only then prints the report and exits. In tests the
// end of the program is this exception, caught by the test.

#include <atomic>
#include <string>
#include <string_view>

#include "platform/drives/dos_error.h"

namespace klv {

inline constexpr int kBreakExitCode = 255;

struct ProgramEnd {
  int exitCode = 0;
  std::string report;         // "Runtime error N at LOCATION." or empty
  bool scriptEnded = false;   // a test's key script ran out
  std::string file = {};      // the report's second line: "C:\GAME.TXT: Access denied", or empty
};

// Ends the program with an exit code and nothing written.
[[noreturn]] void Terminate(int exitCode);
// Ends the program with an exit code and a report of the program's own.
[[noreturn]] void EndWithReport(int exitCode, std::string report);
// The fatal report for an unchecked file operation: code is the DOS error
// (100 for a short read, 101 for a short write).
[[noreturn]] void FatalError(int code, std::string_view location);
[[noreturn]] inline void FatalError(DosError e, std::string_view location) {
  FatalError(Code(e), location);
}
// The same for a failed operation on the file at path, which the report's
// second line names with the error's meaning.
[[noreturn]] void FatalError(DosError e, std::string_view location, std::string_view path);
// Fatal unless e is kNone: the checked file operations of the run time.
inline void CheckIo(DosError e, std::string_view location) {
  if (e != DosError::kNone) FatalError(e, location);
}
inline void CheckIo(DosError e, std::string_view location, std::string_view path) {
  if (e != DosError::kNone) FatalError(e, location, path);
}

// The break key (Ctrl-C) and SIGTERM/SIGHUP only raise a flag; the program
// ends at the next key read, screen write or delay, as DOS did.
void RequestBreak();  // async-signal-safe
bool BreakRequested();
void ClearBreak();
void CheckBreak();

}  // namespace klv
