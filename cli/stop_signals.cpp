/*
 * Keeps the latest stop signal's number in an atomic, which the handler sets, StopRequested polls
 * and EndIfStopped raises again.
 */
#include "cli/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace klv {

namespace {

// Set from a handler while workers read it: lock-free, so signal-safe.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteStopSignal(int signal) { g_stopSignal.store(signal); }

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopRequested() { return g_stopSignal.load() != 0; }

void EndIfStopped() {
  const int signal = g_stopSignal.load();
  if (signal == 0) return;
  // The default action must be back first, or the raise would just set the flag again.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace klv
