#pragma once

// Keeping a NameIndex in step with the index database it mirrors: building
// it from `files`, applying what writers committed since (the journal of
// updated and deleted rows, and the rows added above its largest id), and
// its compact copy in tw_name_index.
//
// Each function runs its reads in one read transaction of `db` (or in the
// caller's open transaction), so it sees one committed state of the file.

#include <atomic>
#include <cstdint>
#include <string>

#include "index/name_index.h"

struct sqlite3;
class FtsTokenizer;

// An index and the journal position it reflects.
struct SyncedNameIndex {
  NameIndex index;
  int64_t seq = 0;
  bool ready = false;  // built or loaded, and caught up at least once
};

// A build folds what it has read into the index's compact part every so
// many rows: the words of a whole tree waiting at once would, while they
// are sorted, take about as much memory again as the finished index.
inline constexpr int kNameBuildRowsPerCompaction = 1 << 18;

// Fills `out` with every row of `files`. False when the database cannot be
// read, or when `stop` turned true meanwhile (the index is then empty).
bool buildNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& out,
                    const std::atomic<bool>* stop = nullptr, int rowsPerCompaction = kNameBuildRowsPerCompaction);

enum class CatchUpResult {
  kCurrent,  // nothing new, or applied
  kStale,    // the journal no longer reaches back to this index: build or load again
  kFailed,   // the database could not be read
};

// Applies to `synced` every change committed since its position. Rows
// changed or removed per the journal are read again (or dropped); rows
// above its largest id are added.
CatchUpResult catchUpNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& synced);

// Gives the files of `synced` their places in name order
// (NameIndex::rankNames), walking the database's index on names after a
// catch-up in the same read transaction, so that each place belongs to the
// name the file has in `synced`. Without that index (a database still being
// filled) the places stay unknown and kCurrent is returned. About 0.3 s for
// 1,000,000 files.
CatchUpResult rankNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& synced);

// Whether any file of the index has text in the full-text table (read from
// FTS5's own totals; true when they cannot be read).
bool indexHasText(sqlite3* db);

// Loads the stored copy, without the files' facts unless `withFacts` (see
// NameIndex::load). False (and `out` empty) when there is none or it cannot
// be used.
bool loadNameSnapshot(sqlite3* db, SyncedNameIndex& out, bool withFacts = true);

// Replaces the stored copy with `synced` (compacting it), in rows of
// `partBytes` (the last one shorter). Needs an open write transaction on
// `writer`. True when it was written.
inline constexpr size_t kNameSnapshotPartBytes = size_t{4} << 20;
bool saveNameSnapshot(sqlite3* writer, SyncedNameIndex& synced, size_t partBytes = kNameSnapshotPartBytes);

// Journal entries kept below the stored copy's position, for readers that
// are a little behind; older ones are trimmed when the copy is saved.
inline constexpr int64_t kJournalSlack = 100000;

// Stores `synced` (made on a read-only connection, say) through a short
// write connection of its own to the index at `databasePath`: caught up
// first, then saved, in one write transaction that waits at most
// `waitMilliseconds` for another writer. False, changing nothing, when the
// index is busy or cannot be written.
bool storeNameSnapshot(const std::string& databasePath, FtsTokenizer& tokenizer, SyncedNameIndex& synced,
                       int waitMilliseconds);

// Brings the stored copy up to date on the writer connection: loads it (or
// builds the index from `files`), applies what changed since, saves it when
// anything changed, and trims the journal. Runs in one write transaction
// of its own (BEGIN IMMEDIATE ... COMMIT); the caller must not hold one.
// True when the stored copy is current afterwards.
bool refreshNameSnapshot(sqlite3* writer, const std::atomic<bool>* stop = nullptr);
