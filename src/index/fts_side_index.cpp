#include "index/fts_side_index.h"

#include <array>

#include "index/fts_layout.h"

namespace {

constexpr int kFtsColumns = 3;

// The settings that decide how the side table writes: its leaves the size
// of the index's, and as many terms held before a segment is written.
constexpr std::array<const char*, 2> kCopiedSettings = {"pgsz", "hashsize"};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The columns of `table` in order, as PRAGMA table_info names them.
std::vector<std::string> columnNames(sqlite3* db, const char* table) {
  std::vector<std::string> names;
  SqliteStatement info(db, std::string("PRAGMA table_info(") + table + ")");
  if (!info.ok()) return names;
  while (sqlite3_step(info.get()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
    names.emplace_back(name ? name : "");
  }
  return names;
}

std::optional<std::string> readRecord(sqlite3* db, int64_t rowid) {
  SqliteStatement read(db, "SELECT block FROM fts_data WHERE id = ?");
  if (!read.ok()) return std::nullopt;
  sqlite3_bind_int64(read.get(), 1, rowid);
  if (sqlite3_step(read.get()) != SQLITE_ROW) return std::nullopt;
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(read.get(), 0));
  return std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(read.get(), 0)));
}

bool writeRecord(sqlite3* db, int64_t rowid, const std::string& blob) {
  SqliteStatement write(db, "INSERT OR REPLACE INTO fts_data(id, block) VALUES(?, ?)");
  if (!write.ok()) return false;
  sqlite3_bind_int64(write.get(), 1, rowid);
  sqlite3_bind_blob(write.get(), 2, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
  return sqlite3_step(write.get()) == SQLITE_DONE;
}

int64_t firstRowOf(int segment) { return static_cast<int64_t>(segment) << kFtsSegmentShift; }

// Steps `from` to its end and writes each of its rows through `to`, after
// `bind` has bound the row's values to it.
template <typename Bind>
bool copyRows(sqlite3_stmt* from, sqlite3_stmt* to, Bind bind) {
  int rc;
  while ((rc = sqlite3_step(from)) == SQLITE_ROW) {
    sqlite3_reset(to);
    bind();
    if (sqlite3_step(to) != SQLITE_DONE) return false;
  }
  return rc == SQLITE_DONE;
}

// Copies one segment's pages and its entries in the term index from `side`
// to `index`, renumbered from `from` to `to`.
bool copySegment(sqlite3* side, sqlite3* index, int from, int to) {
  SqliteStatement pages(side, "SELECT id, block FROM fts_data WHERE id >= ? AND id < ?");
  SqliteStatement putPage(index, "INSERT INTO fts_data(id, block) VALUES(?, ?)");
  SqliteStatement terms(side, "SELECT term, pgno FROM fts_idx WHERE segid = ?");
  SqliteStatement putTerm(index, "INSERT INTO fts_idx(segid, term, pgno) VALUES(?, ?, ?)");
  if (!pages.ok() || !putPage.ok() || !terms.ok() || !putTerm.ok()) return false;
  sqlite3_bind_int64(pages.get(), 1, firstRowOf(from));
  sqlite3_bind_int64(pages.get(), 2, firstRowOf(from + 1));
  sqlite3_bind_int(terms.get(), 1, from);
  sqlite3_bind_int(putTerm.get(), 1, to);
  const int64_t shift = firstRowOf(to) - firstRowOf(from);
  return copyRows(pages.get(), putPage.get(),
                  [&] {
                    sqlite3_bind_int64(putPage.get(), 1, sqlite3_column_int64(pages.get(), 0) + shift);
                    sqlite3_bind_value(putPage.get(), 2, sqlite3_column_value(pages.get(), 1));
                  }) &&
         copyRows(terms.get(), putTerm.get(), [&] {
           sqlite3_bind_value(putTerm.get(), 2, sqlite3_column_value(terms.get(), 0));
           sqlite3_bind_value(putTerm.get(), 3, sqlite3_column_value(terms.get(), 1));
         });
}

// Ids for `count` more segments beside those `structure` holds: the lowest
// free ones, as FTS5 picks them. Empty when the table would hold too many.
std::vector<int> freeSegmentIds(const FtsStructure& structure, int count) {
  std::vector<bool> used(kFtsMaxSegments + 1, false);
  for (const FtsLevel& level : structure.levels) {
    for (const FtsSegment& segment : level.segments) used[static_cast<size_t>(segment.id)] = true;
  }
  std::vector<int> ids;
  if (structure.segmentCount() + count > kFtsMaxSegments) return ids;
  for (int id = 1; id <= kFtsMaxSegments && static_cast<int>(ids.size()) < count; ++id) {
    if (!used[static_cast<size_t>(id)]) ids.push_back(id);
  }
  return ids;
}

bool copySizes(sqlite3* side, sqlite3* index) {
  SqliteStatement sizes(side, "SELECT id, sz FROM fts_docsize");
  SqliteStatement put(index, "INSERT INTO fts_docsize(id, sz) VALUES(?, ?)");
  if (!sizes.ok() || !put.ok()) return false;
  return copyRows(sizes.get(), put.get(), [&] {
    sqlite3_bind_int64(put.get(), 1, sqlite3_column_int64(sizes.get(), 0));
    sqlite3_bind_value(put.get(), 2, sqlite3_column_value(sizes.get(), 1));
  });
}

// Steps `stmt` once for each of `rows`, with its id, name, path and text
// bound in that order.
bool insertRows(sqlite3_stmt* stmt, const std::vector<FtsRow>& rows) {
  for (const FtsRow& row : rows) {
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, row.id);
    sqlite3_bind_text(stmt, 2, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 3, row.path.data(), static_cast<int>(row.path.size()), SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, row.content.data(), static_cast<int>(row.content.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) != SQLITE_DONE) return false;
  }
  return true;
}

bool addTotals(sqlite3* side, sqlite3* index) {
  const std::optional<std::string> sideBlob = readRecord(side, kFtsAveragesRowid);
  const std::optional<FtsTotals> sideTotals = decodeFtsTotals(sideBlob.value_or(""), kFtsColumns);
  std::optional<FtsTotals> totals = decodeFtsTotals(readRecord(index, kFtsAveragesRowid).value_or(""), kFtsColumns);
  if (!sideTotals || !totals) return false;
  totals->rows += sideTotals->rows;
  for (size_t i = 0; i < totals->columnTokens.size(); ++i) totals->columnTokens[i] += sideTotals->columnTokens[i];
  return writeRecord(index, kFtsAveragesRowid, encodeFtsTotals(*totals));
}

// The side table's definition: the index's, without stored text.
std::string contentlessDefinition(const std::string& definition) {
  const size_t close = definition.rfind(')');
  return definition.substr(0, close) + ", content=''" + definition.substr(close);
}

}  // namespace

std::optional<FtsTableSpec> readFtsTableSpec(sqlite3* index) {
  using Columns = std::vector<std::string>;
  if (columnNames(index, "fts_content") != Columns{"id", "c0", "c1", "c2"} ||
      columnNames(index, "fts_docsize") != Columns{"id", "sz"}) {
    return std::nullopt;
  }
  FtsTableSpec spec;
  SqliteStatement definition(index, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'fts'");
  if (!definition.ok() || sqlite3_step(definition.get()) != SQLITE_ROW) return std::nullopt;
  const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(definition.get(), 0));
  spec.definition = sql ? sql : "";
  if (spec.definition.find(')') == std::string::npos) return std::nullopt;
  SqliteStatement settings(index, "SELECT v FROM fts_config WHERE k = ?");
  if (!settings.ok()) return std::nullopt;
  for (const char* key : kCopiedSettings) {
    sqlite3_reset(settings.get());
    sqlite3_bind_text(settings.get(), 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(settings.get()) == SQLITE_ROW && sqlite3_column_type(settings.get(), 0) == SQLITE_INTEGER) {
      spec.settings.emplace_back(key, sqlite3_column_int64(settings.get(), 0));
    }
  }
  return spec;
}

bool FtsSideIndex::build(const FtsTableSpec& spec, const std::vector<FtsRow>& rows) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  side_.reset(raw);
  if (rc != SQLITE_OK) return false;
  sqlite3* db = side_.get();
  if (!exec(db, contentlessDefinition(spec.definition).c_str())) return false;
  SqliteStatement set(db, "INSERT INTO fts(fts, rank) VALUES(?, ?)");
  if (!set.ok()) return false;
  for (const auto& [key, value] : spec.settings) {
    sqlite3_reset(set.get());
    sqlite3_bind_text(set.get(), 1, key.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(set.get(), 2, value);
    if (sqlite3_step(set.get()) != SQLITE_DONE) return false;
  }
  SqliteStatement insert(db, "INSERT INTO fts(rowid, name, path, content) VALUES(?, ?, ?, ?)");
  if (!insert.ok() || !exec(db, "BEGIN")) return false;
  if (!insertRows(insert.get(), rows)) {
    exec(db, "ROLLBACK");
    return false;
  }
  return exec(db, "COMMIT");
}

bool FtsSideIndex::moveInto(sqlite3* index, const std::vector<FtsRow>& rows) const {
  sqlite3* side = side_.get();
  if (!side || !index) return false;
  const std::optional<std::string> sideBlob = readRecord(side, kFtsStructureRowid);
  const std::optional<std::string> indexBlob = readRecord(index, kFtsStructureRowid);
  if (!sideBlob || !indexBlob) return false;
  const std::optional<FtsStructure> built = decodeFtsStructure(*sideBlob);
  std::optional<FtsStructure> structure = decodeFtsStructure(*indexBlob);
  if (!built || !structure) return false;
  const std::vector<int> ids = freeSegmentIds(*structure, built->segmentCount());
  if (static_cast<int>(ids.size()) != built->segmentCount()) return false;
  // The rows' sizes and text first: a row already in `fts` has both, and
  // the insert that meets it fails before any page is copied.
  SqliteStatement content(index, "INSERT INTO fts_content(id, c0, c1, c2) VALUES(?, ?, ?, ?)");
  if (!copySizes(side, index) || !content.ok() || !insertRows(content.get(), rows)) return false;

  // The side's segments, oldest (its highest level) first, become the
  // newest of level 0, where FTS5 puts what it has just written: a search
  // reads them over any older segment, and later merges take them in.
  if (structure->levels.empty()) structure->levels.emplace_back();
  size_t next = 0;
  for (auto level = built->levels.rbegin(); level != built->levels.rend(); ++level) {
    for (const FtsSegment& segment : level->segments) {
      const int id = ids[next++];
      if (!copySegment(side, index, segment.id, id)) return false;
      structure->levels.front().segments.push_back({id, segment.firstPage, segment.lastPage});
    }
  }
  return addTotals(side, index) && writeRecord(index, kFtsStructureRowid, encodeFtsStructure(*structure));
}
