#pragma once

// The database tests' fixture: an index opened in a fresh folder, a file's
// row made from its '/'-separated path, and the value of a pragma or query.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "index/database.h"
#include "support/test_files.h"

inline FileRecord record(const std::string& path, const std::string& content = "") {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  r.ext = "txt";
  r.kind = "text";
  r.content = content;
  r.size = 10;
  r.modified = 1700000000;
  r.created = 1600000000;
  return r;
}

inline std::string pragma(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    out = text ? text : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

inline int64_t countRows(sqlite3* db, const char* sql) { return std::stoll(pragma(db, sql)); }

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(path))); }

  TempDir dir;
  std::string path = dir / "data/index.sqlite";
  Database db;
};
