#pragma once

// Calendar time in the user's time zone, for dates shown on screen.

#include <cstdint>
#include <string>

// Wall-clock time now in whole Unix seconds, truncated toward zero.
int64_t unixNow();

// `unixSeconds` converted to local time and formatted with strftime's
// `format` into `out`. False, with `out` empty, when the time cannot be
// converted or the text would exceed 255 bytes.
bool formatLocalTime(int64_t unixSeconds, const char* format, std::string& out);

// A calendar day of the user's time zone.
struct LocalDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// The local calendar day that holds `unixSeconds`. False when it cannot be
// converted.
bool localDateOf(int64_t unixSeconds, LocalDate& out);

// The first second of `date` in local time (its midnight, or the first
// second after a gap). The day and month may run over (day 32, month 13):
// they carry into the next month or year, as mktime does. False when the
// date cannot be converted.
bool localDayStart(const LocalDate& date, int64_t& unixSeconds);
