#pragma once

// The per-OS primitives of the private file reader and writer (posix/ and
// win32/private_file.cpp); the steps around them, the test seam's say over
// each step and the clean-up of a file left unfinished are shared
// (private_file.cpp). A handle is the system's (POSIX: a descriptor;
// Windows: a HANDLE), kNoFile for none. For the platform layer only.

#include <cstddef>
#include <cstdint>

#include "platform/private_file.h"

inline constexpr intptr_t kNoFile = -1;

// True when the test seam lets `step` happen.
inline bool stepAllowed(FileStep step, const NativeString& path, const NativeString& target = NativeString()) {
  return privateFileSeam().allowStep(step, path, target);
}

// Creates `path`, which must not exist yet, readable and writable by this
// user alone from its first instant, and opens it for writing into
// `handle`. False when it could not be created (`handle` stays kNoFile) or
// not be made private (`handle` is open then, to be closed and removed).
bool createPrivate(const NativeString& path, intptr_t& handle);

// Opens the regular file at `path` (a final link is not followed, a FIFO
// or device never blocks the open) for reading from its start, into
// `handle` with its `size`. kOk, kMissing, or kFailed with `handle` kNoFile.
WholeFileRead openPrivateForReading(const NativeString& path, intptr_t& handle, uint64_t& size);

// Opens the regular file at `path` (never following a final link or
// blocking on a FIFO) so that its space outlives the deletion of its name:
// a handle to close later, or kNoFile where the system does not keep a
// deleted file's space for open handles (Windows) or the file cannot be
// opened.
intptr_t openToHoldDeletion(const NativeString& path);

// Writes all `size` bytes; false when a write fails or writes nothing.
bool writeAllTo(intptr_t handle, const uint8_t* bytes, size_t size);

// Reads exactly `size` bytes; false on an error or an early end.
bool readAllFrom(intptr_t handle, uint8_t* bytes, size_t size);

// True when a read finds the end of the file.
bool readsAtEnd(intptr_t handle);

// Flushes what was written to disk; false when it failed.
bool flushToDisk(intptr_t handle);

// Write-behind for a large file: starts writing the `length` bytes at
// `start` to disk without waiting for them (POSIX: sync_file_range; Windows
// leaves it to its cache manager, which writes behind on its own). Only
// speeds up the flush at the end, which still decides: errors are not
// reported here.
void startWriteBack(intptr_t handle, uint64_t start, uint64_t length);
// Waits until the bytes at `start` given to startWriteBack are on their
// way to disk, so that no more than a few stretches of written data wait
// in memory at once.
void awaitWriteBack(intptr_t handle, uint64_t start, uint64_t length);

// Closes and forgets `handle` (also when the close reports an error); true
// when the system reported none, and for kNoFile.
bool closeFile(intptr_t& handle);
