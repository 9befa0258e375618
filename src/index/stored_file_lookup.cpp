#include "index/stored_file_lookup.h"

#include <sqlite3.h>

namespace {

// One thread owns the connection, so SQLite's own mutex is not needed.
constexpr int kOpenFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
// As long as the index's own connections wait for a lock.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kFindSql = "SELECT id, size, modified, kind FROM files WHERE path = ?";
constexpr const char* kHasTextSql = "SELECT content <> '' FROM fts WHERE rowid = ?";

}  // namespace

StoredFileLookup::StoredFileLookup(const std::string& databasePath) {
  if (databasePath.empty()) return;
  if (sqlite3_open_v2(databasePath.c_str(), &db_, kOpenFlags, nullptr) != SQLITE_OK) {
    close();
    return;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Never a temporary file with index text in it.
  sqlite3_exec(db_, "PRAGMA temp_store=MEMORY;", nullptr, nullptr, nullptr);
  if (sqlite3_prepare_v2(db_, kFindSql, -1, &findStmt_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, kHasTextSql, -1, &textStmt_, nullptr) != SQLITE_OK) {
    close();
  }
}

StoredFileLookup::~StoredFileLookup() { close(); }

void StoredFileLookup::close() {
  endRead();
  sqlite3_finalize(findStmt_);
  sqlite3_finalize(textStmt_);
  sqlite3_close(db_);
  findStmt_ = nullptr;
  textStmt_ = nullptr;
  db_ = nullptr;
}

bool StoredFileLookup::find(const std::string& path, StoredFile& out) {
  if (!findStmt_) return false;
  sqlite3_reset(findStmt_);
  // Bound as the writer binds it: the stored path stops at an embedded NUL.
  sqlite3_bind_text(findStmt_, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  startLookup();
  const bool found = sqlite3_step(findStmt_) == SQLITE_ROW;
  if (found) {
    out.id = sqlite3_column_int64(findStmt_, 0);
    out.size = sqlite3_column_int64(findStmt_, 1);
    out.modified = sqlite3_column_int64(findStmt_, 2);
    const auto* kind = reinterpret_cast<const char*>(sqlite3_column_text(findStmt_, 3));
    out.kind = kind ? kind : "";
  }
  sqlite3_reset(findStmt_);  // ends the read transaction, unless shared
  finishLookup();
  return found;
}

bool StoredFileLookup::hasText(int64_t id) {
  if (!textStmt_) return false;
  sqlite3_reset(textStmt_);
  sqlite3_bind_int64(textStmt_, 1, id);
  startLookup();
  const bool hasText = sqlite3_step(textStmt_) == SQLITE_ROW && sqlite3_column_int(textStmt_, 0) != 0;
  sqlite3_reset(textStmt_);
  finishLookup();
  return hasText;
}

void StoredFileLookup::shareReads(int lookups) { lookupsPerRead_ = lookups > 1 ? lookups : 0; }

void StoredFileLookup::endRead() {
  if (!inRead_) return;
  inRead_ = false;
  // Reads only: nothing to commit, and nothing lost if this fails (the
  // connection then ends the read with its next statement's error).
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

void StoredFileLookup::startLookup() {
  if (inRead_ || lookupsPerRead_ == 0) return;
  // BEGIN takes no lock itself: the read starts with the lookup's step and
  // lasts until COMMIT.
  inRead_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  lookupsLeft_ = lookupsPerRead_;
}

void StoredFileLookup::finishLookup() {
  if (inRead_ && --lookupsLeft_ <= 0) endRead();
}
