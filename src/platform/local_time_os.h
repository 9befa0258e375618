#pragma once

// The per-OS primitives of local_time.cpp (posix/ and win32/local_time.cpp):
// the system's own conversions between seconds and the local calendar. For
// the platform layer only.

#include <cstdint>
#include <ctime>

// `unixSeconds` as a local calendar time. False when it cannot be
// converted.
bool toLocalCalendar(int64_t unixSeconds, std::tm& out);

// The second that the local calendar time `local` names (mktime: fields
// that run over carry, tm_isdst -1 lets the system decide). False when it
// cannot be converted.
bool fromLocalCalendar(std::tm& local, int64_t& unixSeconds);
