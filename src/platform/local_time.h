#pragma once

// Calendar time in the user's time zone, for dates shown on screen.

#include <cstdint>
#include <string>

// `unixSeconds` converted to local time and formatted with strftime's
// `format` into `out`. False, with `out` empty, when the time cannot be
// converted or the text would exceed 255 bytes.
bool formatLocalTime(int64_t unixSeconds, const char* format, std::string& out);
