/*
 * Converts between Unix seconds and local calendar time through the C library.
 */
#include <ctime>

#include "platform/local_time_os.h"

bool toLocalCalendar(int64_t unixSeconds, std::tm& out) {
  const time_t seconds = static_cast<time_t>(unixSeconds);
  // Where time_t is 32 bits wide, a value cut short by the cast differs here.
  if (static_cast<int64_t>(seconds) != unixSeconds) return false;
  return ::localtime_r(&seconds, &out) != nullptr;
}

bool fromLocalCalendar(std::tm& local, int64_t& unixSeconds) {
  const time_t seconds = ::mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  unixSeconds = static_cast<int64_t>(seconds);
  return true;
}
