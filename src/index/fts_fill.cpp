#include "index/fts_fill.h"

#include <sqlite3.h>

#include <system_error>
#include <thread>
#include <utility>

#include "common/sqlite_handles.h"
#include "index/database.h"
#include "index/own_tables.h"
#include "index/small_cache.h"
#include "platform/thread_priority.h"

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

std::string storedText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// Whether every row's file still has the name and path the row was built
// with (nothing else writes `files` while a scan runs, but another process
// may have).
bool unchangedFiles(sqlite3* db, const std::vector<FtsRow>& rows) {
  SqliteStatement names(db, kFlushNameSql);
  if (!names.ok()) return false;
  for (const FtsRow& row : rows) {
    sqlite3_reset(names.get());
    sqlite3_bind_int64(names.get(), 1, row.id);
    if (sqlite3_step(names.get()) != SQLITE_ROW || storedText(names.get(), 0) != row.name ||
        storedText(names.get(), 1) != row.path) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A build of some rows' `fts` index on a thread of its own. The thread
// alone touches `index` and `built` until it is joined.
struct FtsBacklog::SideBuild {
  std::vector<FtsRow> rows;
  FtsSideIndex index;
  bool built = false;
  std::thread thread;
};

FtsBacklog::FtsBacklog(Database& db, bool background) : db_(db), background_(background) {}

FtsBacklog::~FtsBacklog() {
  if (side_ && side_->thread.joinable()) side_->thread.join();
}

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
  // FTS5 takes text up to its first NUL, as it is bound.
  const size_t nul = record.content.find('\0');
  if (nul != std::string::npos) record.content.resize(nul);
  if (record.content.empty()) {
    deferredWithoutText_ = true;
  } else {
    bytes_ += record.content.size();
    pending_.push_back({id, std::string(), std::string(), std::move(record.content)});
  }
  return true;
}

bool FtsBacklog::handOn() {
  if (pending_.empty()) return true;
  if (!side_ && startSideBuild()) return true;
  bool ok = writeKept(pending_, /*last=*/!side_);
  if (side_) ok = landSideBuild(/*last=*/pending_.empty()) && ok;
  return ok;
}

bool FtsBacklog::flush() {
  bool ok = true;
  if (!pending_.empty()) ok = writeKept(pending_, /*last=*/!side_);
  if (side_) ok = landSideBuild(/*last=*/pending_.empty()) && ok;
  return ok;
}

// Every row this writer deferred has its `fts` row once the transaction
// open on `fill` commits: the marker it set goes, unless another writer
// has moved it since. `cleared`: it goes with that commit. True unless
// clearing it failed.
bool FtsBacklog::clearOwnMarker(sqlite3* fill, bool& cleared) {
  cleared = false;
  if (!setMarker_ || deferredWithoutText_) return true;
  if (metaInteger(fill, kMetaFtsFillFrom) != std::optional<int64_t>(markedFrom_)) return true;
  cleared = setMetaInteger(fill, kMetaFtsFillFrom, std::nullopt);
  return cleared;
}

void FtsBacklog::markerCleared() {
  markedFrom_ = 0;
  setMarker_ = false;
}

// Writes `rows` through FTS5, in one transaction, and empties them; `last`:
// nothing else is owed after them. Kept as they were when that failed.
bool FtsBacklog::writeKept(std::vector<FtsRow>& rows, bool last) {
  FillConnection fill(db_);
  if (!fill.begin()) return false;
  SqliteStatement names(fill.get(), kFlushNameSql);
  SqliteStatement stmt(fill.get(), kFlushSql);
  bool ok = names.ok() && stmt.ok();
  for (const FtsRow& row : rows) {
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
    sqlite3_bind_text(stmt.get(), 4, row.content.data(), static_cast<int>(row.content.size()), SQLITE_STATIC);
    ok = sqlite3_step(stmt.get()) == SQLITE_DONE;
  }
  sqlite3_reset(names.get());
  sqlite3_reset(stmt.get());
  bool cleared = false;
  if (ok && last) ok = clearOwnMarker(fill.get(), cleared);
  if (!ok || !fill.commit()) {
    fill.rollback();
    return false;
  }
  if (cleared) markerCleared();
  if (&rows == &pending_) bytes_ = 0;
  rows.clear();
  return true;
}

// Hands the kept rows, with their names and paths as `files` holds them
// now, to a side build. False (and nothing handed on) when there cannot be
// one: the index's `fts` is not one it can build for, or no thread.
bool FtsBacklog::startSideBuild() {
  if (sideUnavailable_) return false;
  FillConnection fill(db_);
  if (!sideSpec_) sideSpec_ = readFtsTableSpec(fill.get());
  if (!sideSpec_) {
    sideUnavailable_ = true;
    return false;
  }
  SqliteStatement names(fill.get(), kFlushNameSql);
  if (!names.ok()) return false;
  std::vector<bool> removed(pending_.size(), false);
  for (size_t i = 0; i < pending_.size(); ++i) {
    FtsRow& row = pending_[i];
    sqlite3_reset(names.get());
    sqlite3_bind_int64(names.get(), 1, row.id);
    const int found = sqlite3_step(names.get());
    removed[i] = found == SQLITE_DONE;  // removed since: no row
    if (!removed[i] && found != SQLITE_ROW) return false;
    if (!removed[i]) {
      row.name = storedText(names.get(), 0);
      row.path = storedText(names.get(), 1);
    }
  }
  auto side = std::make_unique<SideBuild>();
  side->rows.reserve(pending_.size());
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (!removed[i]) side->rows.push_back(std::move(pending_[i]));
  }
  SideBuild* build = side.get();
  try {
    build->thread = std::thread([build, spec = *sideSpec_, lower = background_] {
      if (lower) lowerThreadPriority();
      build->built = build->index.build(spec, build->rows);
    });
  } catch (const std::system_error&) {
    // No thread: the rows go back, to be written by the writer.
    for (size_t i = 0, j = 0; i < pending_.size() && j < build->rows.size(); ++i) {
      if (pending_[i].id == build->rows[j].id) pending_[i] = std::move(build->rows[j++]);
    }
    return false;
  }
  side_ = std::move(side);
  pending_.clear();
  bytes_ = 0;
  return true;
}

// Waits for the side build and moves its rows in, in one transaction;
// `last`: nothing else is owed after them. When they cannot be moved in
// (the build failed, or a file's row changed meanwhile), the writer writes
// them through FTS5 instead; when that fails too, they are kept again.
bool FtsBacklog::landSideBuild(bool last) {
  side_->thread.join();
  std::unique_ptr<SideBuild> side = std::move(side_);
  if (side->built) {
    FillConnection fill(db_);
    if (fill.begin()) {
      bool ok = unchangedFiles(fill.get(), side->rows) && side->index.moveInto(fill.get(), side->rows);
      bool cleared = false;
      if (ok && last) ok = clearOwnMarker(fill.get(), cleared);
      if (ok && fill.commit()) {
        if (cleared) markerCleared();
        rowsBuiltApart_ += static_cast<int64_t>(side->rows.size());
        return true;
      }
      fill.rollback();
    }
  }
  if (writeKept(side->rows, last)) return true;
  // Kept for the next flush, as text that was never handed on is.
  for (FtsRow& row : side->rows) {
    bytes_ += row.content.size();
    pending_.push_back(std::move(row));
  }
  return false;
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
