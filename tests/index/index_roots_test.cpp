// The remembered roots of an index: a table of our own in the index file,
// made when the index opens (also for an index an older build made), kept
// across reopening, one row per root with the options of its last scan.

#include "index/index_roots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "support/test_files.h"

namespace {

using ::testing::IsEmpty;

std::vector<std::string> paths(const std::vector<IndexRoot>& roots) {
  std::vector<std::string> out;
  for (const IndexRoot& root : roots) out.push_back(root.path);
  return out;
}

TEST(IndexRoots, AFreshIndexRemembersNothing) {
  TempDir dir;
  Database db;
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  EXPECT_THAT(rememberedRoots(db), IsEmpty());
}

TEST(IndexRoots, RootsAreKeptWithTheirOptionsAcrossReopening) {
  TempDir dir;
  Database db;
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  ASSERT_TRUE(rememberRoot(db, {"/home/u/docs", true, false, false}));
  ASSERT_TRUE(rememberRoot(db, {"/data", false, true, true}));
  ASSERT_TRUE(rememberRoot(db, {"/home/u/docs", true, true, false}));  // scanned again, other options
  EXPECT_FALSE(rememberRoot(db, {"", true, true, false}));
  db.close();
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  const std::vector<IndexRoot> roots = rememberedRoots(db);
  EXPECT_THAT(paths(roots), ::testing::ElementsAre("/data", "/home/u/docs"));
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_FALSE(roots[0].skipSystem);
  EXPECT_TRUE(roots[0].extractContent);
  EXPECT_TRUE(roots[0].indexCloudContent);
  EXPECT_TRUE(roots[1].skipSystem);
  EXPECT_TRUE(roots[1].extractContent);
  EXPECT_FALSE(roots[1].indexCloudContent);
}

TEST(IndexRoots, AnIndexMadeWithoutTheTableGetsItWhenOpened) {
  TempDir dir;
  const NativeString path = native(dir / "old.sqlite");
  {
    // The index store's own tables only, as an older build leaves them.
    Database db;
    ASSERT_TRUE(db.open(path));
    ASSERT_EQ(sqlite3_exec(db.writerHandle(), "DROP TABLE tw_roots", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(db.upsert(FileRecord{"/x/a.txt", "a.txt", "/x", "txt", "text", "alpha", 1, 1, 1}));
  }
  Database db;
  ASSERT_TRUE(db.open(path));
  EXPECT_THAT(rememberedRoots(db), IsEmpty());
  EXPECT_TRUE(rememberRoot(db, {"/x", true, true, false}));
  EXPECT_EQ(rememberedRoots(db).size(), 1u);
  EXPECT_EQ(db.countFiles(), 1);
}

TEST(IndexRoots, AClosedIndexRemembersNothingAndTakesNothing) {
  Database db;
  EXPECT_THAT(rememberedRoots(db), IsEmpty());
  EXPECT_FALSE(rememberRoot(db, {"/x", true, true, false}));
  EXPECT_FALSE(ensureRootsTable(nullptr));
}

}  // namespace
