#pragma once

// Writing to the standard streams. Results go to standard output; errors,
// prompts and progress go to standard error.

#include <string_view>

inline constexpr std::string_view kProgramName = "tarnwick-cli";
// Back to the start of the terminal line, which is then cleared: a live
// progress line is rewritten in place.
inline constexpr std::string_view kClearLine = "\r\x1b[K";

// Writes `bytes` to standard output as they are.
void writeOut(std::string_view bytes);
// Writes `bytes` to standard error as they are, unbuffered.
void writeErr(std::string_view bytes);
// "tarnwick-cli: " + message + "\n" on standard error. The message is made
// safe for a terminal (paths in it may hold any bytes).
void printError(std::string_view message);
// Flushes standard output; false when a write failed (a full disk, a closed pipe).
bool flushOut();
