#pragma once

// The fixture of the tests of scans of a tree the index already holds: an
// index, a tree, and what the index stores.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "scan/indexer.h"
#include "scan/scan_fixtures.h"
#include "support/test_files.h"

namespace scan_test {

class RescanTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(data / "index.sqlite"))); }

  void scan(const std::string& root, bool extractContent = true) {
    ScanOptions options = optionsFor(root);
    options.extractContent = extractContent;
    indexer.start(options);
    indexer.join();
  }

  // Every stored path, sorted (byte order).
  std::vector<std::string> storedPaths() {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.readerHandle(), "SELECT path FROM files ORDER BY path", -1, &stmt, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  int64_t storedColumn(const std::string& path, const char* column) {
    const std::string sql = std::string("SELECT ") + column + " FROM files WHERE path = ?";
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db.readerHandle(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
  }

  std::string storedText(const std::string& path) { return db.content(storedColumn(path, "id")); }

  std::vector<std::string> find(const std::string& query) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, -1)) out.push_back(hit.path);
    return out;
  }

  // Rows the writer connection has changed since the index was opened.
  // Only while no scan runs.
  int64_t writes() { return sqlite3_total_changes64(db.writerHandle()); }

  TempDir data;
  TempDir tree;
  Database db;
  ScanState state;
  Indexer indexer{db, state};  // last, so it is destroyed first
};

}  // namespace scan_test
