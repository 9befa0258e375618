#pragma once

// The per-OS primitive of absolute_path.cpp (posix/ and
// win32/absolute_path.cpp). For the platform layer only.

#include "platform/native_path.h"

// The root part of `path` as the system writes it, empty for a relative
// path: POSIX "/"; Windows "C:\", "C:" (relative to that drive's current
// folder), "\\server\share\" or "\" (the current drive's root). `rest` is
// what follows it.
NativeString splitRoot(NativeStringView path, NativeStringView& rest);
