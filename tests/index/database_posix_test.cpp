// The database's files on POSIX: private modes on the folder, the database
// and its WAL files.

#include <gtest/gtest.h>

#include "index/database_fixture.h"
#include "platform/fs.h"

namespace {

TEST_F(DatabaseTest, OpenCreatesPrivateFilesInWalMode) {
  ASSERT_TRUE(db.upsert(record("/t/a.txt")));
  EXPECT_EQ(fileMode(dir / "data"), 0700);
  EXPECT_EQ(fileMode(path), 0600);
  EXPECT_EQ(fileMode(path + "-wal"), 0600);
  EXPECT_EQ(fileMode(path + "-shm"), 0600);
  EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA synchronous"), "0");
  EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA temp_store"), "2");
  EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA cache_size"), "-65536");
  EXPECT_EQ(pragma(db.readerHandle(), "PRAGMA query_only"), "1");
  EXPECT_EQ(pragma(db.readerHandle(), "PRAGMA cache_size"), "-65536");
  EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA query_only"), "0");
}

}  // namespace
