// The shared part of local_time.h, over the system's conversions
// (local_time_os.h).

#include "platform/local_time.h"

#include <chrono>
#include <ctime>

#include "platform/local_time_os.h"

namespace {

// Longest formatted date accepted; the screens' formats need 16 bytes.
constexpr size_t kMaxFormatted = 256;

}  // namespace

bool formatLocalTime(int64_t unixSeconds, const char* format, std::string& out) {
  out.clear();
  std::tm local{};
  if (!toLocalCalendar(unixSeconds, local)) return false;
  char buffer[kMaxFormatted];
  // The format is the caller's constant; strftime writes at most the
  // buffer's size.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t length = std::strftime(buffer, sizeof buffer, format, &local);
#pragma GCC diagnostic pop
  if (length == 0) return false;
  out.assign(buffer, length);
  return true;
}

bool localDateOf(int64_t unixSeconds, LocalDate& out) {
  std::tm local{};
  if (!toLocalCalendar(unixSeconds, local)) return false;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.day = local.tm_mday;
  return true;
}

bool localDayStart(const LocalDate& date, int64_t& unixSeconds) {
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_isdst = -1;  // the system decides whether summer time applies
  return fromLocalCalendar(local, unixSeconds);
}

int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
