/*
 * Turns each way of ending the program into a thrown ProgramEnd, with or without a report, and
 * keeps the break flag that CheckBreak polls.
 */
#include "platform/runtime/run_time.h"

namespace klv {

namespace {
std::atomic<bool> g_break{false};
}

void Terminate(int exitCode) { throw ProgramEnd{exitCode, {}, false}; }

void EndWithReport(int exitCode, std::string report) { throw ProgramEnd{exitCode, std::move(report), false}; }

namespace {
std::string Report(int code, std::string_view location) {
  return "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".";
}
}  // namespace

void FatalError(int code, std::string_view location) { throw ProgramEnd{code, Report(code, location), false}; }

// The exit code and the report both come from Code(e); the path and the error's text travel
// separately in the file field.
void FatalError(DosError e, std::string_view location, std::string_view path) {
  std::string file(path);
  file += ": ";
  file += DosErrorText(e);
  throw ProgramEnd{Code(e), Report(Code(e), location), false, std::move(file)};
}

// Only an atomic store, with no throw, since this may run inside a signal handler.
void RequestBreak() { g_break.store(true, std::memory_order_relaxed); }
bool BreakRequested() { return g_break.load(std::memory_order_relaxed); }
void ClearBreak() { g_break.store(false, std::memory_order_relaxed); }

void CheckBreak() {
  if (BreakRequested()) Terminate(kBreakExitCode);
}

}  // namespace klv
