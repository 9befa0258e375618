#pragma once

// Whole-file reading and writing for the program's own private files (the
// index database and the vault file in the data folder): created so that no
// other user can read them at any moment, flushed to disk before they are
// trusted, and replaced by rename. Final symbolic links are never followed
// and only regular files are read. Interruptions and short transfers are
// retried until the whole file is done.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/native_path.h"

enum class WholeFileRead {
  kOk,
  kMissing,   // nothing at the path
  kTooLarge,  // larger than the caller's limit; nothing was read
  kFailed,    // not a regular file, or a read failed, or it changed size while read
};

// Reads the whole regular file at `path` into `out` (replacing its content)
// when it holds at most `limit` bytes. `out` is sized once, from the file's
// size, so a buffer of secret bytes is never left behind by a reallocation.
// On any result but kOk, `out` is empty.
WholeFileRead readWholeFile(const NativeString& path, uint64_t limit, std::vector<uint8_t>& out);

// Creates `path`, which must not exist yet (an existing file or link makes
// it fail and stays untouched), with mode 0600 from the first instant,
// writes all of `bytes`, flushes them to disk and closes the file. On any
// failure the partial file is removed and the result is false.
bool writePrivateFile(const NativeString& path, std::span<const uint8_t> bytes);

// Renames `from` to `to` within one file system, atomically replacing an
// existing `to`. False when the rename did not happen.
bool renameFile(const NativeString& from, const NativeString& to);

// Deletes a file (a link itself, never its target). True when it is gone
// afterwards, also when it never existed.
bool removePrivateFile(const NativeString& path);

// Flushes the folder's entries to disk, so that renames and new files in it
// survive a crash. False when the folder cannot be opened or flushed.
bool syncDirectory(const NativeString& path);

// Test seam for fault injection. The operations of this header are the steps
// a crash or a full disk can interrupt. When a hook is set, it is called
// before each step; returning false makes that step fail as though the OS had
// refused it: nothing is created, renamed, removed or flushed, a read fails,
// and a write stores only the first half of its bytes. A close that is
// refused still releases the descriptor. Process-wide; set or clear it only
// while no other thread uses these routines. Null (the default) lets every
// step through.
enum class FileStep { kRead, kCreate, kWrite, kFlush, kClose, kRename, kRemove, kSyncDirectory };
// `path` is the file the step works on; `target` is the new name of a
// rename, else empty.
using FileStepHook = bool (*)(FileStep step, const NativeString& path, const NativeString& target);
void setFileStepHook(FileStepHook hook);
