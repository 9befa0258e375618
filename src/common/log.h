#pragma once

#include <cstdint>
#include <string_view>

// Diagnostic log: "tarnwick.log" in the current folder, one line per call,
// opened and closed for every line so that a line survives an abrupt end.
// Neither writer reports failure: a log that cannot be opened loses the line.
// No locking: lines of two threads may interleave.

// Writes `text`, then `value` in decimal when `withValue`, then a newline.
void logLine(const char* text, int64_t value = 0, bool withValue = false);

// Writes `line` and a newline.
void appendLog(std::string_view line);
