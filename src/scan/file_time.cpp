#include "scan/file_time.h"

namespace {

constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;

}  // namespace

int64_t fileTimeToUnix(uint64_t fileTime) {
  if (fileTime == 0) return 0;
  // The quotient is below 2^41, so it fits a signed number.
  return static_cast<int64_t>(fileTime / kFileTimeTicksPerSecond) - kUnixEpochInFileTimeSeconds;
}
