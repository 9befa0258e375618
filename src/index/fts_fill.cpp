#include "index/fts_fill.h"

#include <sqlite3.h>

#include "index/database.h"
#include "index/own_tables.h"
#include "index/sqlite_statement.h"

namespace {

constexpr const char* kFlushSql =
    "INSERT OR REPLACE INTO fts(rowid, name, path, content) SELECT id, name, path, ?2 FROM files WHERE id = ?1";
constexpr const char* kFillSql =
    "INSERT INTO fts(rowid, name, path, content) SELECT id, name, path, '' FROM files WHERE id = ?";
// The files from an id on that have no `fts` row. FTS5 keeps one row per
// document in its docsize table; asking it there is much cheaper than
// through the full-text table.
constexpr const char* kMissingSql =
    "SELECT f.id FROM files f WHERE f.id >= ?1 AND NOT EXISTS (SELECT 1 FROM fts_docsize d WHERE d.id = f.id) "
    "ORDER BY f.id LIMIT ?2";
constexpr const char* kMissingFallbackSql =
    "SELECT f.id FROM files f WHERE f.id >= ?1 AND NOT EXISTS (SELECT 1 FROM fts WHERE fts.rowid = f.id) "
    "ORDER BY f.id LIMIT ?2";

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// Up to `limit` ids from `from` on that lack their `fts` row.
bool missingIds(sqlite3* db, int64_t from, int64_t limit, std::vector<int64_t>& out) {
  out.clear();
  SqliteStatement primary(db, kMissingSql);
  SqliteStatement fallback(primary.ok() ? nullptr : db, kMissingFallbackSql);
  sqlite3_stmt* stmt = primary.ok() ? primary.get() : fallback.get();
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, from);
  sqlite3_bind_int64(stmt, 2, limit);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.push_back(sqlite3_column_int64(stmt, 0));
  return rc == SQLITE_DONE;
}

}  // namespace

bool FtsBacklog::insert(const FileRecord& record, int64_t& id) {
  if (!db_.upsertFileRow(record, id)) return false;
  // The marker goes down to the first id this writer leaves without its
  // `fts` row, in the same transaction as that row: no crash can separate
  // them. Ids only grow, so once is enough.
  if (markedFrom_ == 0 || id < markedFrom_) {
    const std::optional<int64_t> marker = metaInteger(db_.writerHandle(), kMetaFtsFillFrom);
    setMarker_ = !marker || *marker > id;
    if (setMarker_) setMetaInteger(db_.writerHandle(), kMetaFtsFillFrom, id);
    markedFrom_ = id;
  }
  if (record.content.empty()) {
    deferredWithoutText_ = true;
  } else {
    bytes_ += record.content.size();
    pending_.push_back({id, record.content});
  }
  return true;
}

bool FtsBacklog::flush() {
  if (pending_.empty()) return true;
  if (!db_.begin()) return false;
  SqliteStatement stmt(db_.writerHandle(), kFlushSql);
  bool ok = stmt.ok();
  for (const Pending& row : pending_) {
    if (!ok) break;
    sqlite3_reset(stmt.get());
    sqlite3_bind_int64(stmt.get(), 1, row.id);
    sqlite3_bind_text(stmt.get(), 2, row.content.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
  }
  // Every row this writer deferred now has its `fts` row: the marker it set
  // goes, unless another writer has moved it since.
  if (ok && setMarker_ && !deferredWithoutText_ &&
      metaInteger(db_.writerHandle(), kMetaFtsFillFrom) == std::optional<int64_t>(markedFrom_)) {
    ok = setMetaInteger(db_.writerHandle(), kMetaFtsFillFrom, std::nullopt);
    markedFrom_ = 0;
    setMarker_ = false;
  }
  if (!ok) {
    db_.rollback();
    return false;
  }
  pending_.clear();
  bytes_ = 0;
  return db_.commit();
}

bool ftsFillPending(Database& db) { return metaInteger(db.writerHandle(), kMetaFtsFillFrom).has_value(); }

bool completeFtsFill(Database& db, const std::atomic<bool>* stop) {
  sqlite3* writer = db.writerHandle();
  std::optional<int64_t> marker = metaInteger(writer, kMetaFtsFillFrom);
  if (!marker) return true;
  int64_t from = *marker;
  std::vector<int64_t> ids;
  while (!stopped(stop)) {
    if (!db.begin()) return false;
    if (!missingIds(writer, from, kFtsFillRowsPerTransaction, ids)) {
      db.rollback();
      return false;
    }
    SqliteStatement fill(writer, kFillSql);
    bool ok = fill.ok();
    for (size_t i = 0; ok && i < ids.size(); ++i) {
      sqlite3_reset(fill.get());
      sqlite3_bind_int64(fill.get(), 1, ids[i]);
      ok = sqlite3_step(fill.get()) == SQLITE_DONE;
      // Checked within the transaction too: a cancel is not kept waiting
      // for a whole transaction's rows.
      if ((i & 1023) == 1023 && stopped(stop)) {
        ids.resize(i + 1);
        break;
      }
    }
    const bool done = ok && ids.size() < static_cast<size_t>(kFtsFillRowsPerTransaction) && !stopped(stop);
    if (ok) {
      from = ids.empty() ? from : ids.back() + 1;
      ok = setMetaInteger(writer, kMetaFtsFillFrom, done ? std::nullopt : std::optional<int64_t>(from));
    }
    if (!ok) {
      db.rollback();
      return false;
    }
    if (!db.commit()) return false;
    if (done) return true;
  }
  return false;
}
