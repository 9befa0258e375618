#pragma once

// Reading the user's files: read-only, never following a final symbolic
// link, never blocking on a FIFO or device, close-on-exec, and without
// touching the access time where the OS allows it. Only regular files are
// read; anything else reads as a failure.

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// Reads the file's first `budget` bytes (or all of it when shorter) into
// `out`, retrying short reads and interruptions until the budget or the end
// of the file. False, with `out` empty, when the file cannot be opened, is
// not a regular file, or a read fails.
bool readFilePrefix(const NativeString& path, uint64_t budget, std::string& out);

// Metadata of one entry, links not followed.
struct FileInfo {
  bool exists = false;
  bool isRegular = false;
  bool isDirectory = false;
  bool isSymlink = false;
  int64_t size = 0;
  int64_t modified = 0;  // Unix seconds
  int64_t created = 0;   // Unix seconds; 0 where the file system has no birth time
  bool cloud = false;    // cloud placeholder (never on POSIX)
};

// Reads the metadata of `path` without following a final link. False when
// the entry cannot be read.
bool statFile(const NativeString& path, FileInfo& out);
