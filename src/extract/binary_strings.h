#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// Printable strings of any binary file (its first 8 MiB), at most `limit`
// bytes: runs of at least 4 printable bytes (tab, line feed, carriage
// return, 0x20-0x7E and every byte from 0x80), one per line, the last one
// without its line feed. When the file holds a zero byte it is also read as
// UTF-16LE, and the longer of the two outputs wins (the single-byte one on a
// tie). Safe to call from many threads at once.
std::string binaryStrings(const NativeString& path, uint64_t limit);

// The same for bytes already in memory.
std::string binaryStringsOfBytes(std::string_view bytes, uint64_t limit);
