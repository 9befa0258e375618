#include "platform/local_time.h"

#include <ctime>

namespace {

// Longest formatted date accepted; the screens' formats need 16 bytes.
constexpr size_t kMaxFormatted = 256;

}  // namespace

bool formatLocalTime(int64_t unixSeconds, const char* format, std::string& out) {
  out.clear();
  const __time64_t seconds = static_cast<__time64_t>(unixSeconds);
  tm local{};
  if (_localtime64_s(&local, &seconds) != 0) return false;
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
