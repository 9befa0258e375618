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
#include "support/test_files.h"

namespace {

constexpr int kLimit = 250;

FileRecord fileAt(const std::string& path, const std::string& content) {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  r.ext = "txt";
  r.kind = "text";
  r.content = content;
  r.size = 1;
  r.modified = 1700000000;
  return r;
}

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
  ASSERT_TRUE(worker.start(db, kLimit));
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
  ASSERT_TRUE(worker.start(db, kLimit));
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
  ASSERT_TRUE(worker.start(db, kLimit));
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
