#pragma once

// A connection's page cache made small for one piece of work that passes
// over much of the file once (building the name index from every row, or
// an index on names), where a full cache adds to the peak of memory and
// saves no reads.

#include <cstdint>

struct sqlite3;

// The cache such work is given: enough for the pages in hand.
inline constexpr int kBuildCacheKib = 4096;

// While it lives, `db` caches at most `kib` KiB of pages; the pages above
// that are freed at once and given back to the system. The connection's
// own setting comes back when it goes. Not inside a write transaction
// (dirty pages are not freed): before BEGIN, after COMMIT.
class SmallCache {
 public:
  SmallCache(sqlite3* db, int kib);
  ~SmallCache();
  SmallCache(const SmallCache&) = delete;
  SmallCache& operator=(const SmallCache&) = delete;

 private:
  sqlite3* db_;
  int64_t pages_ = 0;  // the setting as PRAGMA cache_size gives it
  bool known_ = false;
};
