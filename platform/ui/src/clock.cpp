/*
 * Converts instants to local calendar fields and holds the one clock the program reads. Local()
 * goes through the virtual Now(), so an installed clock steers both. The installed pointer is not
 * owned and must outlive its use.
 */
#include "platform/ui/clock.h"

#include <ctime>

namespace {

class SystemClock : public Clock {
 public:
  std::int64_t Now() const override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

Clock* g_clock = nullptr;

}  // namespace

LocalTime ToLocalTime(std::int64_t secondsSinceEpoch) {
  std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.dayOfWeek = tm.tm_wday;
  return lt;
}

LocalTime Clock::Local() const { return ToLocalTime(Now()); }

Clock& CurrentClock() {
  static SystemClock system;
  return g_clock ? *g_clock : system;
}

void SetClock(Clock* clock) { g_clock = clock; }
