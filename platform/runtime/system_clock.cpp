/*
 * Reads the system's real-time clock for the date and time of day and its monotonic clock for
 * Millis, and sleeps in a way that a break request can cut short.
 */
#include "platform/runtime/system_clock.h"

#include <cerrno>
#include <ctime>

#include "platform/runtime/run_time.h"

namespace klv {

namespace {

struct LocalNow {
  std::tm tm{};
  long nanoseconds = 0;
};

LocalNow Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalNow now;
  localtime_r(&ts.tv_sec, &now.tm);
  now.nanoseconds = ts.tv_nsec;
  return now;
}

}  // namespace

DosDate DosDateOf(const std::tm& local) {
  // tm counts years from 1900 and months from 0, so 97 and 8 become 1997 and 9.
  return DosDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

DosTime DosTimeOf(const std::tm& local, long nanoseconds) {
  // A leap second shows as 59, as DOS never counted a 60th.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  return DosTime{local.tm_hour, local.tm_min, second, static_cast<int>(nanoseconds / 10000000L)};
}

DosDate SystemClock::Date() { return DosDateOf(Now().tm); }

DosTime SystemClock::Time() {
  // One reading supplies both the seconds and the hundredths, so they cannot come from different
  // seconds.
  const LocalNow now = Now();
  return DosTimeOf(now.tm, now.nanoseconds);
}

std::int64_t SystemClock::Millis() {
  timespec ts{};
  // Setting the system's date does not move this clock, so differences stay usable.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SystemClock::Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // A signal interrupts the sleep; only the break flag ends it.
  while (!BreakRequested() && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace klv
