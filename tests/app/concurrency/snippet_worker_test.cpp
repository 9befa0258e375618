// The snippets' thread on its own, as the UI thread drives it: snippets
// come back for the newest request only, in the order asked for, an
// overtaken request's are never handed back, and stop() may come at any
// time (the database may close right after).

#include "app/snippet_worker.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/many_rows.h"
#include "index/database.h"
#include "support/test_files.h"

namespace {

constexpr int kSnippetRows = 3000;

class SnippetWorkerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(dir / "index.sqlite"));
    const std::string fill = app_test::manyRowsSql(kSnippetRows);
    ASSERT_EQ(sqlite3_exec(db.writerHandle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }

  static std::vector<int64_t> ids(int64_t from, int64_t count) {
    std::vector<int64_t> out;
    for (int64_t id = from; id < from + count; ++id) out.push_back(id);
    return out;
  }

  TempDir dir;
  Database db;
};

TEST_F(SnippetWorkerThreads, SnippetsOfTheNewestRequestInTheOrderAskedFor) {
  SnippetWorker worker;
  ASSERT_TRUE(worker.start(db));
  worker.request("gamma", {30, 10, 20});
  worker.waitUntilIdle();
  std::vector<std::pair<int64_t, Snippet>> got;
  ASSERT_TRUE(worker.take(got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 30);
  EXPECT_EQ(got[1].first, 10);
  EXPECT_EQ(got[2].first, 20);
  EXPECT_EQ(markedText(got[0].second, "[", "]"), "common words alpha beta [gamma] 30");
  EXPECT_FALSE(worker.take(got));  // each once
  // A file without the word, and one that does not exist: empty snippets.
  worker.request("zebra", {5, 999999});
  worker.waitUntilIdle();
  got.clear();
  ASSERT_TRUE(worker.take(got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].second.empty());
  EXPECT_TRUE(got[1].second.empty());
}

TEST_F(SnippetWorkerThreads, AnOvertakenRequestsSnippetsAreNeverHandedBack) {
  SnippetWorker worker;
  ASSERT_TRUE(worker.start(db));
  for (int round = 0; round < 50; ++round) {
    worker.request("alpha", ids(1, kSnippetRows));  // long: overtaken while it runs
    std::vector<std::pair<int64_t, Snippet>> stale;
    worker.take(stale);
    worker.request(round % 2 ? "beta" : "gamma", ids(100 + round, 3));
    worker.waitUntilIdle();
    std::vector<std::pair<int64_t, Snippet>> got;
    ASSERT_TRUE(worker.take(got));
    std::set<int64_t> seen;
    for (const auto& [id, snippet] : got) {
      seen.insert(id);
      EXPECT_NE(markedText(snippet, "[", "]").find(round % 2 ? "[beta]" : "[gamma]"), std::string::npos) << id;
    }
    EXPECT_EQ(seen, (std::set<int64_t>{100 + round, 101 + round, 102 + round}));
  }
  worker.cancel();
  EXPECT_FALSE(worker.busy());
}

TEST_F(SnippetWorkerThreads, StopInTheMiddleLetsGoOfTheDatabase) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    SnippetWorker worker;
    ASSERT_TRUE(worker.start(db));
    worker.request("common", ids(1, kSnippetRows));
    worker.stop();
    EXPECT_FALSE(worker.started());
    EXPECT_FALSE(worker.busy());
    std::vector<std::pair<int64_t, Snippet>> got;
    EXPECT_FALSE(worker.take(got));
    worker.stop();  // twice is fine
  }
  db.close();
}

TEST_F(SnippetWorkerThreads, WithoutAThreadNothingIsPending) {
  SnippetWorker worker;
  worker.request("alpha", {1, 2});
  EXPECT_FALSE(worker.busy());
  worker.waitUntilIdle();
}

}  // namespace
