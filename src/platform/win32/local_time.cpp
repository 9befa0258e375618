/*
 * Converts between Unix seconds and local calendar time with the C runtime's 64-bit calls.
 */
#include <ctime>

#include "platform/local_time_os.h"

bool toLocalCalendar(int64_t unixSeconds, std::tm& out) {
  const __time64_t seconds = static_cast<__time64_t>(unixSeconds);
  return _localtime64_s(&out, &seconds) == 0;
}

bool fromLocalCalendar(std::tm& local, int64_t& unixSeconds) {
  // Also normalises the caller's fields: 32 January becomes 1 February.
  const __time64_t seconds = _mktime64(&local);
  if (seconds == static_cast<__time64_t>(-1)) return false;
  unixSeconds = static_cast<int64_t>(seconds);
  return true;
}
