#include "platform/screen/terminal_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>

#include <langinfo.h>

#include "platform/runtime/run_time.h"

namespace klv {

namespace {

constexpr int kSignals[5] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};

std::atomic<int> g_wakeWriteFd{-1};

void Wake() {
  const int fd = g_wakeWriteFd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);  // a full pipe is awake already
  }
}

void OnSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGWINCH) {
    NoteTerminalResized();
  } else {
    RequestBreak();
  }
  Wake();
  errno = savedErrno;
}

// The box drawing and the other CP437 glyphs exist only as Unicode: in a
// locale without UTF-8 (an unset LANG is "C") curses would drop them all, so
// the characters are then taken as UTF-8 anyway, as nearly every terminal
// reads them.
void SetLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

}  // namespace

TerminalSession::WakePipe::WakePipe() {
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    readFd = fds[0];
    writeFd = fds[1];
  }
}

TerminalSession::WakePipe::~WakePipe() {
  if (readFd >= 0) close(readFd);
  if (writeFd >= 0) close(writeFd);
}

TerminalSession::TerminalSession() : keyboard_(STDIN_FILENO, wake_.readFd, &display_) {
  SetLocale();
  started_ = display_.Open(error_);
  // After curses started, so these handlers replace the ones it installs.
  InstallSignalHandlers();
}

TerminalSession::~TerminalSession() {
  Restore();
  RestoreSignalHandlers();
}

void TerminalSession::Restore() { display_.Restore(); }

void TerminalSession::InstallSignalHandlers() {
  g_wakeWriteFd.store(wake_.writeFd, std::memory_order_relaxed);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait ends at the signal
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  handlersInstalled_ = true;
}

void TerminalSession::RestoreSignalHandlers() {
  if (!handlersInstalled_) return;
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  g_wakeWriteFd.store(-1, std::memory_order_relaxed);
  handlersInstalled_ = false;
}

}  // namespace klv
