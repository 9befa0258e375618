// Rows by path: removing a file and everything stored under it as a folder,
// and carrying a file or a whole folder's rows to a new path in place (the
// same ids, the same text, found under the new names).

#include "index/path_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/database.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The last slash splits the path, so "/d/a.txt" gets the name "a.txt" and the parent "/d". The ext
// stays "txt" whatever the path ends in, so a row at "/d/x" has it too.
FileRecord rowRecord(const std::string& path, const std::string& content) {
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

class PathRowsTest : public ::testing::Test {
 protected:
  // The fatal assertion here keeps the test body from running against a database that did not
  // open.
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  int64_t add(const std::string& path, const std::string& content = "words") {
    int64_t id = 0;
    EXPECT_TRUE(db.upsert(rowRecord(path, content), id)) << path;
    return id;
  }

  // Reads the table itself rather than going through search. The tests call it with no transaction
  // open, and the ordering matters because ElementsAre compares position by position.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.readerHandle(), "SELECT path FROM files ORDER BY path", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
  }

  // A column name cannot be bound as a parameter, so it is joined into the SQL and must be a
  // literal from the test, while the id is bound. An id with no row gives an empty string.
  std::string field(const char* column, int64_t id) {
    const std::string sql = std::string("SELECT ") + column + " FROM files WHERE id = ?";
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    sqlite3_prepare_v2(db.readerHandle(), sql.c_str(), -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, id);
    if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
  }

  // Sorting replaces the order search returned, so the expectations here say which files are
  // found, not how they rank.
  std::vector<std::string> find(const std::string& query) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, -1)) out.push_back(hit.path);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Gives -1 when the count cannot be read, so a failed query is not mistaken for an empty index.
  // Comparing it with the number of files left shows that index rows went or stayed along with
  // their files.
  int64_t ftsRows() {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.readerHandle(), "SELECT count(*) FROM fts", -1, &stmt, nullptr);
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  }

  // Members are destroyed in reverse order, so the database goes before the folder that holds its
  // file.
  TempDir dir;
  Database db;
};

TEST_F(PathRowsTest, StoredIdAtMatchesWholePathsOnly) {
  const int64_t id = add("/d/a.txt");
  EXPECT_EQ(storedIdAt(db, "/d/a.txt"), id);
  EXPECT_EQ(storedIdAt(db, "/d/a"), 0);
  // Case counts in the comparison, and 0 is the answer for a path with no row.
  EXPECT_EQ(storedIdAt(db, "/D/a.txt"), 0);
}

TEST_F(PathRowsTest, RemovesTheFileAndEverythingUnderItAsAFolderOnly) {
  // The first three are the file and the rows below it. "/d/x2/c.txt" and "/d/x-y.txt" merely
  // begin with the same characters, which a plain prefix match without the separator would also
  // remove.
  for (const char* path : {"/d/x", "/d/x/a.txt", "/d/x/sub/b.txt", "/d/x2/c.txt", "/d/x-y.txt", "/d/y.txt"}) {
    add(path);
  }
  ASSERT_TRUE(db.begin());
  // Starts as true so that the check after the call proves removeRowsAt wrote it.
  bool more = true;
  EXPECT_EQ(removeRowsAt(db, "/d/x", '/', 100, more), 3);
  EXPECT_FALSE(more);
  ASSERT_TRUE(db.commit());
  EXPECT_THAT(paths(), ElementsAre("/d/x-y.txt", "/d/x2/c.txt", "/d/y.txt"));
  EXPECT_EQ(ftsRows(), 3);
}

TEST_F(PathRowsTest, RemovalPagesThroughALargeFolder) {
  for (int i = 0; i < 25; ++i) add("/big/f" + std::to_string(i));
  ASSERT_TRUE(db.begin());
  int64_t total = 0;
  int calls = 0;
  bool more = true;
  // With 25 rows and a limit of 10 the calls remove 10, 10 and 5, and the third clears the flag.
  // The fatal check on the result leaves the loop on -1, when the flag might never be cleared.
  while (more) {
    const int64_t removed = removeRowsAt(db, "/big", '/', 10, more);
    ASSERT_GE(removed, 0);
    total += removed;
    ++calls;
  }
  ASSERT_TRUE(db.commit());
  EXPECT_EQ(total, 25);
  EXPECT_EQ(calls, 3);
  EXPECT_THAT(paths(), IsEmpty());
}

TEST_F(PathRowsTest, RemovalNeedsATransaction) {
  add("/d/a.txt");
  bool more = false;
  // No begin() came before, so the call answers -1, which differs from 0 for nothing removed, and
  // the row stays.
  EXPECT_EQ(removeRowsAt(db, "/d/a.txt", '/', 10, more), -1);
  EXPECT_THAT(paths(), ElementsAre("/d/a.txt"));
}

TEST_F(PathRowsTest, RemovesTheFilesAtManyPathsAtOnceAndLeavesFoldersToRemovalByFolder) {
  add("/d/a.txt", "alpha");
  add("/d/b.txt", "bravo");
  add("/d/keep.txt", "kept");
  add("/d/x", "xray");  // a file, and a folder of files below the same path
  add("/d/x/c.txt", "charlie");
  add("/d/sub/e.txt", "echo");
  // Holds one path twice, a path that is both a file and a folder, a folder with no row of its
  // own, a path with nothing stored, and an empty one.
  const std::vector<std::string> gone{"/d/a.txt", "/d/b.txt", "/d/a.txt", "/d/x", "/d/sub", "/d/missing.txt", ""};
  std::vector<std::string> folders;
  EXPECT_EQ(removeFilesAt(db, gone, '/', folders), -1) << "outside a transaction";
  EXPECT_THAT(folders, IsEmpty());

  ASSERT_TRUE(db.begin());
  EXPECT_EQ(removeFilesAt(db, gone, '/', folders), 2);  // a.txt once, b.txt
  ASSERT_TRUE(db.commit());
  // Paths with rows below them are handed back in the order given, and even the file row at "/d/x"
  // is left in place. The missing and empty paths are not reported.
  EXPECT_THAT(folders, ElementsAre("/d/x", "/d/sub"));
  EXPECT_THAT(paths(), ElementsAre("/d/keep.txt", "/d/sub/e.txt", "/d/x", "/d/x/c.txt"));
  EXPECT_EQ(ftsRows(), 4);
  EXPECT_THAT(find("alpha"), IsEmpty());
  EXPECT_THAT(find("bravo"), IsEmpty());
  EXPECT_THAT(find("charlie"), ElementsAre("/d/x/c.txt"));
}

TEST_F(PathRowsTest, AMovedFileKeepsItsIdAndTextUnderItsNewName) {
  const int64_t id = add("/d/inbox/draft.txt", "manuscript words");
  ASSERT_TRUE(db.begin());
  bool moved = false;
  // The caller supplies the new path, name, parent and ext together; the checks below read each of
  // them back from the same id.
  ASSERT_TRUE(moveFileRow(db, "/d/inbox/draft.txt", {"/d/done/final.md", "final.md", "/d/done", "md"}, moved));
  EXPECT_TRUE(moved);
  ASSERT_TRUE(db.commit());
  EXPECT_THAT(paths(), ElementsAre("/d/done/final.md"));
  EXPECT_EQ(field("name", id), "final.md");
  EXPECT_EQ(field("parent", id), "/d/done");
  EXPECT_EQ(field("ext", id), "md");
  EXPECT_EQ(field("kind", id), "text") << "the kind is the caller's to look at again";
  EXPECT_EQ(db.content(id), "manuscript words");
  EXPECT_THAT(find("manuscript"), ElementsAre("/d/done/final.md"));
  EXPECT_THAT(find("final done"), ElementsAre("/d/done/final.md"));
  // "draft" and "inbox" occurred only in the old path, so finding nothing shows that the old index
  // entry is gone and not just joined by a new one.
  EXPECT_THAT(find("draft"), IsEmpty());
  EXPECT_THAT(find("inbox"), IsEmpty());
}

TEST_F(PathRowsTest, MovingAPathWithNothingStoredChangesNothing) {
  add("/d/a.txt");
  ASSERT_TRUE(db.begin());
  bool moved = true;
  // Nothing to move is a success: the call returns true and sets the flag to false, and the folder
  // form returns 0 rather than -1.
  EXPECT_TRUE(moveFileRow(db, "/d/none.txt", {"/d/b.txt", "b.txt", "/d", "txt"}, moved));
  EXPECT_FALSE(moved);
  EXPECT_EQ(moveRowsUnder(db, "/d/none", "/d/other", '/', 10), 0);
  ASSERT_TRUE(db.commit());
  EXPECT_THAT(paths(), ElementsAre("/d/a.txt"));
}

TEST_F(PathRowsTest, AMovedFolderCarriesEveryRowBelowIt) {
  const int64_t top = add("/r/photos/a.txt", "alpha pixel");
  const int64_t deep = add("/r/photos/2024/june/b.txt", "beta pixel");
  add("/r/photos-old/c.txt", "gamma pixel");
  add("/r/photos2/d.txt", "delta pixel");
  ASSERT_TRUE(db.begin());
  EXPECT_EQ(moveRowsUnder(db, "/r/photos", "/r/pictures", '/', 100), 2);
  ASSERT_TRUE(db.commit());
  EXPECT_THAT(paths(), ElementsAre("/r/photos-old/c.txt", "/r/photos2/d.txt", "/r/pictures/2024/june/b.txt",
                                   "/r/pictures/a.txt"));
  EXPECT_EQ(field("parent", top), "/r/pictures");
  // Only the leading "/r/photos" is replaced; the tail "/2024/june" is carried over into the new
  // parent.
  EXPECT_EQ(field("parent", deep), "/r/pictures/2024/june");
  EXPECT_EQ(field("name", deep), "b.txt");
  EXPECT_EQ(db.content(deep), "beta pixel");
  EXPECT_THAT(find("pictures"), ElementsAre("/r/pictures/2024/june/b.txt", "/r/pictures/a.txt"));
  // All four files contain "pixel", so the single hit shows that both words must match, one from
  // the text and one from the folder name.
  EXPECT_THAT(find("pixel june"), ElementsAre("/r/pictures/2024/june/b.txt"));
  EXPECT_EQ(ftsRows(), 4);
}

TEST_F(PathRowsTest, AMoveOfAManyFilesFolderPagesAndKeepsTheRows) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 23; ++i) ids.push_back(add("/m/src/f" + std::to_string(i), "text " + std::to_string(i)));
  ASSERT_TRUE(db.begin());
  int64_t total = 0;
  // There is no flag for more rows here: a page shorter than the limit ends the loop. Moved rows
  // no longer lie under "/m/src", so repeating the same call goes on with the rest, giving 10, 10
  // and 3.
  for (;;) {
    const int64_t moved = moveRowsUnder(db, "/m/src", "/m/dst", '/', 10);
    ASSERT_GE(moved, 0);
    total += moved;
    if (moved < 10) break;
  }
  ASSERT_TRUE(db.commit());
  EXPECT_EQ(total, 23);
  EXPECT_EQ(find("dst").size(), 23u);
  EXPECT_THAT(find("src"), IsEmpty());
  for (int i = 0; i < 23; ++i) EXPECT_EQ(db.content(ids[i]), "text " + std::to_string(i));
}

TEST_F(PathRowsTest, MovesNeedATransaction) {
  add("/d/a.txt");
  add("/d/f/b.txt");
  bool moved = false;
  EXPECT_FALSE(moveFileRow(db, "/d/a.txt", {"/d/c.txt", "c.txt", "/d", "txt"}, moved));
  EXPECT_EQ(moveRowsUnder(db, "/d/f", "/d/g", '/', 10), -1);
  EXPECT_THAT(paths(), ElementsAre("/d/a.txt", "/d/f/b.txt"));
}

// A move onto a path that is taken fails whole, and leaves the
// transaction's other work alone.
TEST_F(PathRowsTest, AMoveOntoATakenPathChangesNothingOfItsOwn) {
  add("/d/f/a.txt");
  add("/d/f/b.txt");
  // Takes the path that "/d/f/b.txt" would move to, while the target of "/d/f/a.txt" is free.
  add("/d/g/b.txt");
  ASSERT_TRUE(db.begin());
  // Written in the same transaction before the failing move, to show that undoing the move does
  // not undo this.
  add("/d/new.txt");
  EXPECT_EQ(moveRowsUnder(db, "/d/f", "/d/g", '/', 10), -1);
  ASSERT_TRUE(db.commit());
  // "/d/f/a.txt" is still in its old place although its target was free, so the batch moves whole
  // or not at all. The commit still keeps "/d/new.txt".
  EXPECT_THAT(paths(), ElementsAre("/d/f/a.txt", "/d/f/b.txt", "/d/g/b.txt", "/d/new.txt"));
  EXPECT_EQ(ftsRows(), 4);
}

}  // namespace
