#pragma once

// The per-OS primitives of scratch_folder.cpp (posix/ and
// win32/scratch_folder.cpp): a new private file, written from start to
// end. For the platform layer only.

#include <cstddef>
#include <cstdint>

#include "platform/native_path.h"

inline constexpr intptr_t kNoScratchFile = -1;

// Creates `path`, which must not exist (an existing file or link there is
// never written through), readable by this user only; kNoScratchFile when
// it cannot.
intptr_t createScratchFile(const NativeString& path);
// Writes all `size` bytes; false when a write fails.
bool writeScratchFile(intptr_t file, const char* bytes, size_t size);
// Closes the file; false when the system reports an error.
bool closeScratchFile(intptr_t file);
void removeScratchFile(const NativeString& path);
