// Local wall-clock time (file names, schedules), injectable for tests.
#pragma once

#include <cstdint>

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int dayOfWeek = 4;  // 0 Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 UTC.
  virtual std::int64_t Now() const = 0;
  // Now() in the local time zone.
  virtual LocalTime Local() const;
};

// The clock in use (the system's unless a test installed another).
Clock& CurrentClock();
void SetClock(Clock* clock);  // nullptr restores the system clock

// A clock that stands still until moved.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::int64_t t = 0) : t_(t) {}
  std::int64_t Now() const override { return t_; }
  void set(std::int64_t t) { t_ = t; }
  void advance(std::int64_t seconds) { t_ += seconds; }

 private:
  std::int64_t t_;
};

// Local time of a given instant.
LocalTime ToLocalTime(std::int64_t secondsSinceEpoch);
