#include "index/fts_fill.h"

#include <sqlite3.h>

#include <utility>

#include "common/sqlite_handles.h"
#include "index/database.h"
#include "index/own_tables.h"
#include "index/small_cache.h"

namespace {

// A kept file's name and path are read first and its row is then written
// with VALUES: FTS5 writes its pending terms out as a new segment at every
// statement savepoint, and INSERT ... SELECT opens one per statement, so one
// statement per file would turn a large transaction into a segment per file
// (twice the work per byte of text, mostly merging).
constexpr const char* kFlushNameSql = "SELECT name, path FROM files WHERE id = ?";
constexpr const char* kFlushSql = "INSERT OR REPLACE INTO fts(rowid, name, path, content) VALUES(?, ?, ?, ?)";
// A run of files without `fts` rows, filled by one statement: FTS5 takes
// a whole range several times faster than row by row.
constexpr const char* kFillRangeSql =
    "INSERT INTO fts(rowid, name, path, content) SELECT id, name, path, '' FROM files WHERE id BETWEEN ? AND ?";
// The ids of `files` and of FTS5's per-document table (one row per `fts`
// row), both ascending from an id: walked side by side, they tell which
// files lack their `fts` row without a lookup per file.
constexpr const char* kFileIdsSql = "SELECT id FROM files WHERE id >= ? ORDER BY id";
constexpr const char* kTextIdsSql = "SELECT id FROM fts_docsize WHERE id >= ? ORDER BY id";
constexpr const char* kTextIdsFallbackSql = "SELECT rowid FROM fts WHERE rowid >= ? ORDER BY rowid";

// Fills write through a connection of their own, opened for the one fill
// (Database::openWriteConnection says why).
class FillConnection {
 public:
  explicit FillConnection(Database& db) : connection_(db.openWriteConnection()) {}
  sqlite3* get() const { return connection_.get(); }
  bool begin() { return exec("BEGIN IMMEDIATE"); }
  bool commit() { return exec("COMMIT"); }
  void rollback() { exec("ROLLBACK"); }

 private:
  bool exec(const char* sql) {
    return connection_ && sqlite3_exec(connection_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  SqliteConnection connection_;
};

struct IdRange {
  int64_t first = 0;
  int64_t last = 0;
};

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// From `from` on, the ranges of files that lack their `fts` row (each range
// holds no file that has one), covering at most `limit` files. `next` is
// where to go on from; false when the ids could not be read.
bool missingRanges(sqlite3* db, int64_t from, int64_t limit, std::vector<IdRange>& out, int64_t& next) {
  out.clear();
  next = from;
  SqliteStatement files(db, kFileIdsSql);
  SqliteStatement primary(db, kTextIdsSql);
  SqliteStatement fallback(primary.ok() ? nullptr : db, kTextIdsFallbackSql);
  sqlite3_stmt* texts = primary.ok() ? primary.get() : fallback.get();
  if (!files.ok() || !texts) return false;
  sqlite3_bind_int64(files.get(), 1, from);
  sqlite3_bind_int64(texts, 1, from);
  int textRc = sqlite3_step(texts);
  int64_t taken = 0;
  bool inRange = false;
  int rc;
  while (taken < limit && (rc = sqlite3_step(files.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(files.get(), 0);
    while (textRc == SQLITE_ROW && sqlite3_column_int64(texts, 0) < id) textRc = sqlite3_step(texts);
    if (textRc != SQLITE_ROW && textRc != SQLITE_DONE) return false;
    const bool hasText = textRc == SQLITE_ROW && sqlite3_column_int64(texts, 0) == id;
    next = id + 1;
    if (hasText) {
      inRange = false;
      continue;
    }
    if (inRange) {
      out.back().last = id;
    } else {
      out.push_back({id, id});
      inRange = true;
    }
    ++taken;
  }
  if (taken < limit) {
    if (rc != SQLITE_DONE) return false;
    next = -1;  // every file seen
  }
  return true;
}

}  // namespace

bool FtsBacklog::insert(FileRecord record, int64_t& id) {
  if (!db_.insertFileRow(record, id)) return false;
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
    pending_.push_back({id, std::move(record.content)});
  }
  return true;
}

bool FtsBacklog::flush() {
  if (pending_.empty()) return true;
  FillConnection fill(db_);
  if (!fill.begin()) return false;
  SqliteStatement names(fill.get(), kFlushNameSql);
  SqliteStatement stmt(fill.get(), kFlushSql);
  bool ok = names.ok() && stmt.ok();
  for (const Pending& row : pending_) {
    if (!ok) break;
    sqlite3_reset(names.get());
    sqlite3_bind_int64(names.get(), 1, row.id);
    const int found = sqlite3_step(names.get());
    if (found == SQLITE_DONE) continue;  // removed since: no row
    ok = found == SQLITE_ROW;
    if (!ok) break;
    sqlite3_reset(stmt.get());
    sqlite3_bind_int64(stmt.get(), 1, row.id);
    // The name and path stay valid until `names` steps again.
    for (int column = 0; column < 2; ++column) {
      sqlite3_bind_text(stmt.get(), column + 2, reinterpret_cast<const char*>(sqlite3_column_text(names.get(), column)),
                        sqlite3_column_bytes(names.get(), column), SQLITE_STATIC);
    }
    // As the writer binds it: text stops at an embedded NUL.
    sqlite3_bind_text(stmt.get(), 4, row.content.c_str(), -1, SQLITE_STATIC);
    ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
  }
  sqlite3_reset(names.get());
  sqlite3_reset(stmt.get());
  // Every row this writer deferred now has its `fts` row: the marker it set
  // goes, unless another writer has moved it since.
  const bool clearMarker = ok && setMarker_ && !deferredWithoutText_ &&
                           metaInteger(fill.get(), kMetaFtsFillFrom) == std::optional<int64_t>(markedFrom_);
  if (clearMarker) ok = setMetaInteger(fill.get(), kMetaFtsFillFrom, std::nullopt);
  if (!ok || !fill.commit()) {
    fill.rollback();
    return false;
  }
  if (clearMarker) {
    markedFrom_ = 0;
    setMarker_ = false;
  }
  pending_.clear();
  bytes_ = 0;
  return true;
}

bool ftsFillPending(Database& db) { return metaInteger(db.writerHandle(), kMetaFtsFillFrom).has_value(); }

bool completeFtsFill(Database& db, const std::atomic<bool>* stop) {
  if (!metaInteger(db.writerHandle(), kMetaFtsFillFrom)) return true;
  // The writer's pages are given back first: the fill's commits leave them
  // out of date, and after a large scan they would stand beside the fill's
  // own at the scan's peak of memory. (Not so for each backlog flush: given
  // back and taken again that often, the memory costs more time than the
  // reads it saves.)
  SmallCache writerCache(db.writerHandle(), kBuildCacheKib);
  FillConnection fill(db);
  sqlite3* connection = fill.get();
  if (!connection) return false;
  const std::optional<int64_t> marker = metaInteger(connection, kMetaFtsFillFrom);
  if (!marker) return true;
  int64_t from = *marker;
  std::vector<IdRange> ranges;
  while (!stopped(stop)) {
    if (!fill.begin()) return false;
    int64_t next = 0;
    bool ok = missingRanges(connection, from, kFtsFillRowsPerTransaction, ranges, next);
    SqliteStatement range(connection, kFillRangeSql);
    ok = ok && range.ok();
    for (size_t i = 0; ok && i < ranges.size(); ++i) {
      sqlite3_reset(range.get());
      sqlite3_bind_int64(range.get(), 1, ranges[i].first);
      sqlite3_bind_int64(range.get(), 2, ranges[i].last);
      ok = sqlite3_step(range.get()) == SQLITE_DONE;
    }
    // The marker moves on with the work done, in the same transaction.
    const bool done = next < 0;
    if (ok) ok = setMetaInteger(connection, kMetaFtsFillFrom, done ? std::nullopt : std::optional<int64_t>(next));
    if (!ok || !fill.commit()) {
      fill.rollback();
      return false;
    }
    if (done) return true;
    from = next;
  }
  return false;
}
