#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// Printable strings (ASCII and UTF-16LE runs) of any binary file.
std::string binaryStrings(const NativeString& path, uint64_t limit);
