#include "index/stored_file_lookup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "index/database.h"
#include "support/test_files.h"

namespace {

FileRecord lookupRecord(const std::string& path, const std::string& content, const std::string& kind = "text") {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  r.ext = "txt";
  r.kind = kind;
  r.content = content;
  r.size = 1234;
  r.modified = 1700000000;
  r.created = 1600000000;
  return r;
}

// The log is truncated to its end only when no reader holds any of it.
bool logTruncates(Database& db) {
  int log = -1;
  int checkpointed = -1;
  return sqlite3_wal_checkpoint_v2(db.writerHandle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &checkpointed) ==
             SQLITE_OK &&
         log == 0;
}

class StoredFileLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  TempDir dir;
  Database db;
};

TEST_F(StoredFileLookupTest, FindsTheStoredRowByItsExactPath) {
  int64_t id = 0;
  ASSERT_TRUE(db.upsert(lookupRecord("/t/Report.txt", "words", "source"), id));
  StoredFileLookup lookup(db.filePath());
  ASSERT_TRUE(lookup.isOpen());
  StoredFile stored;
  ASSERT_TRUE(lookup.find("/t/Report.txt", stored));
  EXPECT_EQ(stored.id, id);
  EXPECT_EQ(stored.size, 1234);
  EXPECT_EQ(stored.modified, 1700000000);
  EXPECT_EQ(stored.kind, "source");
  for (const char* other : {"/t/report.txt", "/t/Report.tx", "/t/Report.txt/", "/t/Report%", ""}) {
    EXPECT_FALSE(lookup.find(other, stored)) << other;
  }
}

TEST_F(StoredFileLookupTest, TellsWhetherTheStoredTextIsEmpty) {
  int64_t withText = 0;
  int64_t withoutText = 0;
  ASSERT_TRUE(db.upsert(lookupRecord("/t/a.txt", "some text"), withText));
  ASSERT_TRUE(db.upsert(lookupRecord("/t/b.txt", ""), withoutText));
  StoredFileLookup lookup(db.filePath());
  EXPECT_TRUE(lookup.hasText(withText));
  EXPECT_FALSE(lookup.hasText(withoutText));
  EXPECT_FALSE(lookup.hasText(withText + withoutText + 100));  // no row
}

TEST_F(StoredFileLookupTest, SeesOnlyWhatTheWriterCommitted) {
  StoredFileLookup lookup(db.filePath());
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.upsert(lookupRecord("/t/a.txt", "text")));
  StoredFile stored;
  EXPECT_FALSE(lookup.find("/t/a.txt", stored));
  ASSERT_TRUE(db.commit());
  EXPECT_TRUE(lookup.find("/t/a.txt", stored));
  EXPECT_TRUE(lookup.hasText(stored.id));
}

// Every lookup ends its read: the write-ahead log can be checkpointed to
// its end while the lookup stays open.
TEST_F(StoredFileLookupTest, HoldsNoReadBetweenLookups) {
  StoredFileLookup lookup(db.filePath());
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(db.upsert(lookupRecord("/t/f" + std::to_string(i), "text")));
  StoredFile stored;
  ASSERT_TRUE(lookup.find("/t/f3", stored));
  EXPECT_TRUE(lookup.hasText(stored.id));
  EXPECT_FALSE(lookup.find("/t/none", stored));
  EXPECT_FALSE(lookup.hasText(-5));
  EXPECT_TRUE(logTruncates(db));
}

// Shared reads see the index as it was at the first lookup of the read,
// until the read has served its number of lookups or is ended; then
// nothing is held.
TEST_F(StoredFileLookupTest, SharedReadsSeeOneStateUntilTheyEnd) {
  int64_t oldId = 0;
  ASSERT_TRUE(db.upsert(lookupRecord("/t/old.txt", "text"), oldId));
  StoredFileLookup lookup(db.filePath());
  lookup.shareReads(3);
  StoredFile stored;
  ASSERT_TRUE(lookup.find("/t/old.txt", stored));  // 1: the read starts
  ASSERT_TRUE(db.upsert(lookupRecord("/t/new.txt", "text")));
  EXPECT_FALSE(logTruncates(db));                  // held by the read
  EXPECT_FALSE(lookup.find("/t/new.txt", stored));  // 2: as it was
  EXPECT_TRUE(lookup.hasText(oldId));              // 3: the read ends
  EXPECT_TRUE(logTruncates(db));
  EXPECT_TRUE(lookup.find("/t/new.txt", stored));  // a new read

  ASSERT_TRUE(db.upsert(lookupRecord("/t/newer.txt", "text")));
  EXPECT_FALSE(lookup.find("/t/newer.txt", stored));  // the same read
  lookup.endRead();
  EXPECT_TRUE(logTruncates(db));
  EXPECT_TRUE(lookup.find("/t/newer.txt", stored));
  lookup.endRead();
  lookup.endRead();  // none open: nothing to end

  // Back to a read per lookup.
  lookup.shareReads(0);
  ASSERT_TRUE(db.upsert(lookupRecord("/t/last.txt", "text")));
  EXPECT_TRUE(lookup.find("/t/last.txt", stored));
  EXPECT_TRUE(logTruncates(db));
}

TEST_F(StoredFileLookupTest, WithoutADatabaseNothingIsStored) {
  writeFile(dir / "garbage.sqlite", std::string(4096, 'z'));
  for (const std::string& path : {std::string(), dir / "missing.sqlite", dir / "garbage.sqlite", dir.path()}) {
    StoredFileLookup lookup(path);
    EXPECT_FALSE(lookup.isOpen()) << path;
    StoredFile stored;
    EXPECT_FALSE(lookup.find("/t/a.txt", stored)) << path;
    EXPECT_FALSE(lookup.hasText(1)) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));  // read-only: never created
}

}  // namespace
