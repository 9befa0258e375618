#pragma once

// Asking for a password or a confirmation: from the terminal, without echo
// for passwords, or one line from standard input when it is not a terminal.
// Passwords never come from the command line.

#include <cstddef>
#include <string>

#include "cli/secret_text.h"

// Longest password accepted, in bytes; far above any typed password, and a
// bound on what a runaway pipe can make us hold.
inline constexpr size_t kMaxPasswordBytes = 1024;

enum class PromptResult {
  kOk,
  kNoInput,      // end of input before a line, or a read error
  kTooLong,      // more than kMaxPasswordBytes
  kInterrupted,  // Ctrl-C or another termination signal
};

// Shows `prompt` on standard error when standard input is a terminal, then
// reads one line into `out` with the typing hidden.
PromptResult askPassword(const char* prompt, SecretText& out);

// Shows `prompt` on standard error when standard input is a terminal, then
// reads one line (shown as typed) into `out`.
PromptResult askLine(const char* prompt, std::string& out);
