#include "platform/local_time.h"

#include <ctime>

namespace {

// Longest formatted date accepted; the screens' formats need 16 bytes.
constexpr size_t kMaxFormatted = 256;

}  // namespace

bool formatLocalTime(int64_t unixSeconds, const char* format, std::string& out) {
  out.clear();
  const time_t seconds = static_cast<time_t>(unixSeconds);
  if (static_cast<int64_t>(seconds) != unixSeconds) return false;
  tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  char buffer[kMaxFormatted];
  // The format is the caller's constant; strftime writes at most the
  // buffer's size.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t length = ::strftime(buffer, sizeof buffer, format, &local);
#pragma GCC diagnostic pop
  if (length == 0) return false;
  out.assign(buffer, length);
  return true;
}
