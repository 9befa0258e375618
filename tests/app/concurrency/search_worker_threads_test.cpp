// The search thread on its own, as the UI thread drives it while typing:
// requests, cancels, polls and a stop in the middle of a search. Only the
// newest query's result is ever handed back, and after stop() the database
// may close at once.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/many_rows.h"
#include "app/search_worker.h"
#include "index/database.h"
#include "support/test_files.h"

namespace {

constexpr int kRows = 20000;
constexpr int kLimit = 250;

class SearchWorkerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(dir / "index.sqlite"));
    const std::string fill = app_test::manyRowsSql(kRows);
    ASSERT_EQ(sqlite3_exec(db.writerHandle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }

  TempDir dir;
  Database db;
};

TEST_F(SearchWorkerThreads, OnlyTheNewestQueryIsEverAnswered) {
  SearchWorker worker;
  ASSERT_TRUE(worker.start(db, kLimit));
  const std::vector<std::string> typed = {"c", "co", "com", "common", "common w", "a", "al", "alpha", "zzz"};
  std::string newest;
  for (int round = 0; round < 20; ++round) {
    for (const std::string& query : typed) {
      if (round % 5 == 4 && query == "a") {
        worker.cancel();
        newest.clear();
        continue;
      }
      worker.request(query);
      newest = query;
      SearchResult result;
      if (worker.takeResult(result)) {
        EXPECT_EQ(result.query, newest);
      }
    }
  }
  worker.waitUntilIdle();
  SearchResult result;
  ASSERT_TRUE(worker.takeResult(result));
  EXPECT_EQ(result.query, "zzz");
  EXPECT_TRUE(result.hits.empty());

  worker.request("alpha");
  worker.waitUntilIdle();
  ASSERT_TRUE(worker.takeResult(result));
  EXPECT_EQ(result.query, "alpha");
  EXPECT_EQ(result.hits.size(), static_cast<size_t>(kLimit));
}

TEST_F(SearchWorkerThreads, StopDuringASearchLetsTheDatabaseCloseAtOnce) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    SearchWorker worker;
    ASSERT_TRUE(worker.start(db, -1));  // every match: the longest search
    worker.request("common");
    worker.stop();
    EXPECT_FALSE(worker.started());
    EXPECT_FALSE(worker.busy());
    SearchResult result;
    EXPECT_FALSE(worker.takeResult(result));
  }
  db.close();
  EXPECT_FALSE(db.isOpen());
}

}  // namespace
