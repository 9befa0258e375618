// The search threads with the in-memory name index: answers before it is
// ready (FTS5) and after (the names), the text completing the names, and a
// writer committing while searches run: every answer is one the index held.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/many_rows.h"
#include "app/search_worker.h"
#include "index/database.h"
#include "index/own_tables.h"
#include "index/search_fixtures.h"
#include "support/test_files.h"

namespace {

constexpr int kHitLimit = 250;

// Takes answers of the newest request until the complete one.
std::vector<SearchResult> answers(SearchWorker& worker) {
  std::vector<SearchResult> out;
  for (;;) {
    SearchResult result;
    if (worker.takeResult(result)) {
      out.push_back(result);
      if (result.complete) return out;
      continue;
    }
    if (!worker.busy()) {
      if (worker.takeResult(result)) out.push_back(result);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class SearchWorkerNames : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(dir / "index.sqlite")); }

  TempDir dir;
  Database db;
};

TEST_F(SearchWorkerNames, AnIndexWithoutTextIsAnsweredWholeByTheNames) {
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(db.upsert(fileAt("/n/report" + std::to_string(i) + ".txt", "")));
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, kHitLimit));
  ASSERT_TRUE(worker.waitUntilNamesReady());
  worker.request("report1");
  const std::vector<SearchResult> got = answers(worker);
  ASSERT_EQ(got.size(), 1u);  // one answer: nothing else to add
  EXPECT_TRUE(got[0].complete);
  EXPECT_EQ(got[0].hits.size(), 111u);  // report1, report10..19, report100..199
  EXPECT_TRUE(got[0].matchesKnown);
  EXPECT_EQ(got[0].matches, 111u);
}

TEST_F(SearchWorkerNames, TheTextCompletesTheNamesInOneMoreAnswer) {
  ASSERT_TRUE(db.upsert(fileAt("/t/zebra.txt", "stripes")));
  ASSERT_TRUE(db.upsert(fileAt("/t/notes.txt", "a zebra passed")));
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, kHitLimit));
  ASSERT_TRUE(worker.waitUntilNamesReady());
  worker.request("zebra");
  const std::vector<SearchResult> got = answers(worker);
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 2u);
  EXPECT_TRUE(got.back().complete);
  EXPECT_EQ(got.back().hits.size(), 2u);
  if (got.size() == 2) {
    EXPECT_FALSE(got[0].complete);
    ASSERT_EQ(got[0].hits.size(), 1u);
    EXPECT_EQ(got[0].hits[0].name, "zebra.txt");
  }
}

TEST_F(SearchWorkerNames, BeforeTheNamesAreReadyFts5AnswersTheSame) {
  const std::string fill = app_test::manyRowsSql(20000);
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, kHitLimit));
  worker.request("common19999");  // most likely before the index is made
  std::vector<SearchResult> got = answers(worker);
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.back().hits.size(), 1u);
  EXPECT_EQ(got.back().hits[0].name, "common19999.txt");
  ASSERT_TRUE(worker.waitUntilNamesReady());
  worker.request("common19999");
  got = answers(worker);
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got.back().hits.size(), 1u);
  EXPECT_EQ(got.back().hits[0].name, "common19999.txt");
}

TEST_F(SearchWorkerNames, SortedByNameAsSqliteBeforeAndAfterTheNamesGetTheirPlaces) {
  // Enough files that the idle name thread gives them places in name order;
  // the order is SQLite's before that (names read), after it, and after
  // renames and additions that have no place yet.
  ASSERT_TRUE(db.begin());
  for (int i = 0; i < 3000; ++i) {
    std::string name = "entry " + std::to_string((i * 7919) % 3000) + ".txt";
    if (i % 3 == 0) name[0] = 'E';
    ASSERT_TRUE(db.upsert(fileAt("/s/" + name, "")));
  }
  ASSERT_TRUE(db.commit());
  ASSERT_TRUE(ensureNameOrderIndex(db.writerHandle()));
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, kHitLimit));
  ASSERT_TRUE(worker.waitUntilNamesReady());
  const auto expectSqliteOrder = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const bool descending : {false, true}) {
      SearchOptions options;
      options.order = ResultOrder::kName;
      options.descending = descending;
      worker.request("entry", options);
      const std::vector<SearchResult> got = answers(worker);
      ASSERT_FALSE(got.empty());
      std::vector<int64_t> ids;
      for (const SearchHit& hit : got.back().hits) ids.push_back(hit.id);
      EXPECT_EQ(ids, sqliteNameOrder(db.readerHandle(), "name LIKE 'entry%'", descending, kHitLimit));
    }
  };
  expectSqliteOrder("just loaded");
  // Two idle rounds of the name thread: one that follows, one that places.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * SearchWorker::kFollowIntervalMs + 500));
  expectSqliteOrder("placed");
  ASSERT_EQ(sqlite3_exec(db.writerHandle(),
                         "UPDATE files SET name = 'ENTRY 0000.txt', path = '/s/ENTRY 0000.txt' WHERE id = 1500;"
                         "UPDATE files SET name = 'entry zz.txt', path = '/s/entry zz.txt' WHERE id = 2;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(db.upsert(fileAt("/new/entry 00.txt", "")));
  expectSqliteOrder("renamed and added");
}

TEST_F(SearchWorkerNames, FollowsAWriterThatCommitsWhileSearchesRun) {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(db.upsert(fileAt("/w/first" + std::to_string(i) + ".txt", "")));
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, -1));
  ASSERT_TRUE(worker.waitUntilNamesReady());

  // The writer: batches of new files, and removals of earlier ones.
  std::atomic<bool> done{false};
  std::thread writer([this, &done] {
    for (int batch = 0; batch < 20; ++batch) {
      db.begin();
      for (int i = 0; i < 50; ++i) db.upsert(fileAt("/w/later" + std::to_string(batch * 50 + i) + ".txt", ""));
      db.commit();
    }
    db.begin();
    std::vector<int64_t> ids;
    for (int64_t id = 1; id <= 50; ++id) ids.push_back(id);  // first0 .. first49
    db.removeFiles(ids);
    db.commit();
    done = true;
  });
  // Searches meanwhile: each answer holds only files the index held.
  while (!done) {
    worker.request("later");
    for (const SearchResult& result : answers(worker)) {
      for (const SearchHit& hit : result.hits) EXPECT_EQ(hit.name.rfind("later", 0), 0u) << hit.name;
    }
  }
  writer.join();
  worker.request("later");
  std::vector<SearchResult> got = answers(worker);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().hits.size(), 1000u);
  worker.request("first");
  got = answers(worker);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().hits.size(), 50u);
  worker.stop();
  db.close();
}

}  // namespace
