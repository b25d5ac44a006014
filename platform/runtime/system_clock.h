#pragma once
// The real clock: local date and time, a monotonic millisecond count, and
// sleeps that end early when the break key or a signal asked the program to stop.

#include <ctime>

#include "platform/runtime/clock.h"

namespace klv {

class SystemClock final : public Clock {
 public:
  DosDate Date() override;
  DosTime Time() override;
  std::int64_t Millis() override;
  // Returns early once BreakRequested(); other signals do not shorten it.
  void Sleep(int milliseconds) override;
};

// The DOS forms of a broken-down local time (nanoseconds give the hundredths).
DosDate DosDateOf(const std::tm& local);
DosTime DosTimeOf(const std::tm& local, long nanoseconds);

}  // namespace klv
