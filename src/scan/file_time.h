#pragma once

#include <cstdint>

// Unix seconds of a FILETIME: `fileTime` counts 100-nanosecond intervals
// since 1601-01-01 UTC. 0 (no time) gives 0; times before 1970 give negative
// numbers. Used for the times of Windows listings and NTFS records.
int64_t fileTimeToUnix(uint64_t fileTime);
