/*
 * Checks how the fts table catches up with `files` rows that were committed ahead of it. The cases
 * store records through an FtsBacklog, which leaves their fts rows unwritten; flush() then writes
 * the text the backlog took in, and completeFtsFill() gives the files still without a row one that
 * holds no text. Between these steps ftsFillPending() tells whether rows are still owed, and a
 * marker in the meta table carries that state across a close and reopen. Other writers (upsert,
 * updateContent, a move, a removal) step in between, and the counts and searches show that no row
 * is lost, doubled or stale.
 */
#include "index/fts_fill.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/own_tables.h"
#include "index/path_rows.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Splits the path at its last slash: "/a/alpha.txt" gives the name "alpha.txt" and the parent
// "/a", so a path needs a slash. The extension is always "txt", even for a path such as
// "/a/empty.bin".
FileRecord fileWith(const std::string& path, const std::string& content) {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  r.ext = "txt";
  r.kind = "text";
  r.content = content;
  r.size = static_cast<int64_t>(content.size());
  r.modified = 1700000000;
  return r;
}

// Returns -1 when the statement can't be prepared or gives no row, so a failed query is not taken
// for a count of 0. Finalizing a null statement does nothing, which lets both outcomes share one
// exit.
int64_t fillCount(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    n = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return n;
}

// Each case runs twice: with the text kept until the flush, and with it
// handed on at once to be indexed apart (and moved in at the flush).
class FtsFillTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }
  // FTS5 fails this command when its index is inconsistent, so damage shows even in a case whose
  // searches looked right. GoogleTest runs TearDown after a failed SetUp too, hence the test for a
  // handle.
  void TearDown() override {
    if (db.writerHandle()) {
      EXPECT_EQ(sqlite3_exec(db.writerHandle(), "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr,
                             nullptr),
                SQLITE_OK);
    }
  }

  // Stores the files rows of `records` through a backlog, committed, and
  // returns their ids; the backlog keeps their text, or hands it on.
  std::vector<int64_t> insert(FtsBacklog& backlog, const std::vector<FileRecord>& records) {
    // The ids keep the order of `records`, so ids[0] belongs to the first one. The checks here are
    // EXPECT because ASSERT can't be used in a function that returns a value.
    std::vector<int64_t> ids;
    EXPECT_TRUE(db.begin());
    for (const FileRecord& r : records) {
      int64_t id = 0;
      EXPECT_TRUE(backlog.insert(r, id));
      ids.push_back(id);
    }
    EXPECT_TRUE(db.commit());
    if (GetParam()) {
      EXPECT_TRUE(backlog.handOn());
    }
    return ids;
  }

  std::vector<std::string> found(const std::string& query) {
    std::vector<std::string> names;
    for (const SearchHit& hit : db.search(query, -1)) names.push_back(hit.name);
    return names;
  }

  int64_t ftsRows() { return fillCount(db.writerHandle(), "SELECT count(*) FROM fts"); }

  TempDir dir;
  Database db;
};

TEST_P(FtsFillTest, TextWaitsForTheFlushAndNamesWithoutTextForTheCompletion) {
  FtsBacklog backlog(db);
  insert(backlog, {fileWith("/a/alpha.txt", "zebra words"), fileWith("/a/empty.bin", "")});
  EXPECT_EQ(db.countFiles(), 2);
  EXPECT_EQ(ftsRows(), 0);  // nothing written behind yet
  EXPECT_TRUE(ftsFillPending(db));

  ASSERT_TRUE(backlog.flush());
  EXPECT_THAT(found("zebra"), ElementsAre("alpha.txt"));
  EXPECT_THAT(found("empty"), IsEmpty());  // no text: waits for the completion
  EXPECT_TRUE(ftsFillPending(db));

  ASSERT_TRUE(completeFtsFill(db));
  EXPECT_THAT(found("empty"), ElementsAre("empty.bin"));
  EXPECT_EQ(ftsRows(), 2);
  EXPECT_FALSE(ftsFillPending(db));
  EXPECT_FALSE(metaInteger(db.writerHandle(), kMetaFtsFillFrom).has_value());
}

// Both files have text, so the flush leaves no gap behind and completeFtsFill() is not needed to
// end the pending state.
TEST_P(FtsFillTest, AFlushThatCompletesEverythingRemovesTheMarkerItself) {
  FtsBacklog backlog(db);
  insert(backlog, {fileWith("/a/one.txt", "first"), fileWith("/a/two.txt", "second")});
  ASSERT_TRUE(backlog.flush());
  EXPECT_FALSE(ftsFillPending(db));
  EXPECT_THAT(found("second"), ElementsAre("two.txt"));
}

TEST_P(FtsFillTest, ACrashBeforeTheFlushIsCompletedWithoutTheTextOnTheNextOpen) {
  {
    FtsBacklog backlog(db);
    insert(backlog, {fileWith("/a/lost.txt", "text never written"), fileWith("/a/kept.txt", "")});
    db.close();  // the process ends before the backlog is written
  }
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  EXPECT_TRUE(ftsFillPending(db));
  ASSERT_TRUE(completeFtsFill(db));
  EXPECT_THAT(found("lost"), ElementsAre("lost.txt"));  // by its name
  EXPECT_THAT(found("never"), IsEmpty());              // its text is read again by the next scan
  EXPECT_EQ(ftsRows(), db.countFiles());
}

TEST_P(FtsFillTest, ACompletionStoppedEarlyKeepsTheMarkerAndLosesNothing) {
  FtsBacklog backlog(db);
  std::vector<FileRecord> records;
  for (int i = 0; i < 50; ++i) records.push_back(fileWith("/a/n" + std::to_string(i) + ".txt", ""));
  insert(backlog, records);
  // The flag is set before the completion starts, so it has to give up and report false. The
  // second run must then end at exactly 50 rows: fewer would mean files skipped, more would mean
  // rows written twice.
  std::atomic<bool> stop{true};
  EXPECT_FALSE(completeFtsFill(db, &stop));
  EXPECT_TRUE(ftsFillPending(db));
  stop = false;
  ASSERT_TRUE(completeFtsFill(db, &stop));
  EXPECT_EQ(ftsRows(), 50);
  EXPECT_FALSE(ftsFillPending(db));
}

// The backlog took in the text of gone.txt before the removal. The flush has to notice that its
// `files` row is gone, or "words" would still match a file that no longer exists.
TEST_P(FtsFillTest, AFileRemovedBeforeTheFlushGetsNoTextRow) {
  FtsBacklog backlog(db);
  const std::vector<int64_t> ids =
      insert(backlog, {fileWith("/a/gone.txt", "vanishing words"), fileWith("/a/stays.txt", "staying words")});
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.removeFiles(std::vector<int64_t>{ids[0]}));
  ASSERT_TRUE(db.commit());
  ASSERT_TRUE(backlog.flush());
  EXPECT_THAT(found("words"), ElementsAre("stays.txt"));
  EXPECT_EQ(ftsRows(), 1);
}

TEST_P(FtsFillTest, AFileMovedBeforeTheFlushGetsItsTextUnderItsNewName) {
  FtsBacklog backlog(db);
  const std::vector<int64_t> ids =
      insert(backlog, {fileWith("/a/draft.txt", "moving words"), fileWith("/a/other.txt", "other words")});
  ASSERT_TRUE(db.begin());
  bool moved = false;
  ASSERT_TRUE(moveFileRow(db, "/a/draft.txt", {"/b/final.txt", "final.txt", "/b", "txt"}, moved));
  ASSERT_TRUE(moved);
  ASSERT_TRUE(db.commit());
  ASSERT_TRUE(backlog.flush());
  EXPECT_THAT(found("moving"), ElementsAre("final.txt"));
  EXPECT_THAT(found("draft"), IsEmpty());
  // Only the new folder "/b" supplies the "b", so the row must carry the new location as well as
  // the new name.
  EXPECT_THAT(found("b final"), ElementsAre("final.txt"));
  EXPECT_THAT(found("other words"), ElementsAre("other.txt"));
  EXPECT_EQ(db.content(ids[0]), "moving words");
  EXPECT_EQ(backlog.rowsBuiltApart(), 0);  // built under the old name: written again
}

TEST_P(FtsFillTest, TextStoredForAFileNotYetFilledGetsItsRowAtOnce) {
  FtsBacklog backlog(db);
  const std::vector<int64_t> ids = insert(backlog, {fileWith("/a/pending.txt", "")});
  // Nothing is flushed in this case: the file has no fts row to update yet, so updateContent has
  // to create it.
  EXPECT_TRUE(db.updateContent(ids[0], "previewed text"));
  EXPECT_THAT(found("previewed"), ElementsAre("pending.txt"));
  ASSERT_TRUE(completeFtsFill(db));  // the row is there: nothing written twice
  EXPECT_EQ(ftsRows(), 1);
  EXPECT_EQ(db.content(ids[0]), "previewed text");
}

// If the completion rewrote old.txt as a row without text, the search for "text" would lose it,
// because that word stands only in its content.
TEST_P(FtsFillTest, AnotherWritersRowsBelowTheMarkerAreLeftAlone) {
  ASSERT_TRUE(db.upsert(fileWith("/a/old.txt", "old text")));  // files and fts at once
  FtsBacklog backlog(db);
  insert(backlog, {fileWith("/a/new.txt", "")});
  ASSERT_TRUE(completeFtsFill(db));
  EXPECT_THAT(found("text"), ElementsAre("old.txt"));
  EXPECT_THAT(found("new"), ElementsAre("new.txt"));
  EXPECT_EQ(ftsRows(), 2);
}

TEST_P(FtsFillTest, APathStoredMeanwhileIsUpdatedInPlaceNotDuplicated) {
  // The backlog is given files the scan found no row for; another writer
  // may have stored one since. Its row is updated, its text replaced.
  ASSERT_TRUE(db.upsert(fileWith("/a/raced.txt", "first words")));
  const int64_t before = db.countFiles();
  FtsBacklog backlog(db);
  const std::vector<int64_t> ids = insert(backlog, {fileWith("/a/raced.txt", "second words")});
  // The first row of a new database has id 1, so this shows that insert() returned the row already
  // stored for the path and did not make a second one.
  EXPECT_EQ(ids[0], 1);
  ASSERT_TRUE(backlog.flush());
  EXPECT_EQ(db.countFiles(), before);
  EXPECT_THAT(found("second"), ElementsAre("raced.txt"));
  EXPECT_THAT(found("first"), IsEmpty());
  EXPECT_EQ(ftsRows(), 1);
}

TEST_P(FtsFillTest, TextHandedOnWhileAnotherPartIsBuiltApartLandsWhole) {
  FtsBacklog backlog(db);
  // In the mode that hands text on, insert() does so at its end, so the three calls make three
  // parts of two, one and one files. In the other mode the single flush writes all four.
  insert(backlog, {fileWith("/a/first.txt", "alpha words"), fileWith("/a/second.txt", "beta words")});
  insert(backlog, {fileWith("/a/third.txt", "gamma words")});  // written at once beside any build apart
  insert(backlog, {fileWith("/a/fourth.txt", "delta words")});
  ASSERT_TRUE(backlog.flush());
  EXPECT_TRUE(backlog.empty());
  EXPECT_FALSE(ftsFillPending(db));
  EXPECT_THAT(found("words"), UnorderedElementsAre("first.txt", "second.txt", "third.txt", "fourth.txt"));
  EXPECT_THAT(found("gamma"), ElementsAre("third.txt"));
  EXPECT_THAT(found("delta"), ElementsAre("fourth.txt"));
  // The first two and the fourth were built apart; the third was written
  // while the first two were.
  EXPECT_EQ(backlog.rowsBuiltApart(), GetParam() ? 3 : 0);
}

TEST_P(FtsFillTest, TextCutAtANulIsStoredAsItIsIndexed) {
  FtsBacklog backlog(db);
  // The length 12 is 6 bytes, the NUL and 5 bytes. Without it the string would end at the NUL and
  // the case would test nothing. The record's size is 12 as well, though only 6 bytes of text are
  // kept.
  const std::vector<int64_t> ids = insert(backlog, {fileWith("/a/nul.bin", std::string("before\0after", 12))});
  ASSERT_TRUE(backlog.flush());
  EXPECT_EQ(db.content(ids[0]), "before");
  EXPECT_THAT(found("after"), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(KeptOrHandedOn, FtsFillTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                           return mode.param ? "HandedOn" : "Kept";
                         });

}  // namespace
