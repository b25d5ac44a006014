/*
 * Runs a clock by hand: Advance carries time past midnight into the date through NextDay, and Time
 * splits the milliseconds of the day into fields.
 */
#include "platform/runtime/clock.h"

namespace klv {

namespace {
constexpr std::int64_t kMsPerDay = 24LL * 3600 * 1000;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

DosDate NextDay(DosDate d) {
  d.dayOfWeek = (d.dayOfWeek + 1) % 7;
  if (++d.day > DaysInMonth(d.year, d.month)) {
    d.day = 1;
    if (++d.month > 12) {
      d.month = 1;
      ++d.year;
    }
  }
  return d;
}
}  // namespace

FakeClock::FakeClock(DosDate date, std::int64_t msOfDay) : date_(date), msOfDay_(msOfDay) {}

// Moves only the date and time of day; the elapsed and slept counts go on, so Millis differences
// stay valid.
void FakeClock::Set(DosDate date, int hour, int minute, int second, int hundredths) {
  date_ = date;
  msOfDay_ = ((hour * 60LL + minute) * 60 + second) * 1000 + hundredths * 10;
}

void FakeClock::Advance(std::int64_t milliseconds) {
  elapsed_ += milliseconds;
  slept_ += milliseconds;
  msOfDay_ += milliseconds;
  // One turn per midnight crossed, so a jump of several days steps the date and weekday correctly.
  while (msOfDay_ >= kMsPerDay) {
    msOfDay_ -= kMsPerDay;
    date_ = NextDay(date_);
  }
}

DosDate FakeClock::Date() { return date_; }

DosTime FakeClock::Time() {
  const std::int64_t s = msOfDay_ / 1000;
  // 50709000 ms is 50709 s, which gives 14:05:09.
  return DosTime{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60),
                 static_cast<int>(msOfDay_ % 1000 / 10)};
}

}  // namespace klv
