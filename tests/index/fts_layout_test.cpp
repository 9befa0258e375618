/*
 * Checks the decoding and encoding of two records in FTS5's own binary layout: the structure
 * record, which lists levels and their segments, and the totals of rows and tokens per column. The
 * structure is tested against a record that FTS5 itself wrote, and must encode back to the same
 * bytes. Damaged or contradictory records have to be refused, not half read.
 */
#include "index/fts_layout.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "common/sqlite_handles.h"

namespace {

// Copies the blob before the statement goes away, since SQLite owns that memory, and by its
// length, since it may hold zero bytes. A failed read gives an empty string, which the decoder
// refuses.
std::string structureRecordOf(sqlite3* db) {
  SqliteStatement read(db, "SELECT block FROM t_data WHERE id = 10");
  if (!read.ok() || sqlite3_step(read.get()) != SQLITE_ROW) return std::string();
  return std::string(static_cast<const char*>(sqlite3_column_blob(read.get(), 0)),
                     static_cast<size_t>(sqlite3_column_bytes(read.get(), 0)));
}

// A table FTS5 has written in many transactions and merged: its structure
// record has several levels and a write counter past one byte.
TEST(FtsLayoutTest, ReadsAndWritesBackTheStructureFts5Wrote) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  SqliteConnection db(raw);
  ASSERT_EQ(sqlite3_exec(db.get(),
                         "CREATE VIRTUAL TABLE t USING fts5(a, b, prefix='2 3');"
                         "INSERT INTO t(t, rank) VALUES('automerge', 2);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Each INSERT commits by itself, and 300 commits take the write counter past 127, the most a
  // one-byte varint can hold.
  for (int i = 0; i < 300; ++i) {
    const std::string row = "INSERT INTO t(a, b) VALUES('word" + std::to_string(i) + " common', 'other " +
                            std::to_string(i * 7) + "')";
    ASSERT_EQ(sqlite3_exec(db.get(), row.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const std::string blob = structureRecordOf(db.get());
  const std::optional<FtsStructure> structure = decodeFtsStructure(blob);
  ASSERT_TRUE(structure.has_value());
  EXPECT_GT(structure->levels.size(), 1u);
  EXPECT_GT(structure->writeCounter, 127u);
  EXPECT_EQ(encodeFtsStructure(*structure), blob);

  // Counts the segments a second way, from FTS5's own index table, so the check does not rest on
  // the decoder alone.
  SqliteStatement segments(db.get(), "SELECT count(DISTINCT segid) FROM t_idx");
  ASSERT_EQ(sqlite3_step(segments.get()), SQLITE_ROW);
  EXPECT_EQ(structure->segmentCount(), sqlite3_column_int(segments.get(), 0));
}

TEST(FtsLayoutTest, RefusesStructureRecordsItWouldNotWriteBackTheSame) {
  FtsStructure sample;
  sample.cookie = 3;
  sample.writeCounter = 90;
  // Level 0 has one segment and level 1 has two, of which one is merging: three in all. A segment
  // is its id, first page and last page.
  sample.levels = {{0, {{4, 1, 9}}}, {1, {{2, 1, 30}, {3, 5, 20}}}};
  const std::string good = encodeFtsStructure(sample);
  ASSERT_TRUE(decodeFtsStructure(good).has_value());
  EXPECT_EQ(decodeFtsStructure(good)->segmentCount(), 3);

  struct Case {
    const char* what;
    std::string blob;
  };
  // Each copy breaks one rule and is still encoded, so the refusal has to come from the decoder.
  // The last one claims 2 merging segments on a level that has 1.
  FtsStructure zeroId = sample;
  zeroId.levels[0].segments[0].id = 0;
  FtsStructure backwards = sample;
  backwards.levels[1].segments[1] = {3, 21, 20};
  FtsStructure overMerged = sample;
  overMerged.levels[0].merging = 2;
  const Case cases[] = {
      {"empty", ""},
      {"only a cookie", good.substr(0, 4)},
      {"cut short", good.substr(0, good.size() - 1)},
      {"bytes after the last segment", good + std::string(1, '\x01')},
      // A later layout puts a marker after the cookie.
      {"a later layout", good.substr(0, 4) + std::string("\xff\xff\xff\xf0", 4) + good.substr(4)},
      {"segment id 0", encodeFtsStructure(zeroId)},
      {"last page before the first", encodeFtsStructure(backwards)},
      {"more merging than segments", encodeFtsStructure(overMerged)},
  };
  for (const Case& c : cases) EXPECT_FALSE(decodeFtsStructure(c.blob).has_value()) << c.what;
}

TEST(FtsLayoutTest, TotalsKeepEveryWidthOfNumber) {
  // The values sit on both sides of the points where a varint grows: 127 takes one byte and 128
  // two, 2^56 - 1 takes eight and 2^56 nine.
  const uint64_t values[] = {0, 127, 128, 16383, 16384, 1ull << 32, (1ull << 56) - 1, 1ull << 56, ~0ull};
  for (uint64_t value : values) {
    const FtsTotals totals{value, {value, 1, value / 3}};
    const std::optional<FtsTotals> back = decodeFtsTotals(encodeFtsTotals(totals), 3);
    ASSERT_TRUE(back.has_value()) << value;
    EXPECT_EQ(back->rows, value);
    EXPECT_EQ(back->columnTokens, totals.columnTokens) << value;
  }
  EXPECT_EQ(decodeFtsTotals("", 3)->columnTokens, (std::vector<uint64_t>{0, 0, 0}));  // never written
  EXPECT_FALSE(decodeFtsTotals(encodeFtsTotals({5, {1, 2}}), 3).has_value());         // a column short
  // The high bit of 0x81 says that another byte follows, but the record ends there.
  EXPECT_FALSE(decodeFtsTotals(std::string("\x81", 1), 3).has_value());
}

}  // namespace
