/*
 * Reads the connection's cache size, lowers it while the object lives and puts it back in the
 * destructor; if the first read fails, both ends leave the setting alone.
 */
#include "index/small_cache.h"

#include <sqlite3.h>

#include <string>

#include "common/sqlite_handles.h"
#include "platform/freed_memory.h"

namespace {

void setCacheSize(sqlite3* db, int64_t value) {
  const std::string sql = "PRAGMA cache_size=" + std::to_string(value) + ";";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

SmallCache::SmallCache(sqlite3* db, int kib) : db_(db) {
  if (!db_) return;
  {
    // This scope finalizes the reading statement before the setting changes.
    SqliteStatement current(db_, "PRAGMA cache_size");
    known_ = current.ok() && sqlite3_step(current.get()) == SQLITE_ROW;
    if (known_) pages_ = sqlite3_column_int64(current.get(), 0);
  }
  if (!known_) return;
  setCacheSize(db_, -static_cast<int64_t>(kib));  // negative: KiB
  sqlite3_db_release_memory(db_);
  returnFreedMemory();
}

SmallCache::~SmallCache() {
  if (known_) setCacheSize(db_, pages_);
}
