#include "index/own_tables.h"

#include <sqlite3.h>

#include "common/sqlite_handles.h"
#include "index/small_cache.h"

namespace {

// AUTOINCREMENT: a position is never given twice, even after the oldest
// entries are trimmed. The update trigger logs the new id too in case an
// update moved a row to another id.
constexpr const char* kOwnTablesSql = R"sql(CREATE TABLE IF NOT EXISTS tw_meta(
    key TEXT PRIMARY KEY,
    value
);
CREATE TABLE IF NOT EXISTS tw_changes(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id INTEGER NOT NULL
);
CREATE TRIGGER IF NOT EXISTS tw_files_updated AFTER UPDATE ON files BEGIN
    INSERT INTO tw_changes(id) VALUES (old.id);
    INSERT INTO tw_changes(id) SELECT new.id WHERE new.id <> old.id;
END;
CREATE TRIGGER IF NOT EXISTS tw_files_deleted AFTER DELETE ON files BEGIN
    INSERT INTO tw_changes(id) VALUES (old.id);
END;
CREATE TABLE IF NOT EXISTS tw_name_index(
    part INTEGER PRIMARY KEY,
    data BLOB NOT NULL
);)sql";

// FTS5's merge settings for this program's writing pattern (text in large
// transactions): merges of 16 segments at a level instead of 4, and 16 MiB
// of terms held before a segment is written. A quarter to a third less work
// per byte of text indexed; searches still see few segments. Kept in the
// table's own settings, so older builds write with them too.
struct FtsSetting {
  const char* key;
  int64_t value;
};
constexpr FtsSetting kFtsSettings[] = {{"automerge", 16}, {"hashsize", 16777216}};

void ensureFtsSettings(sqlite3* writer) {
  for (const auto& [key, value] : kFtsSettings) {
    SqliteStatement present(writer, "SELECT 1 FROM fts_config WHERE k = ?");
    if (!present.ok()) return;
    sqlite3_bind_text(present.get(), 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(present.get()) == SQLITE_ROW) continue;  // set already, maybe by the user: kept
    SqliteStatement set(writer, "INSERT INTO fts(fts, rank) VALUES(?, ?)");
    if (!set.ok()) return;
    sqlite3_bind_text(set.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(set.get(), 2, value);
    sqlite3_step(set.get());
  }
}

}  // namespace

bool ensureOwnTables(sqlite3* writer) {
  if (!writer) return false;
  if (sqlite3_exec(writer, kOwnTablesSql, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  ensureFtsSettings(writer);
  return ensureNameOrderIndex(writer);
}

bool ensureNameOrderIndex(sqlite3* writer) {
  SqliteStatement present(writer, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_files_name'");
  if (!present.ok()) return false;
  if (sqlite3_step(present.get()) == SQLITE_ROW) return true;
  SqliteStatement any(writer, "SELECT 1 FROM files LIMIT 1");
  if (!any.ok()) return false;
  if (sqlite3_step(any.get()) != SQLITE_ROW) return true;  // empty: made after the first scan fills it
  // SQLite sorts the names in a buffer as large as the connection's page
  // cache before it sets sorted runs aside (in memory: temp_store), and a
  // record in that buffer costs about twice what it costs in a run. A small
  // cache while the index is made keeps the sort near the size of the names.
  SmallCache cache(writer, kBuildCacheKib);
  return sqlite3_exec(writer, "CREATE INDEX IF NOT EXISTS idx_files_name ON files(name COLLATE NOCASE);", nullptr,
                      nullptr, nullptr) == SQLITE_OK;
}

std::optional<int64_t> metaInteger(sqlite3* db, const char* key) {
  SqliteStatement stmt(db, "SELECT value FROM tw_meta WHERE key = ?");
  if (!stmt.ok()) return std::nullopt;
  sqlite3_bind_text(stmt.get(), 1, key, -1, SQLITE_STATIC);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER) {
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt.get(), 0);
}

bool setMetaInteger(sqlite3* writer, const char* key, std::optional<int64_t> value) {
  SqliteStatement stmt(writer, value ? "INSERT INTO tw_meta(key, value) VALUES(?1, ?2) "
                                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value"
                                     : "DELETE FROM tw_meta WHERE key = ?1");
  if (!stmt.ok()) return false;
  sqlite3_bind_text(stmt.get(), 1, key, -1, SQLITE_STATIC);
  if (value) sqlite3_bind_int64(stmt.get(), 2, *value);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::optional<int64_t> lastChangeSeq(sqlite3* db) {
  // The sequence SQLite keeps for the AUTOINCREMENT column: never lower than
  // any position given, also when every entry has been trimmed.
  SqliteStatement journal(db, "SELECT 1 FROM tw_changes LIMIT 0");
  if (!journal.ok()) return std::nullopt;
  SqliteStatement stmt(db, "SELECT seq FROM sqlite_sequence WHERE name = 'tw_changes'");
  if (!stmt.ok()) return std::nullopt;
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(stmt.get(), 0);
}
