#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// True when the file starts with the 16-byte SQLite header.
bool isSqliteFile(const NativeString& path);

// Text of a foreign SQLite database (tables, columns and text values),
// opened read-only; the file is never changed.
std::string sqliteText(const NativeString& path, uint64_t limit);
