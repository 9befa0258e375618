/*
 * Finds, removes and moves rows of `files` by their path, reaching the matching `fts` row through
 * the same id. Work on a folder goes in pages: rowsUnder reads up to `limit` rows of a path range
 * into memory, and the caller then removes or rewrites them, which takes them out of the range for
 * the next page. The moves wrap their writes in a Savepoint, so a failure undoes that call alone
 * and leaves the caller's transaction open. Apart from storedIdAt, the public calls refuse to run
 * outside a transaction.
 */
#include "index/path_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/database.h"

namespace {

constexpr const char* kIdAtSql = "SELECT id FROM files WHERE path = ?";
// The rows under a folder, the first `limit` in path order. The range test
// uses the column's BINARY collation, byte for byte; rows leave the range
// as they are moved, so each page starts from the prefix again.
constexpr const char* kRowsUnderSql =
    "SELECT id, path, parent FROM files WHERE path > ?1 AND path < ?2 ORDER BY path LIMIT ?3";
constexpr const char* kMoveFileSql = "UPDATE files SET path = ?, name = ?, parent = ?, ext = ? WHERE id = ?";
constexpr const char* kMoveUnderSql = "UPDATE files SET path = ?, parent = ? WHERE id = ?";
constexpr const char* kRenameFtsSql = "UPDATE fts SET name = ?, path = ? WHERE rowid = ?";
constexpr const char* kRepathFtsSql = "UPDATE fts SET path = ? WHERE rowid = ?";

struct Row {
  int64_t id = 0;
  std::string path;
  std::string parent;
};

// SQLITE_TRANSIENT makes SQLite take its own copy, so the string may change or go away before the
// statement is stepped.
void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  // As the writer binds it: text stops at an embedded NUL.
  sqlite3_bind_text(stmt, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text) : std::string();
}

// Runs one prepared statement to its end and makes it ready again.
bool stepDone(sqlite3_stmt* stmt) {
  // An UPDATE that matches no row also ends in SQLITE_DONE, so a file that has no `fts` row still
  // counts as moved.
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE;
}

// The first `limit` rows under `prefix` (a folder and its separator).
bool rowsUnder(sqlite3* writer, const std::string& prefix, int limit, std::vector<Row>& rows) {
  rows.clear();
  // The least string above every string that starts with the prefix: its
  // separator raised by one (a separator is never 0xFF).
  std::string upper = prefix;
  // With "/data/" the bound becomes "/data0", since '0' is the byte after '/': "/data/x" lies
  // inside the range and "/data2/x" outside. The prefix must not be empty; callers build it by
  // appending the separator.
  upper.back() = static_cast<char>(upper.back() + 1);
  SqliteStatement stmt(writer, kRowsUnderSql);
  if (!stmt.ok()) return false;
  bindText(stmt.get(), 1, prefix);
  bindText(stmt.get(), 2, upper);
  sqlite3_bind_int(stmt.get(), 3, limit);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_int64(stmt.get(), 0), columnText(stmt.get(), 1), columnText(stmt.get(), 2)});
  }
  return rc == SQLITE_DONE;
}

// The writes of one call as one unit inside the caller's transaction: all
// of them or none.
class Savepoint {
 public:
  explicit Savepoint(sqlite3* writer) : writer_(writer) {
    open_ = sqlite3_exec(writer_, "SAVEPOINT path_rows;", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Runs on every early return. ROLLBACK TO undoes the writes but keeps the savepoint itself, so a
  // RELEASE has to follow to take it off the stack.
  ~Savepoint() {
    if (!open_) return;
    sqlite3_exec(writer_, "ROLLBACK TO path_rows;", nullptr, nullptr, nullptr);
    sqlite3_exec(writer_, "RELEASE path_rows;", nullptr, nullptr, nullptr);
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  bool isOpen() const { return open_; }
  // A failed release leaves `open_` set, so the destructor still rolls the writes back.
  bool release() {
    open_ = sqlite3_exec(writer_, "RELEASE path_rows;", nullptr, nullptr, nullptr) != SQLITE_OK;
    return !open_;
  }

 private:
  sqlite3* writer_;
  bool open_ = false;
};

}  // namespace

int64_t storedIdAt(const Database& db, const std::string& path) {
  SqliteStatement stmt(db.writerHandle(), kIdAtSql);
  if (!stmt.ok()) return 0;
  bindText(stmt.get(), 1, path);
  return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

int64_t removeRowsAt(Database& db, const std::string& path, char separator, int limit, bool& more) {
  more = false;
  if (!db.inTransaction() || path.empty() || limit <= 0) return -1;
  std::vector<int64_t> ids;
  if (const int64_t id = storedIdAt(db, path); id != 0) ids.push_back(id);
  std::vector<Row> rows;
  if (!rowsUnder(db.writerHandle(), path + separator, limit, rows)) return -1;
  for (const Row& row : rows) ids.push_back(row.id);
  if (!db.removeFiles(ids)) return -1;
  // A full page only hints at more rows. With limit 100 and 200 files under the folder, the first
  // two calls both set `more` and the third finds nothing. The row at `path` itself is not part of
  // the page, so a call can remove limit + 1 files.
  more = rows.size() == static_cast<size_t>(limit);
  return static_cast<int64_t>(ids.size());
}

int64_t removeFilesAt(Database& db, std::span<const std::string> paths, char separator,
                      std::vector<std::string>& folders) {
  if (!db.inTransaction()) return -1;
  std::vector<int64_t> ids;
  std::vector<Row> under;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    // One row is enough to tell that the path has files under it.
    if (!rowsUnder(db.writerHandle(), path + separator, 1, under)) return -1;
    if (!under.empty()) {
      // Appended to what the caller's list already holds; it is not cleared here.
      folders.push_back(path);
    } else if (const int64_t id = storedIdAt(db, path); id != 0) {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  // A path given twice yields the same id twice; without this the returned count would be too
  // high.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (!db.removeFiles(ids)) return -1;
  return static_cast<int64_t>(ids.size());
}

bool moveFileRow(Database& db, const std::string& from, const MovedFileName& to, bool& moved) {
  moved = false;
  sqlite3* writer = db.writerHandle();
  if (!db.inTransaction() || from.empty() || to.path.empty()) return false;
  const int64_t id = storedIdAt(db, from);
  // Nothing stored at `from` is a success, told apart by `moved` staying false.
  if (id == 0) return true;
  SqliteStatement file(writer, kMoveFileSql);
  SqliteStatement fts(writer, kRenameFtsSql);
  Savepoint unit(writer);
  if (!file.ok() || !fts.ok() || !unit.isOpen()) return false;
  bindText(file.get(), 1, to.path);
  bindText(file.get(), 2, to.name);
  bindText(file.get(), 3, to.parent);
  bindText(file.get(), 4, to.ext);
  sqlite3_bind_int64(file.get(), 5, id);
  bindText(fts.get(), 1, to.name);
  bindText(fts.get(), 2, to.path);
  sqlite3_bind_int64(fts.get(), 3, id);
  // The order matters: the second write is tried only if the first worked, and `moved` is set only
  // once the savepoint is released.
  if (!stepDone(file.get()) || !stepDone(fts.get()) || !unit.release()) return false;
  moved = true;
  return true;
}

// `to` must not lie under `from`: rows moved from "/a" to "/a/b" would still be under "/a", and
// the next call would move them again.
int64_t moveRowsUnder(Database& db, const std::string& from, const std::string& to, char separator, int limit) {
  sqlite3* writer = db.writerHandle();
  if (!db.inTransaction() || from.empty() || to.empty() || limit <= 0) return -1;
  const std::string fromPrefix = from + separator;
  const std::string toPrefix = to + separator;
  std::vector<Row> rows;
  // The whole page is in memory before the first update, so changing paths can't disturb the scan
  // that finds them.
  if (!rowsUnder(writer, fromPrefix, limit, rows)) return -1;
  if (rows.empty()) return 0;
  SqliteStatement file(writer, kMoveUnderSql);
  SqliteStatement fts(writer, kRepathFtsSql);
  Savepoint unit(writer);
  if (!file.ok() || !fts.ok() || !unit.isOpen()) return -1;
  for (const Row& row : rows) {
    // Moving "/a" to "/b" turns "/a/x/f.txt" into "/b/" plus "x/f.txt", and its parent "/a/x" into
    // "/b/x". The parent of "/a/f.txt" is "/a", shorter than the prefix "/a/", so it becomes "/b".
    const std::string path = toPrefix + row.path.substr(fromPrefix.size());
    // A file directly in the folder has the folder itself as its parent.
    std::string parent = to;
    if (row.parent.size() > fromPrefix.size() && row.parent.compare(0, fromPrefix.size(), fromPrefix) == 0) {
      parent = toPrefix + row.parent.substr(fromPrefix.size());
    }
    bindText(file.get(), 1, path);
    bindText(file.get(), 2, parent);
    sqlite3_bind_int64(file.get(), 3, row.id);
    bindText(fts.get(), 1, path);
    sqlite3_bind_int64(fts.get(), 2, row.id);
    // Leaving here also undoes the rows already moved in this loop, through the destructor of
    // `unit`.
    if (!stepDone(file.get()) || !stepDone(fts.get())) return -1;
  }
  if (!unit.release()) return -1;
  return static_cast<int64_t>(rows.size());
}
