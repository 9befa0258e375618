#pragma once

// Owners of SQLite's handles, one kind for every layer that opens a
// database: each connection is closed and each prepared statement
// finalized on every path.

#include <sqlite3.h>

#include <memory>
#include <string_view>
#include <utility>

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// One open connection; null when there is none.
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

// Owns one prepared statement and finalizes it on every path. Movable, so
// that a statement prepared once can be kept as a member.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  // Prepares `sql` (the whole text) on `db`; ok() tells whether it worked.
  SqliteStatement(sqlite3* db, std::string_view sql) {
    if (db && sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~SqliteStatement() { sqlite3_finalize(stmt_); }
  SqliteStatement(SqliteStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  SqliteStatement& operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
      sqlite3_finalize(stmt_);
      stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
  }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};
