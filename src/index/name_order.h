#pragma once

// Ordering a set of matching files by name, for the name index, which holds
// no names (only places in name order, for the files it held when they were
// last given): the names of a small set are read and sorted; a large set is
// found by walking `files` in name order through its index on name
// (idx_files_name), which stops as soon as the limit is reached.
//
// The order is the one `ORDER BY name COLLATE NOCASE, id` gives (descending:
// both reversed), so every search path agrees.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct sqlite3;

// Up to this many matches have their names read one by one (about a
// microsecond each); more are found by the walk, whose length shrinks as the
// set grows (at a thousandth of the files it reads about limit × 1000 rows).
inline constexpr size_t kNameReadLimit = 4096;

// `sortedIds` (ascending, each a row of `files`) ordered by name, at most
// `limit` of them (negative: all), into `out`. Rows gone meanwhile are left
// out. False when reading was stopped (the connection's progress handler) or
// failed. Runs on the caller's thread on `db`.
bool orderIdsByName(sqlite3* db, const std::vector<int64_t>& sortedIds, bool descending, int limit,
                    std::vector<int64_t>& out);

// SQLite's NOCASE comparison: bytes compared with ASCII letters folded to
// lower case, a shorter string before a longer one it begins. <0, 0 or >0.
int compareNoCase(std::string_view a, std::string_view b);
