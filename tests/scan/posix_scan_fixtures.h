#pragma once

// Helpers of the scanner's tests of what only POSIX systems have.

#include <sys/stat.h>

#include <string>

namespace scan_test {

inline void makeFifo(const std::string& path) { ::mkfifo(path.c_str(), 0600); }

}  // namespace scan_test
