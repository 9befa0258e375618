/*
 * Collects standard output in stdio's buffer until flushOut, while writeErr flushes at once so
 * that prompts and progress appear immediately.
 */
#include "cli/output.h"

#include <cstdio>
#include <string>

#include "cli/display_text.h"

void writeOut(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void writeErr(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

void printError(std::string_view message) {
  std::string line(kProgramName);
  line += ": ";
  // Only the message is filtered; the closing newline is added afterwards, or it would be replaced
  // too.
  line += displayText(message);
  line += '\n';
  writeErr(line);
}

bool flushOut() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }
