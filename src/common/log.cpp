/*
 * Both writers append through a local stream, whose destructor flushes and closes the file on
 * return.
 */
#include "common/log.h"

#include <fstream>

namespace {

constexpr const char* kLogFileName = "tarnwick.log";

}  // namespace

void logLine(const char* text, int64_t value, bool withValue) {
  std::ofstream out(kLogFileName, std::ios::out | std::ios::app);
  if (!out.is_open()) return;
  // Streaming a null char pointer is undefined, so null counts as empty.
  out << (text ? text : "");
  if (withValue) out << value;
  out << '\n';
}

void appendLog(std::string_view line) {
  std::ofstream out(kLogFileName, std::ios::out | std::ios::app);
  if (!out.is_open()) return;
  out << line << '\n';
}
