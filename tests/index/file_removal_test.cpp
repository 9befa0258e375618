// What a rescan asks of the index writer: the id of an upsert, the stored
// files under a folder page by page, and the removal of files from both
// tables.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "index/stored_file_lookup.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

FileRecord removalRecord(const std::string& path, const std::string& content = "") {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  r.ext = "txt";
  r.kind = "text";
  r.content = content;
  r.size = 10;
  r.modified = 1700000000;
  return r;
}

int64_t count(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    n = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return n;
}

class FileRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  int64_t add(const std::string& path, const std::string& content = "") {
    int64_t id = 0;
    EXPECT_TRUE(db.upsert(removalRecord(path, content), id)) << path;
    return id;
  }

  std::vector<std::string> under(const std::string& prefix, const std::string& after = "", int limit = 100) {
    std::vector<std::string> out;
    for (const StoredPath& row : db.filesUnder(prefix, after, limit)) out.push_back(row.path);
    return out;
  }

  TempDir dir;
  Database db;
};

TEST_F(FileRemovalTest, UpsertGivesTheFilesIdAndKeepsIt) {
  const int64_t first = add("/t/a.txt", "alpha");
  EXPECT_GT(first, 0);
  EXPECT_EQ(db.search("alpha", 10).at(0).id, first);
  EXPECT_EQ(add("/t/a.txt", "beta"), first);  // an update keeps the id
  EXPECT_NE(add("/t/b.txt"), first);

  Database closed;
  int64_t untouched = 42;
  EXPECT_FALSE(closed.upsert(removalRecord("/t/c.txt"), untouched));
  EXPECT_EQ(untouched, 42);
}

// Only paths that start with the prefix byte for byte: no sibling whose
// name extends the folder's, no other letter case, no folder row itself,
// and no trouble with LIKE or GLOB characters or bytes that are not UTF-8.
TEST_F(FileRemovalTest, FilesUnderAFolderAreThoseStartingWithItsPrefix) {
  for (const char* path : {"/data/a.txt", "/data/sub/b.txt", "/data/%_*?.txt", "/data/\xff\xfe.bin", "/data",
                           "/data/", "/data2/c.txt", "/data0/d.txt", "/data0", "/Data/e.txt", "/dat/f.txt",
                           "/data.txt"}) {
    add(path);
  }
  EXPECT_THAT(under("/data/"),
              ElementsAre("/data/%_*?.txt", "/data/a.txt", "/data/sub/b.txt", "/data/\xff\xfe.bin"));
  EXPECT_THAT(under("/data0/"), ElementsAre("/data0/d.txt"));
  EXPECT_THAT(under("/"), ::testing::SizeIs(12));
  EXPECT_THAT(under(""), IsEmpty());
  EXPECT_THAT(under("/data/", "", 0), IsEmpty());
}

TEST_F(FileRemovalTest, PrefixesEndingInHighBytesAreBoundedToo) {
  for (const char* path : {"/d\xff/a", "/d\xff\xff/b", "/d\xfe/c", "/e/d", "\xff/e", "\xff\xff/f", "\xfe/g"}) add(path);
  EXPECT_THAT(under("/d\xff"), ElementsAre("/d\xff/a", "/d\xff\xff/b"));
  EXPECT_THAT(under("\xff"), ElementsAre("\xff/e", "\xff\xff/f"));  // no upper bound at all
  EXPECT_THAT(under("\xff\xff"), ElementsAre("\xff\xff/f"));
}

TEST_F(FileRemovalTest, FilesUnderPagesInPathOrder) {
  for (int i = 0; i < 5; ++i) add("/p/f" + std::to_string(i));
  EXPECT_THAT(under("/p/", "", 2), ElementsAre("/p/f0", "/p/f1"));
  EXPECT_THAT(under("/p/", "/p/f1", 2), ElementsAre("/p/f2", "/p/f3"));
  EXPECT_THAT(under("/p/", "/p/f3", 2), ElementsAre("/p/f4"));
  EXPECT_THAT(under("/p/", "/p/f4", 2), IsEmpty());

  const std::vector<StoredPath> rows = db.filesUnder("/p/", "", 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, db.search("f0", 10).at(0).id);
}

TEST_F(FileRemovalTest, RemovesBothRowsOnlyInsideATransaction) {
  const int64_t a = add("/t/a.txt", "alpha");
  const int64_t b = add("/t/b.txt", "bravo");
  const int64_t keep = add("/t/keep.txt", "kept");
  const std::vector<int64_t> doomed{a, b, 999999};  // an id without rows is no failure
  EXPECT_FALSE(db.removeFiles(doomed));  // no transaction: nothing happens
  EXPECT_EQ(db.countFiles(), 3);

  ASSERT_TRUE(db.begin());
  EXPECT_TRUE(db.removeFiles(doomed));
  EXPECT_TRUE(db.removeFiles({}));
  EXPECT_EQ(db.countFiles(), 3);  // the reader sees the last commit
  EXPECT_EQ(db.search("alpha", 10).size(), 1u);
  ASSERT_TRUE(db.commit());

  EXPECT_EQ(db.countFiles(), 1);
  EXPECT_EQ(count(db.readerHandle(), "SELECT count(*) FROM fts"), 1);
  EXPECT_TRUE(db.search("alpha", 10).empty());
  EXPECT_TRUE(db.search("bravo", 10).empty());
  EXPECT_EQ(db.search("kept", 10).at(0).id, keep);
}

// A delete that fails takes back every removal of that call, and only those:
// the transaction's other writes stay.
TEST_F(FileRemovalTest, AFailedRemovalUndoesItselfAndNothingElse) {
  const int64_t a = add("/t/a.txt", "alpha");
  const int64_t stuck = add("/t/stuck.txt", "stuck");
  ASSERT_EQ(sqlite3_exec(db.writerHandle(),
                         "CREATE TEMP TRIGGER refuse BEFORE DELETE ON files WHEN old.path = '/t/stuck.txt' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(db.begin());
  add("/t/new.txt", "fresh");
  const std::vector<int64_t> doomed{a, stuck};
  EXPECT_FALSE(db.removeFiles(doomed));
  EXPECT_TRUE(db.inTransaction());
  ASSERT_TRUE(db.commit());
  EXPECT_EQ(db.countFiles(), 3);
  EXPECT_EQ(count(db.readerHandle(), "SELECT count(*) FROM fts"), 3);
  for (const char* word : {"alpha", "stuck", "fresh"}) EXPECT_EQ(db.search(word, 10).size(), 1u) << word;
}

TEST_F(FileRemovalTest, FilePathNamesTheOpenFile) {
  EXPECT_FALSE(db.filePath().empty());
  StoredFileLookup lookup(db.filePath());
  EXPECT_TRUE(lookup.isOpen());
  db.close();
  EXPECT_EQ(db.filePath(), "");
  EXPECT_TRUE(db.filesUnder("/", "", 10).empty());
  EXPECT_FALSE(db.removeFiles({}));
}

}  // namespace
