/*
 * Turns terminal bytes into queued DOS keys without spinning. KeyWaiting and ReadKey answer from
 * keys_ and call Pump only when it is empty; Pump polls the terminal and the wake pipe together.
 * ReadInput feeds what arrived to the decoder, and TakeKeys moves the results into keys_ or raises
 * the break flag. An unfinished escape sequence stays in decoder_ between calls and is settled by
 * more bytes or by escapeDeadline_.
 */
#include "platform/screen/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/runtime/run_time.h"
#include "platform/screen/screen.h"

namespace klv {

namespace {

constexpr std::uint8_t kCtrlC = 3;

std::int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads until nothing is left, so the descriptor must be non-blocking: on a blocking pipe the last
// read would hang.
void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int inputFd, int wakeFd, Display* redraw)
    : inputFd_(inputFd), wakeFd_(wakeFd), redraw_(redraw) {}

bool TerminalKeyboard::KeyWaiting(int maxWaitMs) {
  if (keys_.empty()) Pump(std::max(0, maxWaitMs));
  return !keys_.empty();
}

std::uint8_t TerminalKeyboard::ReadKey() {
  while (keys_.empty()) {
    if (BreakRequested()) return 0;
    Pump(-1);
  }
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalKeyboard::TakeKeys() {
  for (const std::uint8_t key : decoded_) {
    // Ctrl-C normally arrives as SIGINT; as a byte (no ISIG) it is the break key all the same.
    if (key == kCtrlC) {
      RequestBreak();
    } else {
      keys_.push_back(key);
    }
  }
  decoded_.clear();
}

void TerminalKeyboard::ReadInput() {
  std::uint8_t buffer[256];
  const ssize_t n = read(inputFd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The terminal is gone (hung up or closed): end as a hang-up signal would.
    RequestBreak();
    return;
  }
  for (ssize_t i = 0; i < n; ++i) FeedKeyByte(decoder_, buffer[i], decoded_);
  if (KeyDecoderPending(decoder_)) escapeDeadline_ = MonotonicMs() + kEscapeTimeoutMs;
  TakeKeys();
}

void TerminalKeyboard::Pump(int waitMs) {
  if (BreakRequested()) return;
  const bool pending = KeyDecoderPending(decoder_);
  if (pending) {
    // A pending sequence shortens the wait, even an endless one: with 20 ms left, waitMs -1 and
    // 100 both become 20, and 5 stays 5.
    const int left = static_cast<int>(std::max<std::int64_t>(0, escapeDeadline_ - MonotonicMs()));
    waitMs = waitMs < 0 ? left : std::min(waitMs, left);
  }
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const nfds_t count = wakeFd_ >= 0 ? 2 : 1;
  const int ready = poll(fds, count, waitMs);
  if (ready > 0 && count == 2 && (fds[1].revents & POLLIN) != 0) {
    Drain(wakeFd_);
    if (redraw_ != nullptr && redrawScreen_ != nullptr && !BreakRequested()) redraw_->Present(*redrawScreen_);
  }
  if (ready > 0 && fds[0].revents != 0) {
    ReadInput();  // POLLHUP or POLLERR make the read fail, which ends the program
    return;
  }
  // Reached only when no terminal input came, so the decoder still holds the sequence seen before
  // the poll.
  if (pending && MonotonicMs() >= escapeDeadline_) {
    FeedKeyTimeout(decoder_, decoded_);
    TakeKeys();
  }
}

}  // namespace klv
