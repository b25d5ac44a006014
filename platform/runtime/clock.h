#pragma once
// Date, time of day and delays, as the DOS get-date and get-time calls give them.

#include <cstdint>

namespace klv {

struct DosDate {
  int year = 1980;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int dayOfWeek = 2;  // 0 = Sunday
};

struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDate Date() = 0;
  virtual DosTime Time() = 0;
  // Milliseconds since some fixed moment; only differences matter.
  virtual std::int64_t Millis() = 0;
  virtual void Sleep(int milliseconds) = 0;
};

// A clock that tests set; sleeping advances it and returns at once.
class FakeClock final : public Clock {
 public:
  // Starts at the given moment (local time, milliseconds since midnight).
  FakeClock(DosDate date = {1997, 9, 24, 3}, std::int64_t msOfDay = 14 * 3600000LL + 5 * 60000 + 9000);
  void Set(DosDate date, int hour, int minute, int second, int hundredths = 0);
  void Advance(std::int64_t milliseconds);
  DosDate Date() override;
  DosTime Time() override;
  std::int64_t Millis() override { return elapsed_; }
  void Sleep(int milliseconds) override { Advance(milliseconds); }
  std::int64_t SleptMs() const { return slept_; }

 private:
  DosDate date_;
  std::int64_t msOfDay_;
  std::int64_t elapsed_ = 0;
  std::int64_t slept_ = 0;
};

}  // namespace klv
