/*
 * Builds the SQL text of a filter once, in the constructor, and supplies its values later, in
 * bind. Both walk the fields in the same order under the same tests, because each plain ? is
 * matched to its value by position alone. The filter is kept as a copy, so later changes to the
 * caller's own cannot put the two out of step.
 */
#include "index/filter_sql.h"

#include <sqlite3.h>

#include <limits>

#include "platform/native_path.h"

namespace {

void appendList(std::string& sql, const char* column, size_t count) {
  sql += " AND ";
  sql += column;
  sql += " IN (";
  // Three values give "?, ?, ?". The constructor skips empty lists, as an empty IN list would
  // match no row.
  for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
}

}  // namespace

FilterSql::FilterSql(const FileFilter& filter) : filter_(filter) {
  if (!filter_.kinds.empty()) appendList(conditions_, "f.kind", filter_.kinds.size());
  if (!filter_.exts.empty()) appendList(conditions_, "f.ext", filter_.exts.size());
  if (filter_.modifiedFrom != std::numeric_limits<int64_t>::min()) conditions_ += " AND f.modified >= ?";
  if (filter_.modifiedTo != std::numeric_limits<int64_t>::max()) conditions_ += " AND f.modified <= ?";
  if (filter_.sizeFrom != std::numeric_limits<int64_t>::min()) conditions_ += " AND f.size >= ?";
  if (filter_.sizeTo != std::numeric_limits<int64_t>::max()) conditions_ += " AND f.size <= ?";
  // Bytes, not characters: the folder's path and a separator start with the
  // prefix.
  if (!filter_.under.empty()) {
    // With `under` "/a/b/" (5 bytes), parent "/a/b" yields "/a/b/" and matches; "/a/bc" yields
    // "/a/bc" and does not.
    conditions_ += " AND substr(CAST(f.parent || ? AS BLOB), 1, ?) = CAST(? AS BLOB)";
  }
}

int FilterSql::bind(sqlite3_stmt* stmt, int first) const {
  int next = first;
  const auto text = [&](const std::string& value) {
    // SQLite must take its own copy: the separator below is a temporary string.
    sqlite3_bind_text(stmt, next++, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  };
  for (const std::string& kind : filter_.kinds) text(kind);
  for (const std::string& ext : filter_.exts) text(ext);
  if (filter_.modifiedFrom != std::numeric_limits<int64_t>::min()) sqlite3_bind_int64(stmt, next++, filter_.modifiedFrom);
  if (filter_.modifiedTo != std::numeric_limits<int64_t>::max()) sqlite3_bind_int64(stmt, next++, filter_.modifiedTo);
  if (filter_.sizeFrom != std::numeric_limits<int64_t>::min()) sqlite3_bind_int64(stmt, next++, filter_.sizeFrom);
  if (filter_.sizeTo != std::numeric_limits<int64_t>::max()) sqlite3_bind_int64(stmt, next++, filter_.sizeTo);
  if (!filter_.under.empty()) {
    text(std::string(1, static_cast<char>(kPathSeparator)));
    sqlite3_bind_int64(stmt, next++, static_cast<int64_t>(filter_.under.size()));
    text(filter_.under);
  }
  // Two kinds and a sizeTo from `first` 2 fill 2 to 4 and return 5.
  return next;
}
