#pragma once

#include <cstdint>
#include <string>

#include "index/stored_file.h"

struct sqlite3;
struct sqlite3_stmt;

// Lookups of what the index holds for a file, on a read-only connection of
// its own, so that the threads of a scan can ask without touching the
// writer's or the UI's connection. It sees the writer's last commit. Each
// lookup ends its read at once (its statement is reset), so no read
// transaction stays open to hold back the write-ahead log, unless reads are
// shared (shareReads).
//
// One thread at a time: each scan worker owns one. Memory is SQLite's
// default page cache of this connection, whatever the size of the index.
class StoredFileLookup {
 public:
  // Opens `databasePath` read-only. On failure (or an empty path) the object
  // is closed and every lookup answers "not stored".
  explicit StoredFileLookup(const std::string& databasePath);
  ~StoredFileLookup();
  StoredFileLookup(const StoredFileLookup&) = delete;
  StoredFileLookup& operator=(const StoredFileLookup&) = delete;

  bool isOpen() const { return db_ != nullptr; }

  // The stored row of the file at `path` (compared byte for byte, up to a
  // NUL as the writer stores it): true with `out` filled when there is one;
  // false when there is none, when closed, or on an error.
  bool find(const std::string& path, StoredFile& out);

  // True when the stored text of file `id` is not empty; false when it is
  // empty, when the file has no text row, when closed, or on an error.
  bool hasText(int64_t id);

  // From now on, up to `lookups` lookups in a row share one read
  // transaction, which saves the system calls and locks of starting and
  // ending a read for each (a rescan of a tree that has not changed is
  // mostly lookups). They then see the index as it was at the first of
  // them: for a caller that writes nothing it looks up again meanwhile.
  // The shared read holds back the write-ahead log while it lasts, so the
  // caller ends it (endRead) before it waits or hands on work to write.
  void shareReads(int lookups);
  // Ends a shared read now, if one is open.
  void endRead();

 private:
  void close();
  // Before a lookup steps: opens the shared read, if reads are shared.
  void startLookup();
  // After a lookup is reset: ends the shared read once it has served its
  // number of lookups.
  void finishLookup();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* findStmt_ = nullptr;
  sqlite3_stmt* textStmt_ = nullptr;
  int lookupsPerRead_ = 0;  // 0: every lookup reads on its own
  int lookupsLeft_ = 0;     // lookups the open shared read still serves
  bool inRead_ = false;     // a shared read is open
};
