/*
 * Stores index roots and their three options in the table tw_roots, one row per path. Writing goes
 * through the writer connection and reading through the reader; ensureRootsTable has to have
 * created the table before either finds it.
 */
#include "index/index_roots.h"

#include <sqlite3.h>

#include "common/sqlite_handles.h"
#include "index/database.h"

namespace {

constexpr const char* kRootsSchemaSql = R"sql(CREATE TABLE IF NOT EXISTS tw_roots(
    path TEXT PRIMARY KEY,
    skip_system INTEGER NOT NULL DEFAULT 1,
    extract_content INTEGER NOT NULL DEFAULT 1,
    index_cloud_content INTEGER NOT NULL DEFAULT 0
))sql";

// A path already stored keeps its row and takes the new options, so remembering a root twice
// leaves one entry.
constexpr const char* kRememberSql = R"sql(INSERT INTO tw_roots(path, skip_system, extract_content, index_cloud_content)
VALUES(?, ?, ?, ?)
ON CONFLICT(path) DO UPDATE SET
    skip_system = excluded.skip_system,
    extract_content = excluded.extract_content,
    index_cloud_content = excluded.index_cloud_content)sql";

constexpr const char* kRootsSql =
    "SELECT path, skip_system, extract_content, index_cloud_content FROM tw_roots ORDER BY path";

}  // namespace

// Can be called again on an index that has the table, which is then left as it is. A null writer
// gives false.
bool ensureRootsTable(sqlite3* writer) {
  return writer && sqlite3_exec(writer, kRootsSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool rememberRoot(Database& db, const IndexRoot& root) {
  if (root.path.empty()) return false;
  SqliteStatement stmt(db.writerHandle(), kRememberSql);
  if (!stmt.ok()) return false;
  // The length -1 binds the path up to its first NUL.
  sqlite3_bind_text(stmt.get(), 1, root.path.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt.get(), 2, root.skipSystem ? 1 : 0);
  sqlite3_bind_int(stmt.get(), 3, root.extractContent ? 1 : 0);
  sqlite3_bind_int(stmt.get(), 4, root.indexCloudContent ? 1 : 0);
  return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

std::vector<IndexRoot> rememberedRoots(const Database& db) {
  std::vector<IndexRoot> roots;
  SqliteStatement stmt(db.readerHandle(), kRootsSql);
  // A failed prepare, as when the table does not exist, gives the same empty list as a table
  // without rows.
  if (!stmt.ok()) return roots;
  while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
    IndexRoot root;
    // SQLite's text pointer lasts only until the next step, so the path is copied into `root` at
    // once.
    const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    root.path = path ? path : "";
    root.skipSystem = sqlite3_column_int(stmt.get(), 1) != 0;
    root.extractContent = sqlite3_column_int(stmt.get(), 2) != 0;
    root.indexCloudContent = sqlite3_column_int(stmt.get(), 3) != 0;
    if (!root.path.empty()) roots.push_back(std::move(root));
  }
  return roots;
}
