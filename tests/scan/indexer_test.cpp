#include "scan/indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "platform/env.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_pipeline.h"
#include "indexer_fixture.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

using namespace scan_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(IndexerTest, IsIdleBeforeTheFirstScan) {
  EXPECT_FALSE(state.running.load());
  EXPECT_EQ(state.finishedAt.load(), 0);
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.indexed.load(), 0);
  EXPECT_EQ(state.copyMessage(), "");
}

TEST_F(IndexerTest, ACancelWithoutAScanOnlySetsTheFlagUntilTheNextStart) {
  indexer.cancel();
  EXPECT_TRUE(state.cancelRequested.load());
  EXPECT_FALSE(state.running.load());
  EXPECT_EQ(state.finishedAt.load(), 0);
  writeFile(tree / "a.txt", "x");
  scan(tree.path());
  EXPECT_FALSE(state.cancelRequested.load());
  EXPECT_EQ(state.indexed.load(), 1);
}

TEST_F(IndexerTest, AnEmptyRootCommitsOneEmptyTransaction) {
  CommitWatch commits(db, state);
  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.indexed.load(), 0);
  // The scan's one transaction, then the index's first stored name index.
  EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(0, 0));
  EXPECT_EQ(state.copyMessage(), tree.path());
}

TEST_F(IndexerTest, RootsThatCannotBeListedFinishWithNothing) {
  writeFile(tree / "file.txt", "x");
  for (const std::string& root : {tree / "missing", tree / "file.txt", std::string()}) {
    scan(root);
    expectFinished();
    EXPECT_EQ(state.scanned.load(), 0) << root;
    EXPECT_EQ(db.countFiles(), 0) << root;
  }
}

TEST_F(IndexerTest, CommitsEveryThousandRecords) {
  writeTextTree(tree.path(), 2500);
  CommitWatch commits(db, state);
  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 2500);
  EXPECT_EQ(state.indexed.load(), 2500);
  // Then the stored name index and the index on names this first scan
  // leaves. The full-text rows of the new files' text are written through a
  // connection of their own, not the writer's.
  EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(1000, 2000, 2500, 2500, 2500));
  EXPECT_EQ(db.countFiles(), 2500);
  EXPECT_EQ(find("common").size(), 2500u);
}

// The default options ask for the NTFS enumeration first; where there is
// none, the walk does the work.
TEST_F(IndexerTest, WithTheDefaultOptionsTheWalkTakesOverFromTheNtfsEnumeration) {
  writeFile(tree / "sub/readme.txt", "walked");
  ScanOptions options;
  options.root = native(tree.path());
  ASSERT_TRUE(options.useUsn);
  indexer.start(options);
  indexer.join();
  expectFinished();
  EXPECT_EQ(state.indexed.load(), 1);
  EXPECT_THAT(find("walked"), ElementsAre(systemPath(tree / "sub/readme.txt")));
}

TEST_F(IndexerTest, WithContentReadingOffOnlyNamesAndPathsAreFound) {
  writeFile(tree / "reports/summary.txt", "quarterly figures");
  ScanOptions options = optionsFor(tree.path());
  options.extractContent = false;
  indexer.start(options);
  indexer.join();
  EXPECT_THAT(find("summary"), ElementsAre(systemPath(tree / "reports/summary.txt")));
  EXPECT_THAT(find("reports"), ElementsAre(systemPath(tree / "reports/summary.txt")));
  EXPECT_THAT(find("quarterly"), IsEmpty());
}

TEST_F(IndexerTest, ACancelRightAfterStartStillFinishes) {
  writeTextTree(tree.path(), 300);
  indexer.start(optionsFor(tree.path()));
  indexer.cancel();
  indexer.join();
  expectFinished();
  EXPECT_LE(state.indexed.load(), state.scanned.load());
  EXPECT_EQ(db.countFiles(), state.indexed.load());
}

TEST_F(IndexerTest, TwoScansInARowCountOnlyTheirOwnFiles) {
  writeTextTree(tree / "one", 5);
  writeTextTree(tree / "two", 3);
  scan(tree / "one");
  EXPECT_EQ(state.indexed.load(), 5);
  scan(tree / "two");
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 3);
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);
  scan(tree / "two");  // a rescan updates the rows in place
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);
}

// start() during a scan waits for it to end by itself; it does not cancel
// it, and it resets the state only afterwards.
TEST_F(IndexerTest, StartWaitsForARunningScanWithoutCancellingIt) {
  writeTextTree(tree / "one", 5);
  writeTextTree(tree / "two", 3);
  CommitWatch commits(db, state, /*holdAt=*/1);  // the first scan's only commit
  indexer.start(optionsFor(tree / "one"));
  ASSERT_TRUE(commits.waitUntilHeld());

  std::atomic<bool> secondStarted{false};
  std::thread second([&] {
    indexer.start(optionsFor(tree / "two"));
    secondStarted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(secondStarted.load());
  EXPECT_TRUE(state.running.load());
  EXPECT_FALSE(state.cancelRequested.load());
  EXPECT_EQ(state.indexed.load(), 5);

  commits.release();
  second.join();
  indexer.join();
  expectFinished();
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);  // the first scan was not cut short
}

TEST_F(IndexerTest, DestroyingTheIndexerMidScanEndsEveryThreadFirst) {
  writeTextTree(tree.path(), 3000);
  auto doomed = std::make_unique<Indexer>(db, state);
  doomed->start(optionsFor(tree.path()));
  ASSERT_TRUE(waitFor([&] { return state.scanned.load() > 0; }));
  const auto started = std::chrono::steady_clock::now();
  doomed.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt);
  expectFinished();  // run() ended before the destructor returned
  EXPECT_TRUE(state.cancelRequested.load());
  EXPECT_EQ(db.countFiles(), state.indexed.load());
}

// The writer is held inside its first commit, so the record queue, the
// workers (each with the files it took) and then the candidate queue fill
// up and the walk waits in push.
// A cancel then ends every stage promptly, and what the writer committed
// stays searchable.
TEST_F(IndexerTest, ACancelWithFullQueuesEndsPromptlyAndKeepsWhatWasCommitted) {
  const int64_t workers = workerCountFor(processorCount());
  // Each worker holds the file it hands on and the rest of what it took:
  // as many as were there when it took them, at most a take's worth.
  const int64_t least = kRecordsPerTransaction + 2 * static_cast<int64_t>(kScanQueueCapacity) + workers;
  const int64_t most = least + workers * static_cast<int64_t>(kCandidatesPerTakeWithText - 1);
  const int kFiles = static_cast<int>(most) + 500;
  writeTextTree(tree.path(), kFiles);

  CommitWatch commits(db, state, /*holdAt=*/1);
  indexer.start(optionsFor(tree.path()));
  ASSERT_TRUE(commits.waitUntilHeld());
  ASSERT_TRUE(waitFor([&] { return state.scanned.load() >= least; }));
  // The walk then waits in push: the count stays where it is.
  int64_t filled = -1;
  while (filled != state.scanned.load()) {
    filled = state.scanned.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_LE(filled, most);

  const auto cancelled = std::chrono::steady_clock::now();
  indexer.cancel();
  commits.release();
  indexer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPrompt);

  expectFinished();
  EXPECT_EQ(state.indexed.load(), kRecordsPerTransaction);
  EXPECT_EQ(db.countFiles(), kRecordsPerTransaction);
  EXPECT_EQ(find("common").size(), static_cast<size_t>(kRecordsPerTransaction));
  // The held transaction and what the writer held at the cancel (nothing
  // more); the full-text rows of the files committed (found above) come
  // through a connection of their own.
  EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(kRecordsPerTransaction, kRecordsPerTransaction));
}

// Wherever a cancel lands, the index afterwards holds exactly what the
// writer counted, all of it searchable.
TEST_F(IndexerTest, ACancelAtAnyPointLeavesEveryStoredRecordSearchable) {
  constexpr int kFiles = 4000;
  writeTextTree(tree.path(), kFiles);
  indexer.start(optionsFor(tree.path()));
  ASSERT_TRUE(waitFor([&] { return state.indexed.load() > 0 || !state.running.load(); }));
  const auto cancelled = std::chrono::steady_clock::now();
  indexer.cancel();
  indexer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPrompt);
  expectFinished();
  const int64_t indexed = state.indexed.load();
  EXPECT_GT(indexed, 0);
  EXPECT_LE(indexed, state.scanned.load());
  EXPECT_EQ(db.countFiles(), indexed);
  EXPECT_EQ(static_cast<int64_t>(find("common").size()), indexed);
}

}  // namespace
