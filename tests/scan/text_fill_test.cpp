// The full-text table filled behind `files`: complete after every scan, and
// completed later when a scan was cut short, without losing a file's text
// for good.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "index/fts_fill.h"
#include "index/name_index_sync.h"
#include "scan/candidate_record.h"
#include "scan/indexer.h"
#include "scan/scan_fixtures.h"
#include "support/test_files.h"

namespace {

using scan_test::optionsFor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

int64_t count(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    n = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return n;
}

class TextFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(native(data / "index.sqlite")));
    for (int i = 0; i < 40; ++i) writeFile(tree / ("doc" + std::to_string(i) + ".txt"), "plain words " + std::to_string(i));
    writeFile(tree / "picture.png", "");  // no text to read
  }

  void scan(bool extractContent = true) {
    ScanOptions options = optionsFor(tree.path());
    options.extractContent = extractContent;
    indexer.start(options);
    indexer.join();
  }

  std::vector<std::string> found(const std::string& query) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, -1)) out.push_back(hit.name);
    return out;
  }

  void expectComplete() {
    EXPECT_EQ(count(db.writerHandle(), "SELECT count(*) FROM fts"), db.countFiles());
    EXPECT_FALSE(ftsFillPending(db));
  }

  TempDir data;
  TempDir tree;
  Database db;
  ScanState state;
  Indexer indexer{db, state};
};

TEST_F(TextFillTest, EveryScanLeavesTheFullTextTableComplete) {
  scan(/*extractContent=*/false);
  expectComplete();
  // The first scan of an empty index also leaves its index on names.
  EXPECT_EQ(count(db.writerHandle(), "SELECT count(*) FROM sqlite_master WHERE name = 'idx_files_name'"), 1);
  EXPECT_THAT(found("picture"), ElementsAre("picture.png"));
  EXPECT_THAT(found("plain"), IsEmpty());
  scan();  // text read now: the same rows get it
  expectComplete();
  EXPECT_EQ(found("plain").size(), 40u);
  EXPECT_EQ(db.countFiles(), 41);
}

TEST_F(TextFillTest, AScanCutShortBeforeItsTextWasWrittenIsMadeWholeByTheNext) {
  // What a crash leaves: every files row, no full-text row, the marker set.
  {
    FtsBacklog backlog(db);
    ASSERT_TRUE(db.begin());
    for (const auto& [path, candidate] : scan_test::walkAll(tree.path())) {
      bool cloud = false;
      int64_t id = 0;
      FileRecord record = recordFromCandidate(candidate, cloud);
      record.content = "text the crash lost";
      ASSERT_TRUE(backlog.insert(record, id));
    }
    ASSERT_TRUE(db.commit());
  }
  ASSERT_TRUE(ftsFillPending(db));
  EXPECT_THAT(found("plain"), IsEmpty());
  scan();
  expectComplete();
  // Unchanged on disk, but stored without text: read again.
  EXPECT_EQ(found("plain").size(), 40u);
  EXPECT_THAT(found("lost"), IsEmpty());
}

TEST_F(TextFillTest, ACompletionOnItsOwnFillsWhatIsMissingAndRefreshesTheNameIndex) {
  {
    FtsBacklog backlog(db);
    ASSERT_TRUE(db.begin());
    for (const auto& [path, candidate] : scan_test::walkAll(tree.path())) {
      bool cloud = false;
      int64_t id = 0;
      ASSERT_TRUE(backlog.insert(recordFromCandidate(candidate, cloud), id));
    }
    ASSERT_TRUE(db.commit());
  }
  indexer.cancel();  // a completion started after a cancel still runs: start clears it
  indexer.startCompletion();
  EXPECT_TRUE(state.completingText.load() || !state.running.load());
  indexer.join();
  EXPECT_FALSE(state.running.load());
  EXPECT_FALSE(state.completingText.load());
  EXPECT_EQ(state.finishedAt.load(), 0);
  expectComplete();
  EXPECT_THAT(found("picture"), ElementsAre("picture.png"));
  SyncedNameIndex stored;
  EXPECT_TRUE(loadNameSnapshot(db.readerHandle(), stored));
  EXPECT_EQ(stored.index.fileCount(), 41u);
}

TEST_F(TextFillTest, TextBuiltApartWhileSearchesRunLandsWhole) {
  // A writer thread hands text on as a scan's does, part of it indexed on a
  // thread of the backlog's own and moved in, while another connection
  // searches.
  std::atomic<bool> written{false};
  int64_t builtApart = 0;
  std::thread writer([&] {
    FtsBacklog backlog(db);
    for (int part = 0; part < 4; ++part) {
      EXPECT_TRUE(db.begin());
      for (int i = 0; i < 10; ++i) {
        FileRecord r;
        r.name = "p" + std::to_string(part) + "-" + std::to_string(i) + ".txt";
        r.parent = "/t";
        r.path = r.parent + "/" + r.name;
        r.content = "handed words part" + std::to_string(part);
        int64_t id = 0;
        EXPECT_TRUE(backlog.insert(r, id));
      }
      EXPECT_TRUE(db.commit());
      EXPECT_TRUE(backlog.handOn());
    }
    EXPECT_TRUE(backlog.flush());
    builtApart = backlog.rowsBuiltApart();
    written.store(true);
  });
  SqliteConnection reader = db.openSearchConnection();
  size_t lastSeen = 0;
  while (!written.load()) {
    const size_t seen = Database::searchOn(reader.get(), "handed", -1).size();
    EXPECT_GE(seen, lastSeen);  // rows only ever come, whole parts at a time
    EXPECT_EQ(seen % 10, 0u);
    lastSeen = seen;
  }
  writer.join();
  EXPECT_EQ(Database::searchOn(reader.get(), "handed", -1).size(), 40u);
  EXPECT_EQ(Database::searchOn(reader.get(), "part2", -1).size(), 10u);
  EXPECT_GT(builtApart, 0);
  EXPECT_FALSE(ftsFillPending(db));
  EXPECT_EQ(sqlite3_exec(db.writerHandle(), "INSERT INTO fts(fts) VALUES('integrity-check')", nullptr, nullptr, nullptr),
            SQLITE_OK);
}

}  // namespace
