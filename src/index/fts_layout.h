#pragma once

// The two records of an FTS5 table's `_data` table that describe it as a
// whole, read and written byte for byte as SQLite's FTS5 does: the
// structure record (which segments make up the index, level by level) and
// the averages record (how many rows the table has and how many tokens
// each column holds). Segments built in another database are moved into
// the index through these (fts_side_index.h).
//
// Pure functions over bytes; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Rows of `_data` with a fixed meaning.
inline constexpr int64_t kFtsAveragesRowid = 1;
inline constexpr int64_t kFtsStructureRowid = 10;
// A segment's pages are the rows of `_data` from its id shifted this far
// up (the low bits say the page and whether it belongs to a doclist index).
inline constexpr int kFtsSegmentShift = 37;
// The most segments an FTS5 table has at once, and so its highest id.
inline constexpr int kFtsMaxSegments = 2000;

struct FtsSegment {
  int id = 0;
  int firstPage = 0;
  int lastPage = 0;
};

struct FtsLevel {
  int merging = 0;  // the level's first segments an unfinished merge reads
  std::vector<FtsSegment> segments;  // oldest first
};

struct FtsStructure {
  uint32_t cookie = 0;  // the table's settings cookie, kept as read
  uint64_t writeCounter = 0;
  std::vector<FtsLevel> levels;  // newest level (0) first

  int segmentCount() const;
};

// The structure record `blob`, or none when it is not one this code writes
// back unchanged: a damaged record, or a layout other than the one SQLite
// 3.x has written since FTS5 began (a later one is left to FTS5 itself).
std::optional<FtsStructure> decodeFtsStructure(const std::string& blob);
std::string encodeFtsStructure(const FtsStructure& structure);

struct FtsTotals {
  uint64_t rows = 0;
  std::vector<uint64_t> columnTokens;
};

// The averages record of a table with `columns` columns; an empty record
// (a table never written to) is all zeros. None when damaged.
std::optional<FtsTotals> decodeFtsTotals(const std::string& blob, int columns);
std::string encodeFtsTotals(const FtsTotals& totals);
