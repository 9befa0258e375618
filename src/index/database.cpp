#include "index/database.h"

#include <sqlite3.h>

#include <optional>

#include "common/sqlite_handles.h"
#include "index/index_roots.h"
#include "index/match_expression.h"
#include "index/own_tables.h"
#include "platform/fs.h"

namespace {

// READWRITE | CREATE | FULLMUTEX
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
static_assert(kOpenFlags == 0x10006);

constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kSchemaSql = R"sql(CREATE TABLE IF NOT EXISTS files(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    parent TEXT NOT NULL,
    ext TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL DEFAULT 'other',
    size INTEGER NOT NULL DEFAULT 0,
    modified INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_files_kind ON files(kind);
CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(
    name,
    path,
    content,
    tokenize='unicode61 remove_diacritics 2',
    prefix='2 3'
);)sql";

constexpr const char* kUpsertSql = R"sql(INSERT INTO files(path, name, parent, ext, kind, size, modified, created)
VALUES(?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(path) DO UPDATE SET
    name = excluded.name,
    parent = excluded.parent,
    ext = excluded.ext,
    kind = excluded.kind,
    size = excluded.size,
    modified = excluded.modified,
    created = excluded.created
RETURNING id)sql";

// A file the scan found no row for: a plain insert, the id SQLite gives.
constexpr const char* kInsertSql = R"sql(INSERT INTO files(path, name, parent, ext, kind, size, modified, created)
VALUES(?, ?, ?, ?, ?, ?, ?, ?))sql";

constexpr const char* kFtsDeleteSql = "DELETE FROM fts WHERE rowid = ?";
constexpr const char* kFtsInsertSql = "INSERT INTO fts(rowid, name, path, content) VALUES(?, ?, ?, ?)";

constexpr const char* kSearchSql = R"sql(SELECT f.id, f.path, f.name, f.ext, f.kind, f.size, f.modified
FROM fts JOIN files f ON f.id = fts.rowid
WHERE fts MATCH ?
ORDER BY rank
LIMIT ?)sql";

// Rows under a folder, a page at a time. The path comparisons use the
// column's BINARY collation, byte for byte; no LIKE or GLOB, whose
// wildcards and case rules a path could trip.
constexpr const char* kFilesUnderSql =
    "SELECT id, path FROM files WHERE path > ?1 AND path < ?2 ORDER BY path LIMIT ?3";
// The same for a prefix that has no byte-wise upper bound (all 0xFF bytes).
constexpr const char* kFilesFromSql = "SELECT id, path FROM files WHERE path > ?1 ORDER BY path LIMIT ?2";

// Removal of many files: their `fts` rows, then their `files` rows, one
// statement each over a JSON list of ids. FTS5 writes its pending terms
// out as a new segment at every statement savepoint, and a delete from
// `files` opens one (its trigger): a statement per file would leave a
// segment per file, each merged again and again later.
constexpr const char* kRemoveFtsSql = "DELETE FROM fts WHERE rowid IN (SELECT value FROM json_each(?))";
constexpr const char* kRemoveFileSql = "DELETE FROM files WHERE id IN (SELECT value FROM json_each(?))";

// The least string above every string that starts with `prefix`: the
// prefix without its trailing 0xFF bytes, its last byte raised by one.
// None when the prefix is empty or all 0xFF.
std::optional<std::string> prefixUpperBound(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  if (prefix.empty()) return std::nullopt;
  prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

void execIgnoringResult(sqlite3* db, const char* sql) {
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A connection that only reads: no writes, and no temporary file either
// (a large sort would otherwise spill index text to disk).
void configureReader(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  execIgnoringResult(db, "PRAGMA query_only=1;");
  execIgnoringResult(db, "PRAGMA temp_store=MEMORY;");
  execIgnoringResult(db, "PRAGMA cache_size=-65536;");  // 64 MiB
}

// A connection that writes: a commit does not wait for the disk, and
// nothing spills to a temporary file.
void configureWriter(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  execIgnoringResult(db, "PRAGMA synchronous=OFF;");
  execIgnoringResult(db, "PRAGMA temp_store=MEMORY;");
  execIgnoringResult(db, "PRAGMA cache_size=-65536;");  // 64 MiB
}

// Another connection to the database file at `utf8Path` (which it never
// creates: the file is the writer's), opened with `threading` (a
// SQLITE_OPEN_*MUTEX flag) and set up by `configure`; null when the path is
// empty or the file cannot be opened.
SqliteConnection openOwnConnection(const std::string& utf8Path, int threading, void (*configure)(sqlite3*)) {
  if (utf8Path.empty()) return nullptr;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(utf8Path.c_str(), &raw, SQLITE_OPEN_READWRITE | threading, nullptr);
  SqliteConnection connection(raw);
  if (rc != SQLITE_OK) return nullptr;
  configure(connection.get());
  return connection;
}

// Opens `utf8Path` into `out` (which then owns the handle, even on failure).
bool openConnection(const std::string& utf8Path, SqliteConnection& out) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(utf8Path.c_str(), &raw, kOpenFlags, nullptr);
  out.reset(raw);
  return rc == SQLITE_OK;
}

bool runSchema(sqlite3* db) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, kSchemaSql, nullptr, nullptr, &error);
  sqlite3_free(error);  // never shown
  return rc == SQLITE_OK;
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  // Bound as a NUL-terminated string: text stops at an embedded NUL.
  sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text) : std::string();
}

}  // namespace

Database::~Database() { close(); }

bool Database::open(const NativeString& path) {
  close();
  createDirectories(parentPath(path), /*privateMode=*/true);  // failure shows below
  ensurePrivateFile(path);  // SQLite gives its -wal and -shm the same mode
  const std::string utf8Path = nativeToUtf8(path);

  if (!openConnection(utf8Path, writer_)) {
    close();
    return false;
  }
  sqlite3_busy_timeout(writer_.get(), kBusyTimeoutMs);
  // Pages of a new index (a file that exists keeps its own; this must come
  // before the switch to WAL, which writes the file's header). A scan writes
  // every page into the log and back into the file, a few system calls a
  // page, and FTS5 writes its segments again each time it merges them: with
  // 4 KiB pages a quarter of the writer's time went to those calls. Larger
  // pages than 16 KiB made searches slower, as each row read brings in its
  // whole page.
  execIgnoringResult(writer_.get(), "PRAGMA page_size=16384;");
  execIgnoringResult(writer_.get(), "PRAGMA journal_mode=WAL;");
  configureWriter(writer_.get());
  if (!runSchema(writer_.get()) || !ensureOwnTables(writer_.get()) || !prepareWriter()) {
    close();
    return false;
  }
  ensureRootsTable(writer_.get());  // the remembered roots; without it nothing is rescanned or watched

  if (!openConnection(utf8Path, reader_)) {
    close();
    return false;
  }
  configureReader(reader_.get());
  return true;
}

void Database::close() {
  // The statements first: a connection with statements left does not close.
  upsertStmt_ = SqliteStatement();
  insertStmt_ = SqliteStatement();
  ftsDeleteStmt_ = SqliteStatement();
  ftsInsertStmt_ = SqliteStatement();
  writer_.reset();
  reader_.reset();
  inTransaction_ = false;
}

bool Database::ensureSchema() { return writer_ && runSchema(writer_.get()); }

int64_t Database::countFiles() const {
  SqliteStatement stmt(reader_.get(), "SELECT count(*) FROM files");
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_int64(stmt.get(), 0);
}

std::string Database::content(int64_t id) const {
  SqliteStatement stmt(reader_.get(), "SELECT content FROM fts WHERE rowid = ?");
  if (!stmt.ok()) return std::string();
  sqlite3_bind_int64(stmt.get(), 1, id);
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) return std::string();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  if (!text) return std::string();
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
}

bool Database::updateContent(int64_t id, const std::string& text) {
  SqliteStatement stmt(writer_.get(), "UPDATE fts SET content = ? WHERE rowid = ?");
  if (!stmt.ok()) return false;
  bindText(stmt.get(), 1, text);
  sqlite3_bind_int64(stmt.get(), 2, id);
  if (sqlite3_step(stmt.get()) != SQLITE_DONE) return false;
  if (sqlite3_changes(writer_.get()) > 0) return true;
  // A file whose `fts` row the fill has not written yet gets it now, with
  // this text; an id without a `files` row gets nothing.
  SqliteStatement insert(writer_.get(), "INSERT INTO fts(rowid, name, path, content) SELECT id, name, path, ? FROM files WHERE id = ?");
  if (!insert.ok()) return false;
  bindText(insert.get(), 1, text);
  sqlite3_bind_int64(insert.get(), 2, id);
  return sqlite3_step(insert.get()) == SQLITE_DONE;
}

bool Database::prepareWriter() {
  const auto prepare = [this](const char* sql, SqliteStatement& out) {
    out = SqliteStatement(writer_.get(), sql);
    return out.ok();
  };
  return prepare(kUpsertSql, upsertStmt_) && prepare(kInsertSql, insertStmt_) &&
         prepare(kFtsDeleteSql, ftsDeleteStmt_) && prepare(kFtsInsertSql, ftsInsertStmt_);
}

bool Database::begin() {
  if (!writer_) return false;
  if (inTransaction_) return true;
  if (sqlite3_exec(writer_.get(), "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  inTransaction_ = true;
  return true;
}

bool Database::commit() {
  if (!writer_ || !inTransaction_) return false;
  const int rc = sqlite3_exec(writer_.get(), "COMMIT;", nullptr, nullptr, nullptr);
  inTransaction_ = false;
  return rc == SQLITE_OK;
}

void Database::rollback() {
  if (!writer_ || !inTransaction_) return;
  execIgnoringResult(writer_.get(), "ROLLBACK;");
  inTransaction_ = false;
}

bool Database::upsert(const FileRecord& record) {
  int64_t id = 0;
  return upsert(record, id);
}

namespace {

void bindFileRow(sqlite3_stmt* stmt, const FileRecord& record) {
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  bindText(stmt, 1, record.path);
  bindText(stmt, 2, record.name);
  bindText(stmt, 3, record.parent);
  bindText(stmt, 4, record.ext);
  bindText(stmt, 5, record.kind);
  sqlite3_bind_int64(stmt, 6, record.size);
  sqlite3_bind_int64(stmt, 7, record.modified);
  sqlite3_bind_int64(stmt, 8, record.created);
}

}  // namespace

bool Database::insertFileRow(const FileRecord& record, int64_t& storedId) {
  if (!writer_ || !insertStmt_.ok()) return false;
  bindFileRow(insertStmt_.get(), record);
  const int rc = sqlite3_step(insertStmt_.get());
  sqlite3_reset(insertStmt_.get());
  if (rc == SQLITE_DONE) {
    storedId = sqlite3_last_insert_rowid(writer_.get());
    return true;
  }
  // The path has a row after all (written since the caller looked): only
  // that statement failed; the row is updated instead.
  if (rc == SQLITE_CONSTRAINT) return upsertFileRow(record, storedId);
  return false;
}

bool Database::upsertFileRow(const FileRecord& record, int64_t& storedId) {
  if (!writer_ || !upsertStmt_.ok()) return false;
  bindFileRow(upsertStmt_.get(), record);
  if (sqlite3_step(upsertStmt_.get()) != SQLITE_ROW) {
    sqlite3_reset(upsertStmt_.get());
    return false;
  }
  storedId = sqlite3_column_int64(upsertStmt_.get(), 0);
  sqlite3_reset(upsertStmt_.get());
  return true;
}

bool Database::upsert(const FileRecord& record, int64_t& storedId) {
  int64_t id = 0;
  if (!upsertFileRow(record, id)) return false;
  storedId = id;

  sqlite3_reset(ftsDeleteStmt_.get());
  sqlite3_clear_bindings(ftsDeleteStmt_.get());
  sqlite3_bind_int64(ftsDeleteStmt_.get(), 1, id);
  sqlite3_step(ftsDeleteStmt_.get());  // finds nothing for a new file
  sqlite3_reset(ftsDeleteStmt_.get());

  sqlite3_reset(ftsInsertStmt_.get());
  sqlite3_clear_bindings(ftsInsertStmt_.get());
  sqlite3_bind_int64(ftsInsertStmt_.get(), 1, id);
  bindText(ftsInsertStmt_.get(), 2, record.name);
  bindText(ftsInsertStmt_.get(), 3, record.path);
  bindText(ftsInsertStmt_.get(), 4, record.content);
  const int rc = sqlite3_step(ftsInsertStmt_.get());
  sqlite3_reset(ftsInsertStmt_.get());
  return rc == SQLITE_DONE;
}

std::vector<StoredPath> Database::filesUnder(const std::string& prefix, const std::string& after,
                                            int limit) const {
  std::vector<StoredPath> rows;
  if (!writer_ || prefix.empty() || limit <= 0) return rows;
  const std::optional<std::string> upper = prefixUpperBound(prefix);
  SqliteStatement stmt(writer_.get(), upper ? kFilesUnderSql : kFilesFromSql);
  if (!stmt.ok()) return rows;
  // Paging starts after the prefix itself: a row named exactly like the
  // folder is not under it.
  bindText(stmt.get(), 1, after < prefix ? prefix : after);
  int next = 2;
  if (upper) bindText(stmt.get(), next++, *upper);
  sqlite3_bind_int(stmt.get(), next, limit);
  rows.reserve(static_cast<size_t>(limit));
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    StoredPath row;
    row.id = sqlite3_column_int64(stmt.get(), 0);
    row.path = columnText(stmt.get(), 1);
    // Checked here too, byte for byte: only rows under the prefix leave.
    if (row.path.compare(0, prefix.size(), prefix) != 0) break;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool Database::removeFiles(std::span<const int64_t> ids) {
  if (!writer_ || !inTransaction_) return false;
  if (ids.empty()) return true;
  std::string list = "[";
  for (const int64_t id : ids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  list += ']';
  SqliteStatement ftsDelete(writer_.get(), kRemoveFtsSql);
  SqliteStatement fileDelete(writer_.get(), kRemoveFileSql);
  if (!ftsDelete.ok() || !fileDelete.ok()) return false;
  if (sqlite3_exec(writer_.get(), "SAVEPOINT remove_files;", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  const auto run = [&list](sqlite3_stmt* stmt) {
    sqlite3_bind_text(stmt, 1, list.data(), static_cast<int>(list.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
  };
  if (!run(ftsDelete.get()) || !run(fileDelete.get())) {
    // Undo this call's deletes only; the transaction's other work stays.
    execIgnoringResult(writer_.get(), "ROLLBACK TO remove_files;");
    execIgnoringResult(writer_.get(), "RELEASE remove_files;");
    return false;
  }
  return sqlite3_exec(writer_.get(), "RELEASE remove_files;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string Database::filePath() const {
  if (!writer_) return std::string();
  const char* path = sqlite3_db_filename(writer_.get(), "main");
  return path ? std::string(path) : std::string();
}

std::vector<SearchHit> Database::search(const std::string& query, int limit) const {
  return searchOn(reader_.get(), query, limit);
}

SqliteConnection Database::openSearchConnection() const {
  return openOwnConnection(filePath(), SQLITE_OPEN_FULLMUTEX, configureReader);
}

SqliteConnection Database::openWriteConnection() const {
  return openOwnConnection(filePath(), SQLITE_OPEN_NOMUTEX, configureWriter);
}

void Database::setStopCheck(sqlite3* connection, int (*shouldStop)(void*), void* context) {
  if (connection) sqlite3_progress_handler(connection, shouldStop ? kStopCheckInterval : 0, shouldStop, context);
}

std::vector<SearchHit> Database::searchOn(sqlite3* connection, const std::string& query, int limit,
                                          bool* completed) {
  if (completed) *completed = false;
  std::vector<SearchHit> hits;
  if (!connection) return hits;
  const std::string expression = buildMatchExpression(query);
  if (expression.empty()) {
    if (completed) *completed = true;
    return hits;
  }
  SqliteStatement stmt(connection, kSearchSql);
  if (!stmt.ok()) return hits;
  bindText(stmt.get(), 1, expression);
  sqlite3_bind_int(stmt.get(), 2, limit);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    SearchHit hit;
    hit.id = sqlite3_column_int64(stmt.get(), 0);
    hit.path = columnText(stmt.get(), 1);
    hit.name = columnText(stmt.get(), 2);
    hit.ext = columnText(stmt.get(), 3);
    hit.kind = columnText(stmt.get(), 4);
    hit.size = sqlite3_column_int64(stmt.get(), 5);
    hit.modified = sqlite3_column_int64(stmt.get(), 6);
    hits.push_back(std::move(hit));
  }
  if (completed) *completed = rc == SQLITE_DONE;
  return hits;
}
