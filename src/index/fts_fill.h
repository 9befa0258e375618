#pragma once

// Filling the full-text table behind `files`. A scan writes each new file's
// `files` row at once (names are searchable through the in-memory name index
// as soon as it is committed) and its `fts` row later, many at a time: FTS5
// indexes far faster in large transactions than row by row. The tw_meta key
// "fts_fill_from" records the lowest id that may still lack its `fts` row,
// so a fill cut short by a cancel or a crash is completed later.
//
// Writer connection only, on the thread that owns it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "index/file_record.h"
#include "index/fts_side_index.h"

class Database;

// Text waiting for the `fts` rows of new files, at most this much (bytes of
// text): enough to make FTS5's transactions large, little enough to keep a
// scan's memory flat. A side build holds one more such backlog, and its
// index, while the next is gathered.
inline constexpr size_t kFtsBacklogBytes = 64u << 20;
// Rows the completion fills per transaction: large enough for FTS5's
// bulk speed, small enough that a cancel waits a fraction of a second.
inline constexpr int64_t kFtsFillRowsPerTransaction = 25000;

// The `fts` rows a scan's writer still owes. Text handed on is indexed in
// turn apart, on a thread of this object's own (a side build) while the
// writer goes on, and by the writer itself, at once.
class FtsBacklog {
 public:
  // `background`: the side build's thread runs at lower priority, as the
  // writer of a background scan does.
  explicit FtsBacklog(Database& db, bool background = false);
  // Waits for a side build still running; its rows, never moved in, keep
  // the fill marker, and completeFtsFill gives them their rows.
  ~FtsBacklog();
  FtsBacklog(const FtsBacklog&) = delete;
  FtsBacklog& operator=(const FtsBacklog&) = delete;

  // Writes the `files` row of a file the index did not hold (in the open
  // transaction, like Database::upsert) and keeps its text for flush(): its
  // `fts` row is written then. A file without text gets its `fts` row from
  // completeFtsFill. True when the `files` row was written; `id` is its id.
  // The record's text is kept by moving it: callers with no further use
  // for the record pass it as an rvalue and nothing is copied.
  bool insert(FileRecord record, int64_t& id);
  // True when the text kept has reached kFtsBacklogBytes.
  bool full() const { return bytes_ >= kFtsBacklogBytes; }
  bool empty() const { return pending_.empty() && !side_; }
  // Hands the text kept on: to a side build when none is running, which
  // indexes it while the writer goes on; else the writer writes it as
  // flush() does, and then moves in what the running side build made.
  // Needs no transaction open. True when nothing failed.
  bool handOn();
  // Writes the `fts` rows of every file kept, with its name and path as
  // `files` holds them now (a file removed meanwhile gets none), in one
  // transaction of its own, and moves in a side build's rows (in a second);
  // when every file this object deferred had text, that completes its part
  // of the fill and the marker it set goes too. Needs no transaction open.
  // True when written.
  bool flush();
  // Rows whose `fts` index was built apart and moved in (for tests and
  // diagnostics; the rest were written through FTS5 by the writer).
  int64_t rowsBuiltApart() const { return rowsBuiltApart_; }

 private:
  struct SideBuild;

  bool writeKept(std::vector<FtsRow>& rows, bool last);
  bool startSideBuild();
  bool landSideBuild(bool last);
  bool clearOwnMarker(sqlite3* fill, bool& cleared);
  void markerCleared();

  Database& db_;
  bool background_ = false;
  std::vector<FtsRow> pending_;  // names and paths left empty: read when written
  size_t bytes_ = 0;
  std::unique_ptr<SideBuild> side_;
  std::optional<FtsTableSpec> sideSpec_;
  bool sideUnavailable_ = false;  // the index's `fts` cannot take segments built apart
  int64_t rowsBuiltApart_ = 0;
  int64_t markedFrom_ = 0;  // the fill marker is at or below this id (0: not yet set)
  bool setMarker_ = false;  // the marker is this object's own (it set it to markedFrom_)
  bool deferredWithoutText_ = false;  // a file without text waits for completeFtsFill
};

// Writes the missing `fts` row (with no text) of every file from the fill
// marker on, in transactions of kFtsFillRowsPerTransaction rows, then
// removes the marker. Stops early, keeping the marker, when `stop` turns
// true. Needs no transaction open. True when the table is complete.
bool completeFtsFill(Database& db, const std::atomic<bool>* stop = nullptr);

// Whether a fill is outstanding (the marker is set).
bool ftsFillPending(Database& db);
