#pragma once

// Full-text rows indexed apart from the index, then moved into its `fts`
// whole. FTS5 writes one table on one thread; building part of a scan's
// text in a table of its own, in memory on another thread, and moving the
// finished segments in (a copy of pages, no tokenizing) lets a scan index
// text on two cores. The moved segments are the newest of the index, as
// FTS5's own would be, and the table's totals, sizes and content follow
// them in the same transaction.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/sqlite_handles.h"

// One `fts` row to be: the name and path as `files` holds them, and the
// file's text (which never holds a NUL: it would end the text FTS5 reads).
struct FtsRow {
  int64_t id = 0;
  std::string name;
  std::string path;
  std::string content;
};

// What a table must copy to index as the index's `fts` does.
struct FtsTableSpec {
  std::string definition;  // CREATE VIRTUAL TABLE ..., as the index stores it
  std::vector<std::pair<std::string, int64_t>> settings;  // those that shape segments and flushes
};

// The spec of `index`'s `fts`, read on the connection `index`; none when
// the table is not laid out as this code expects (three columns, its text
// stored in `fts_content`, its sizes in `fts_docsize`), and so cannot take
// segments built apart.
std::optional<FtsTableSpec> readFtsTableSpec(sqlite3* index);

// A table of its own, in memory, holding the index of some rows. Used by
// one thread at a time (it may be built on one and moved on another).
class FtsSideIndex {
 public:
  // Indexes `rows` into a new table made as `spec` says (without their
  // text, which moveInto writes). False when that failed.
  bool build(const FtsTableSpec& spec, const std::vector<FtsRow>& rows);

  // Moves what build() made into the `fts` of `index`, inside the
  // transaction the caller holds open there, and writes the rows' text.
  // `index` must be a connection whose FTS5 has not read the table in this
  // transaction or before (it keeps what it read), and none of the rows may
  // have an `fts` row yet. False when something does not fit (the index's
  // records are not as expected, too many segments, a row already there):
  // then part may be written, and the caller rolls back.
  bool moveInto(sqlite3* index, const std::vector<FtsRow>& rows) const;

 private:
  SqliteConnection side_;
};
