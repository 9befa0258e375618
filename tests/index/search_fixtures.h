#pragma once

// Helpers shared by the search tests: a file's row made from its path, the
// names of a search's hits in their order, and the order by name SQLite
// itself gives.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/file_record.h"
#include "index/search_hit.h"

// The row of the file at `path` ('/'- or '\\'-separated): name, parent and extension
// (as written, not lower-cased) taken from the path.
inline FileRecord fileAt(const std::string& path, const std::string& content, const std::string& kind = "text",
                         int64_t size = 10, int64_t modified = 1700000000) {
  FileRecord r;
  r.path = path;
  const size_t cut = path.find_last_of("/\\");
  r.name = path.substr(cut + 1);
  r.parent = path.substr(0, cut);
  const size_t dot = r.name.find_last_of('.');
  r.ext = dot == std::string::npos ? "" : r.name.substr(dot + 1);
  r.kind = kind;
  r.content = content;
  r.size = size;
  r.modified = modified;
  return r;
}

inline std::vector<std::string> namesOf(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const SearchHit& hit : hits) out.push_back(hit.name);
  return out;
}

// The ids of the rows of `files` that match `where`, in the order SQLite
// itself gives by name (NOCASE, then id; descending: both reversed), at
// most `limit`: what every sort by name must give.
inline std::vector<int64_t> sqliteNameOrder(sqlite3* db, const std::string& where, bool descending, int limit) {
  const std::string sql = "SELECT id FROM files WHERE " + where +
                          (descending ? " ORDER BY name COLLATE NOCASE DESC, id DESC" : " ORDER BY name COLLATE NOCASE, id") +
                          " LIMIT " + std::to_string(limit);
  std::vector<int64_t> ids;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  return ids;
}
