/*
 * Exercises Database through its public calls and, where those can't show enough, through raw SQL
 * on its two handles. Writes go through one connection and searches and counts through another, so
 * an open batch stays invisible to the reader until it is committed. A file has a row in the files
 * table and its text in the fts table under the same id, and the tests check that both stay in
 * step. Most tests start from the fixture's open index; those about opening and closed objects
 * make their own.
 */
#include "index/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "index/database_fixture.h"
#include "support/test_files.h"

namespace {

TEST_F(DatabaseTest, SchemaHasTheTablesIndexAndFtsOptions) {
  // sqlite_master keeps the CREATE statement as it was written, so these searches depend on its
  // exact spelling and spacing.
  const std::string files = pragma(db.writerHandle(), "SELECT sql FROM sqlite_master WHERE name='files'");
  EXPECT_NE(files.find("path TEXT NOT NULL UNIQUE"), std::string::npos);
  EXPECT_NE(files.find("kind TEXT NOT NULL DEFAULT 'other'"), std::string::npos);
  EXPECT_NE(files.find("created INTEGER NOT NULL DEFAULT 0"), std::string::npos);
  EXPECT_EQ(pragma(db.writerHandle(), "SELECT sql FROM sqlite_master WHERE name='idx_files_kind'"),
            "CREATE INDEX idx_files_kind ON files(kind)");
  const std::string fts = pragma(db.writerHandle(), "SELECT sql FROM sqlite_master WHERE name='fts'");
  EXPECT_NE(fts.find("tokenize='unicode61 remove_diacritics 2'"), std::string::npos);
  EXPECT_NE(fts.find("prefix='2 3'"), std::string::npos);
  EXPECT_EQ(fts.find("content="), std::string::npos);  // keeps its own copy of the text
  // Runs against tables that already exist and must still succeed, since opening an existing index
  // meets the same situation.
  EXPECT_TRUE(db.ensureSchema());
}

TEST_F(DatabaseTest, ReopenKeepsRows) {
  ASSERT_TRUE(db.upsert(record("/t/a.txt")));
  ASSERT_TRUE(db.open(native(path)));  // second open on the same object
  EXPECT_EQ(db.countFiles(), 1);
  db.close();
  Database other;
  ASSERT_TRUE(other.open(native(path)));
  EXPECT_EQ(other.countFiles(), 1);
}

// A new index gets 16 KiB pages; a file an older build made keeps the pages
// it has and is read and written as before.
TEST(DatabasePages, NewIndexesGetLargePagesAndOlderFilesKeepTheirs) {
  struct Case {
    const char* made;  // how the file was made before this build opened it
    int64_t pageSize;
  };
  for (const Case& c : {Case{"", 16384}, Case{"PRAGMA page_size=4096; PRAGMA journal_mode=WAL;", 4096}}) {
    SCOPED_TRACE(c.made);
    TempDir dir;
    const std::string path = dir / "index.sqlite";
    if (*c.made) {
      sqlite3* older = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &older), SQLITE_OK);
      // The page size can be chosen only until the database is first written. Switching to WAL
      // writes it, so the file is fixed at 4096 bytes before Database opens it.
      EXPECT_EQ(sqlite3_exec(older, c.made, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(older);
    }
    Database db;
    ASSERT_TRUE(db.open(native(path)));
    EXPECT_EQ(countRows(db.writerHandle(), "PRAGMA page_size"), c.pageSize);
    EXPECT_EQ(pragma(db.writerHandle(), "PRAGMA journal_mode"), "wal");
    ASSERT_TRUE(db.upsert(record("/t/notes.txt", "quarterly figures")));
    db.close();
    // The second open reads the page size back from the file. The search then finds quarterly by
    // its first letters, so the text survived too.
    ASSERT_TRUE(db.open(native(path)));
    EXPECT_EQ(countRows(db.writerHandle(), "PRAGMA page_size"), c.pageSize);
    EXPECT_EQ(db.search("quarter", 10).size(), 1u);
  }
}

TEST(DatabaseOpen, FailuresLeaveTheObjectClosed) {
  TempDir dir;
  writeFile(dir / "file", "x");
  writeFile(dir / "garbage.sqlite", std::string(4096, 'z'));
  std::filesystem::create_directory(dir / "folder.sqlite");
  const std::string paths[] = {
      dir / "file/index.sqlite",  // parent is a file
      dir / "folder.sqlite",      // a folder holds the name
      dir / "garbage.sqlite",     // not a database
  };
  for (const std::string& p : paths) {
    // A new object for each path, so that no handle from an earlier attempt can hide a failure to
    // clean up.
    Database db;
    EXPECT_FALSE(db.open(native(p))) << p;
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.writerHandle(), nullptr);
    EXPECT_EQ(db.readerHandle(), nullptr);
  }
}

TEST(DatabaseClosed, EveryOperationFailsQuietly) {
  Database db;
  // The first round meets an object that was never opened, the second one that was closed; both
  // must behave alike.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(db.countFiles(), 0);
    EXPECT_EQ(db.content(1), "");
    EXPECT_FALSE(db.updateContent(1, "x"));
    EXPECT_TRUE(db.search("anything", 250).empty());
    EXPECT_FALSE(db.begin());
    EXPECT_FALSE(db.commit());
    db.rollback();
    EXPECT_FALSE(db.upsert(record("/t/a.txt")));
    EXPECT_FALSE(db.ensureSchema());
    db.close();  // twice in a row is fine
  }
}

TEST_F(DatabaseTest, ContentAndUpdateContent) {
  ASSERT_TRUE(db.upsert(record("/t/a.txt", "first text")));
  // Ids are assigned by the database, so the test gets this one by searching for the file's name.
  const int64_t id = db.search("a", 10).at(0).id;
  EXPECT_EQ(db.content(id), "first text");
  EXPECT_EQ(db.content(id + 100), "");

  // The 12 bytes are kept, a zero byte and dropped. Only the part before the zero is stored.
  EXPECT_TRUE(db.updateContent(id, std::string("kept\0dropped", 12)));
  EXPECT_EQ(db.content(id), "kept");
  EXPECT_TRUE(db.updateContent(id + 100, "nothing"));  // no row: true, no change
  EXPECT_EQ(db.countFiles(), 1);
  EXPECT_EQ(countRows(db.writerHandle(), "SELECT count(*) FROM fts"), 1);

  // content returns every stored byte, even past a NUL stored by other means.
  sqlite3_stmt* stmt = nullptr;
  // Goes around updateContent, which would cut the text at the zero byte. The length of 3 is bound
  // explicitly for the same reason.
  ASSERT_EQ(sqlite3_prepare_v2(db.writerHandle(), "UPDATE fts SET content = ? WHERE rowid = ?", -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_text(stmt, 1, "a\0b", 3, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 2, id);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  EXPECT_EQ(db.content(id), std::string("a\0b", 3));
}

TEST_F(DatabaseTest, ReaderRefusesWrites) {
  const int rc = sqlite3_exec(db.readerHandle(), "DELETE FROM files", nullptr, nullptr, nullptr);
  // The low byte is the primary result code, so the check also holds if SQLite reports an extended
  // form of it.
  EXPECT_EQ(rc & 0xff, SQLITE_READONLY);
}

TEST_F(DatabaseTest, UpsertKeepsOneRowPerPathAndTheIdStable) {
  ASSERT_TRUE(db.upsert(record("/t/a.txt", "alpha")));
  const int64_t id = db.search("alpha", 10).at(0).id;
  // Same path with different text, size and kind: the upsert must replace all of them in the
  // existing row. The old word must leave the search index as well, or alpha would still lead to
  // this file.
  FileRecord second = record("/t/a.txt", "beta");
  second.size = 99;
  second.kind = "source";
  ASSERT_TRUE(db.upsert(second));
  EXPECT_EQ(db.countFiles(), 1);
  EXPECT_EQ(countRows(db.writerHandle(), "SELECT count(*) FROM fts"), 1);
  EXPECT_TRUE(db.search("alpha", 10).empty());
  const auto hits = db.search("beta", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, id);
  EXPECT_EQ(hits[0].size, 99);
  EXPECT_EQ(hits[0].kind, "source");
  EXPECT_EQ(db.content(id), "beta");
}

TEST_F(DatabaseTest, EmptyContentRemovesTheText) {
  ASSERT_TRUE(db.upsert(record("/t/notes.txt", "secretword")));
  ASSERT_EQ(db.search("secretword", 10).size(), 1u);
  // Empty content means that the file has no text now, not that the stored text should be kept.
  ASSERT_TRUE(db.upsert(record("/t/notes.txt", "")));
  EXPECT_TRUE(db.search("secretword", 10).empty());
  EXPECT_EQ(db.search("notes", 10).size(), 1u);  // still found by name
}

TEST_F(DatabaseTest, PathsAreComparedByteForByte) {
  ASSERT_TRUE(db.upsert(record("/t/Report.txt")));
  ASSERT_TRUE(db.upsert(record("/t/report.txt")));
  ASSERT_TRUE(db.upsert(record("/t/bad\xff\xfename.txt")));  // not UTF-8: stored as is
  EXPECT_EQ(db.countFiles(), 3);
  bool foundRaw = false;
  // The bytes must come back exactly as stored; replacing the two invalid ones would make the path
  // useless for finding the file on disk.
  for (const SearchHit& hit : db.search("bad", 10)) foundRaw |= hit.path == "/t/bad\xff\xfename.txt";
  EXPECT_TRUE(foundRaw);
}

TEST_F(DatabaseTest, EmbeddedNulCutsTextFields) {
  // Both strings are 11 bytes long with a zero inside. The path ends up as /t/cut and the content
  // as word, so nothing after the zero can be searched.
  FileRecord r = record(std::string("/t/cut\0rest", 11), std::string("word\0hidden", 11));
  ASSERT_TRUE(db.upsert(r));
  EXPECT_EQ(pragma(db.writerHandle(), "SELECT path FROM files"), "/t/cut");
  EXPECT_TRUE(db.search("hidden", 10).empty());
  EXPECT_EQ(db.search("word", 10).size(), 1u);
}

TEST_F(DatabaseTest, TransactionFlags) {
  EXPECT_FALSE(db.commit());  // no begin
  db.rollback();              // no begin: nothing
  EXPECT_TRUE(db.begin());
  EXPECT_TRUE(db.inTransaction());
  // The second begin reports success but opens nothing new, so the one commit below ends the
  // transaction and the next commit fails.
  EXPECT_TRUE(db.begin());  // does not nest
  EXPECT_TRUE(db.commit());
  EXPECT_FALSE(db.inTransaction());
  EXPECT_FALSE(db.commit());
}

TEST_F(DatabaseTest, ReaderSeesOnlyCommittedBatches) {
  ASSERT_TRUE(db.begin());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(db.upsert(record("/t/f" + std::to_string(i) + ".txt")));
  // countFiles and search see the last commit, so five rows written in the open batch still count
  // as zero.
  EXPECT_EQ(db.countFiles(), 0);
  EXPECT_TRUE(db.search("f0", 10).empty());
  ASSERT_TRUE(db.commit());
  EXPECT_EQ(db.countFiles(), 5);

  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.upsert(record("/t/rolled.txt")));
  db.rollback();
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(db.countFiles(), 5);
}

TEST_F(DatabaseTest, SecondWriterWaitsThenFailsWhileABatchIsOpen) {
  ASSERT_TRUE(db.begin());
  Database other;
  // Opening must work while another connection holds the write lock, so it can't depend on writing
  // to an index that is already set up.
  ASSERT_TRUE(other.open(native(path)));
  // Keeps the wait for the lock at 50 milliseconds so the expected failure comes quickly.
  sqlite3_busy_timeout(other.writerHandle(), 50);
  // Fails at begin and not at the first write, which means that begin takes the write lock at
  // once. A plain deferred BEGIN would succeed here.
  EXPECT_FALSE(other.begin());
  EXPECT_FALSE(other.inTransaction());
  ASSERT_TRUE(db.commit());
  EXPECT_TRUE(other.begin());
  EXPECT_TRUE(other.commit());
}

TEST_F(DatabaseTest, CloseAbandonsAnOpenTransaction) {
  ASSERT_TRUE(db.upsert(record("/t/kept.txt")));
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.upsert(record("/t/lost.txt")));
  // No commit came before this, so lost.txt is rolled back, while kept.txt was written outside the
  // batch and stays.
  db.close();
  ASSERT_TRUE(db.open(native(path)));
  EXPECT_EQ(db.countFiles(), 1);
  EXPECT_EQ(db.search("lost", 10).size(), 0u);
}

}  // namespace
