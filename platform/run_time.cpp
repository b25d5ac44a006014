/*
 * Ends the program by throwing ProgramEnd, and holds the break flag that CheckBreak turns into
 * such an end.
 */
#include "platform/run_time.h"

namespace klv {

namespace {
std::atomic<bool> g_break{false};
}

void Terminate(int exitCode) { throw ProgramEnd{exitCode, {}, false}; }

void EndWithReport(int exitCode, std::string report) { throw ProgramEnd{exitCode, std::move(report), false}; }

void FatalError(int code, std::string_view location) {
  std::string report = "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".";
  throw ProgramEnd{code, std::move(report), false};
}

// Relaxed order is enough, as the flag guards no other data.
void RequestBreak() { g_break.store(true, std::memory_order_relaxed); }
bool BreakRequested() { return g_break.load(std::memory_order_relaxed); }
void ClearBreak() { g_break.store(false, std::memory_order_relaxed); }

void CheckBreak() {
  // The flag stays raised, so later checks throw again until ClearBreak.
  if (BreakRequested()) Terminate(kBreakExitCode);
}

}  // namespace klv
