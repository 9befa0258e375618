#pragma once

// Small file-system operations shared by every subsystem. All take native
// paths, never follow a final symbolic link unless said so, and report
// failure as false.

#include "platform/native_path.h"

// Creates `path` and every missing ancestor. New folders get mode 0700 when
// `privateMode`, else 0755 (both less the umask). True when `path` is a
// folder afterwards.
bool createDirectories(const NativeString& path, bool privateMode = true);

// Makes sure `path` is a regular file readable only by its owner: creates it
// empty with mode 0600 when missing (never readable by others, not even
// briefly) and tightens the mode of an existing file of ours. False when the
// path cannot be created or is not a regular file.
bool ensurePrivateFile(const NativeString& path);

// True when something (any kind of entry, a dangling link included) exists.
bool pathExists(const NativeString& path);

// True when `path` is a regular file (links are not followed).
bool isRegularFile(const NativeString& path);

// True when `path` is a folder (links are followed, as a user would expect
// of a root they typed).
bool isDirectory(const NativeString& path);

// Deletes a file or link. True when it is gone afterwards, also when it never
// existed.
bool removeFile(const NativeString& path);

// Permission bits of the entry (links not followed); -1 when it cannot be
// read. Always -1 on platforms without POSIX modes.
int fileMode(const NativeString& path);
