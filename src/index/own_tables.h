#pragma once

// Tables of this program's own in the index file, beside `files` and `fts`
// (older builds never look at them; they are encrypted with the index):
//   tw_meta        key/value facts about the index (see the keys below)
//   tw_changes     a journal of the ids of `files` rows updated or deleted,
//                  written by triggers, so that every writer (this build,
//                  an older one, any SQLite client) leaves a trace that the
//                  in-memory name index follows
//   tw_name_index  a compact copy of the in-memory name index
//   idx_files_name an index of `files` by name (NOCASE), for results sorted
//                  by name; see ensureNameOrderIndex
// Rows added to `files` need no journal: their ids are above every id that
// was there before (SQLite gives max(id) + 1).

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

// Creates what is missing of the tables and triggers above. Writer
// connection. True when they all exist afterwards.
bool ensureOwnTables(sqlite3* writer);

// Makes idx_files_name when `files` has rows and the index is missing. An
// empty index gets it only after its first scan: one sorted build then costs
// a fraction of keeping the index in step row by row while a million rows
// arrive. Until then a sort by name works without it, more slowly. Writer
// connection; false when it could not be made.
bool ensureNameOrderIndex(sqlite3* writer);

// tw_meta keys.
// The lowest id of `files` that may lack its `fts` row: the full-text table
// is filled behind `files`; absent when it is complete.
inline constexpr const char* kMetaFtsFillFrom = "fts_fill_from";
// The journal position (tw_changes.seq) the stored name index reflects.
inline constexpr const char* kMetaNameIndexSeq = "name_index_seq";
// The largest id of `files` the stored name index holds.
inline constexpr const char* kMetaNameIndexMaxId = "name_index_max_id";
// The format of the stored name index (NameIndex::kFormatVersion).
inline constexpr const char* kMetaNameIndexFormat = "name_index_format";

// The integer value of `key`, if the table and the key exist.
std::optional<int64_t> metaInteger(sqlite3* db, const char* key);
// Sets or (with no value) removes `key`. True when it worked.
bool setMetaInteger(sqlite3* writer, const char* key, std::optional<int64_t> value);

// The journal's last position (0 when empty); none when the journal is
// missing (an index no build of this kind has opened for writing).
std::optional<int64_t> lastChangeSeq(sqlite3* db);
