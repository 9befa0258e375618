#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// True when the file's first 16 bytes are the SQLite header
// "SQLite format 3" and a zero byte.
bool isSqliteFile(const NativeString& path);

// Text of a foreign SQLite database, at most `limit` bytes: a listing of
// its first 40 tables (by name, full-text-search shadow tables left out)
// with their CREATE statements, then up to 100 rows of each as lines of
// "column: value  " pairs (BLOB and NULL values left out, 2,000 bytes of a
// value at most). "" when it cannot be read as a database.
//
// The database may be hostile or in use by another program. The file is
// opened first, without blocking and only as a regular file (never a FIFO,
// device or final link), and SQLite reads that very handle, read-only as
// an immutable file, so nothing is ever created or changed beside it (no
// journal, -wal or -shm file). When a write-ahead log with frames lies
// beside it, the database and its log are copied (64 MiB together at most)
// into a private scratch folder and read from there, so committed rows
// still only in the log are found; the folder goes when the call ends.
// Larger ones are read alone, without those rows. Defensive settings: no
// extension loading, no schema-defined code, bounded value sizes and work.
// Each call has its own connection; safe from many threads at once.
std::string sqliteText(const NativeString& path, uint64_t limit);
