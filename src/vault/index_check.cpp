#include "vault/index_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/sqlite_handles.h"
#include "platform/file_read.h"

namespace {

// How long folding the log into the index waits for a transaction of
// another connection to end before it gives up.
constexpr int kCheckpointWaitMs = 1000;

// The columns the index store gives each table (more are allowed: a later
// schema may add some).
constexpr std::array<const char*, 9> kFilesColumns = {"id",   "path", "name",     "parent", "ext",
                                                      "kind", "size", "modified", "created"};
constexpr std::array<const char*, 3> kFtsColumns = {"name", "path", "content"};

// Opens an existing regular file read-write (SQLite needs that to use a
// log that is there), never through a final link; null when it cannot. Only
// a regular file is opened: SQLite would block on a FIFO.
SqliteConnection openExisting(const NativeString& path, IndexCheck& problem) {
  FileInfo info;
  if (!statFile(path, info) || !info.exists) {
    problem = IndexCheck::kMissing;
    return nullptr;
  }
  problem = IndexCheck::kNotIndex;
  if (!info.isRegular) return nullptr;
  sqlite3* raw = nullptr;
  const int result =
      sqlite3_open_v2(nativeToUtf8(path).c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  SqliteConnection db(raw);
  if (result != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db.get(), kCheckpointWaitMs);
  // Sorting and temporary tables stay in memory: no index text in a
  // temporary file.
  sqlite3_exec(db.get(), "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  return db;
}

// The column names of `table`, empty when it has none or no such table.
std::vector<std::string> columnsOf(sqlite3* db, const char* table) {
  std::vector<std::string> columns;
  SqliteStatement statement(db, "SELECT name FROM pragma_table_info(?)");
  if (!statement.ok()) return columns;
  sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(statement.get(), 0);
    if (name != nullptr) columns.emplace_back(reinterpret_cast<const char*>(name));
  }
  return columns;
}

template <size_t N>
bool hasColumns(sqlite3* db, const char* table, const std::array<const char*, N>& wanted) {
  const std::vector<std::string> columns = columnsOf(db, table);
  return std::all_of(wanted.begin(), wanted.end(), [&](const char* name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
  });
}

// True when `fts` is a full-text table of FTS5, as the index store makes it.
bool ftsIsFts5(sqlite3* db) {
  SqliteStatement statement(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'fts'");
  if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return false;
  const unsigned char* sql = sqlite3_column_text(statement.get(), 0);
  if (sql == nullptr) return false;
  std::string text(reinterpret_cast<const char*>(sql));
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("using fts5") != std::string::npos;
}

bool hasIndexTables(sqlite3* db) {
  return hasColumns(db, "files", kFilesColumns) && ftsIsFts5(db) && hasColumns(db, "fts", kFtsColumns);
}

int64_t pragmaNumber(sqlite3* db, const char* sql) {
  SqliteStatement statement(db, sql);
  if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(statement.get(), 0);
}

// True when the pages the database counts are all in the file. A log with
// frames may hold pages beyond the file's end, so then nothing is judged.
bool pagesPresent(sqlite3* db, const NativeString& path) {
  FileInfo log;
  if (statFile(path + TW_NATIVE("-wal"), log) && log.exists && log.size > 0) return true;
  FileInfo file;
  const int64_t pages = pragmaNumber(db, "PRAGMA page_count");
  const int64_t pageSize = pragmaNumber(db, "PRAGMA page_size");
  return pages >= 0 && pageSize > 0 && statFile(path, file) && file.size >= pages * pageSize;
}

// Folds the log into the file and truncates it: kIndex when done (also for
// a database that is not in WAL mode: nothing to fold), kBusy when another
// connection's transaction keeps it from completing, kNotIndex when the
// file is damaged.
IndexCheck checkpoint(sqlite3* db) {
  int logFrames = -1;
  int checkpointedFrames = -1;
  const int result =
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointedFrames);
  // Not in WAL mode: both counts are -1. Truncated: both are 0.
  if (result == SQLITE_OK) return logFrames == checkpointedFrames ? IndexCheck::kIndex : IndexCheck::kBusy;
  return result == SQLITE_BUSY || result == SQLITE_LOCKED ? IndexCheck::kBusy : IndexCheck::kNotIndex;
}

bool quickCheckPasses(sqlite3* db) {
  SqliteStatement statement(db, "PRAGMA quick_check(1)");
  if (!statement.ok() || sqlite3_step(statement.get()) != SQLITE_ROW) return false;
  const unsigned char* verdict = sqlite3_column_text(statement.get(), 0);
  return verdict != nullptr && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
}

// The first read of a fresh connection: it tells a database from anything
// else, and learns whether the file is in WAL mode (before that a
// checkpoint silently does nothing). kBusy when another connection keeps
// it from reading now, which says nothing about the file.
IndexCheck firstRead(sqlite3* db) {
  const int result = sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (result == SQLITE_BUSY || result == SQLITE_LOCKED) return IndexCheck::kBusy;
  return result == SQLITE_OK ? IndexCheck::kIndex : IndexCheck::kNotIndex;
}

}  // namespace

IndexCheck inspectIndexFile(const NativeString& path) {
  IndexCheck problem = IndexCheck::kNotIndex;
  SqliteConnection db = openExisting(path, problem);
  if (!db) return problem;
  if (const IndexCheck read = firstRead(db.get()); read != IndexCheck::kIndex) return read;
  if (!hasIndexTables(db.get()) || !pagesPresent(db.get(), path)) return IndexCheck::kNotIndex;
  return IndexCheck::kIndex;
}

IndexCheck foldIndexLog(const NativeString& path) {
  IndexCheck problem = IndexCheck::kNotIndex;
  SqliteConnection db = openExisting(path, problem);
  if (!db) return problem;
  if (const IndexCheck read = firstRead(db.get()); read != IndexCheck::kIndex) return read;
  return checkpoint(db.get());
}

IndexCheck checkIndexPages(const NativeString& path) {
  IndexCheck problem = IndexCheck::kNotIndex;
  SqliteConnection db = openExisting(path, problem);
  if (!db) return problem;
  if (const IndexCheck read = firstRead(db.get()); read != IndexCheck::kIndex) return read;
  if (!quickCheckPasses(db.get()) || !hasIndexTables(db.get())) return IndexCheck::kNotIndex;
  return IndexCheck::kIndex;
}

IndexCheck prepareIndexForLocking(const NativeString& path) {
  const IndexCheck folded = foldIndexLog(path);
  return folded == IndexCheck::kIndex ? checkIndexPages(path) : folded;
}

IndexPageCheck::IndexPageCheck(const NativeString& path) {
  try {
    thread_ = std::thread([this, path] { result_ = checkIndexPages(path); });
  } catch (const std::system_error&) {
    result_ = checkIndexPages(path);
  }
}

IndexPageCheck::~IndexPageCheck() {
  if (thread_.joinable()) thread_.join();
}

IndexCheck IndexPageCheck::result() {
  if (thread_.joinable()) thread_.join();
  return result_;
}
