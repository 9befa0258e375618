/*
 * Checks that SmallCache lowers a connection's SQLite page cache while it lives and then restores
 * the earlier setting, and that the passes over all rows leave the writer's setting unchanged. The
 * setting is read back as text, so its sign, which tells KiB from pages, is compared too.
 */
#include "index/small_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "database_fixture.h"
#include "index/name_index_sync.h"
#include "index/own_tables.h"

namespace {

class SmallCacheTest : public DatabaseTest {
 protected:
  std::string cacheSize() { return pragma(db.writerHandle(), "PRAGMA cache_size"); }
  void setCacheSize(const std::string& value) {
    ASSERT_EQ(sqlite3_exec(db.writerHandle(), ("PRAGMA cache_size=" + value).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
};

TEST_F(SmallCacheTest, HoldsTheCacheSmallWhileItLivesAndGivesTheSettingBack) {
  // In pages and in KiB, as the connection had it.
  for (const std::string setting : {"-65536", "2000", "-2000"}) {
    SCOPED_TRACE(setting);
    setCacheSize(setting);
    {
      // The inner block ends the object's life before the setting is read again.
      SmallCache small(db.writerHandle(), kBuildCacheKib);
      // SQLite takes a negative cache_size as KiB, hence the minus.
      EXPECT_EQ(cacheSize(), std::to_string(-kBuildCacheKib));
    }
    EXPECT_EQ(cacheSize(), setting);
  }
}

TEST_F(SmallCacheTest, WorkThatPassesOverEveryRowLeavesTheWritersCacheAsItWas) {
  ASSERT_TRUE(db.upsert(record("/home/u/notes.txt", "words")));
  ASSERT_TRUE(db.upsert(record("/home/u/plans.txt")));
  const std::string before = cacheSize();
  ASSERT_TRUE(refreshNameSnapshot(db.writerHandle()));
  // Shows that the snapshot was really written, so the unchanged cache size is not just the result
  // of no work.
  EXPECT_TRUE(metaInteger(db.writerHandle(), kMetaNameIndexSeq).has_value());
  EXPECT_EQ(cacheSize(), before);
  // With the index gone, the call below has to build it.
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), "DROP INDEX IF EXISTS idx_files_name", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(ensureNameOrderIndex(db.writerHandle()));
  EXPECT_EQ(countRows(db.writerHandle(), "SELECT count(*) FROM sqlite_master WHERE name = 'idx_files_name'"), 1);
  EXPECT_EQ(cacheSize(), before);
}

}  // namespace
