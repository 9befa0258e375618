#include "app/index_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "app/app_state.h"
#include "app_fixture.h"
#include "platform/lock_file.h"

namespace {

using app_test::AppTest;
using app_test::waitFor;

class IndexControl : public AppTest {
 protected:
  // `count` small text files in folders of 100.
  std::string writeTree(int count) {
    const std::string root = dir_ / "tree";
    for (int i = 0; i < count; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/d%03d/file%05d.txt", i / 100, i);
      writeFile(root + name, "common words here\n");
    }
    return root;
  }
};

TEST_F(IndexControl, EnsureDataOpensOnceAndMakesTheIndexer) {
  ASSERT_TRUE(ensureData());
  EXPECT_TRUE(g_indexStatus.dataReady);
  EXPECT_TRUE(g_db.isOpen());
  ASSERT_NE(g_indexer, nullptr);
  const Indexer* first = g_indexer.get();
  addFiles({app_test::record("/x/a.txt", "alpha")});
  ASSERT_TRUE(ensureData());
  EXPECT_EQ(g_indexer.get(), first);  // not made again
  EXPECT_EQ(g_indexStatus.fileCount, 1);
}

TEST_F(IndexControl, EnsureDataFailsWithTheMessageAndRetries) {
  // The data folder's parent is a file: nothing can be created there.
  writeFile(dir_ / "blocked", "x");
  {
    ScopedEnv data("XDG_DATA_HOME", (dir_ / "blocked").c_str());
    EXPECT_FALSE(ensureData());
    EXPECT_EQ(g_indexStatus.error, "Could not open the index database.");
    EXPECT_FALSE(g_indexStatus.dataReady);
    EXPECT_EQ(g_indexer, nullptr);
  }
  EXPECT_TRUE(ensureData());  // the next call tries again
}

TEST_F(IndexControl, EnsureDataWaitsWhileAnotherProcessRunsAVaultOperation) {
  ASSERT_TRUE(ensureData());
  closeData();
  FileLock vaultOperation;
  ASSERT_TRUE(vaultOperation.acquire(indexLockPath(), LockKind::kExclusive, 0));
  EXPECT_FALSE(ensureData());
  vaultOperation.release();
  EXPECT_TRUE(ensureData());
}

TEST_F(IndexControl, CloseDataIsSafeTwiceAndReleasesEverything) {
  ASSERT_TRUE(ensureData());
  closeData();
  closeData();
  EXPECT_FALSE(g_indexStatus.dataReady);
  EXPECT_EQ(g_indexer, nullptr);
  EXPECT_FALSE(g_db.isOpen());
  EXPECT_EQ(g_indexStatus.fileCount, 0);
  // The shared hold is gone: a vault operation could run now.
  FileLock exclusive;
  EXPECT_TRUE(exclusive.acquire(indexLockPath(), LockKind::kExclusive, 0));
}

TEST_F(IndexControl, StartScanNeedsARootAndAReadyIndex) {
  startScan();  // not ready: nothing, not even a message
  EXPECT_EQ(g_indexStatus.error, "");
  EXPECT_EQ(g_state.startedAt, 0);

  ASSERT_TRUE(ensureData());
  setRoot("");
  startScan();
  EXPECT_EQ(g_indexStatus.error, "Choose a folder first.");
  EXPECT_EQ(g_state.startedAt, 0);
}

TEST_F(IndexControl, ScanOfTheRootBoxFillsTheIndexAndClearsTheError) {
  const std::string root = writeTree(30);
  ASSERT_TRUE(ensureData());
  g_indexStatus.error = "Choose a folder first.";
  // The box, not g_scanChoices.root, is what a scan takes.
  copyToBuffer(root, g_scanChoices.rootUtf8, sizeof g_scanChoices.rootUtf8);
  g_scanChoices.root = "/elsewhere";
  startScan();
  EXPECT_EQ(g_indexStatus.error, "");
  ASSERT_TRUE(waitFor([] { return !g_state.running; }));
  EXPECT_EQ(g_state.indexed, 30);
  EXPECT_EQ(g_db.countFiles(), 30);
  // The header count follows only through the frame loop's recount.
  EXPECT_EQ(g_indexStatus.fileCount, 0);
}

TEST_F(IndexControl, ScanOfAMissingRootFinishesEmpty) {
  ASSERT_TRUE(ensureData());
  setRoot(dir_ / "no-such-folder");
  startScan();
  ASSERT_TRUE(waitFor([] { return !g_state.running; }));
  EXPECT_GT(g_state.finishedAt, 0);
  EXPECT_EQ(g_state.scanned, 0);
}

TEST_F(IndexControl, CloseWhileScanningReturnsOnlyOnceTheScanHasEnded) {
  const std::string root = writeTree(3000);
  ASSERT_TRUE(ensureData());
  setRoot(root);
  startScan();
  ASSERT_TRUE(scanRunning());
  const auto start = std::chrono::steady_clock::now();
  closeData();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(g_state.running);
  EXPECT_GT(g_state.finishedAt, 0);
  EXPECT_EQ(g_indexer, nullptr);
  // What the writer committed before the cancel is there.
  ASSERT_TRUE(ensureData());
  EXPECT_LE(g_db.countFiles(), 3000);
}

TEST_F(IndexControl, StopCancelsAndTheScanStillFinishes) {
  const std::string root = writeTree(3000);
  ASSERT_TRUE(ensureData());
  setRoot(root);
  startScan();
  stopScan();
  ASSERT_TRUE(waitFor([] { return !g_state.running; }));
  EXPECT_GT(g_state.finishedAt, 0);
  EXPECT_TRUE(g_indexStatus.dataReady);  // Stop leaves the index open
}

TEST_F(IndexControl, RecountOnlyAfterAScanAndAtMostEveryTwoSeconds) {
  addFiles({app_test::record("/x/a.txt", "a")});
  g_indexStatus.fileCount = 0;
  recountIfDue(1000);
  EXPECT_EQ(g_indexStatus.fileCount, 0);  // no scan has ended in this run

  g_state.finishedAt = 500;
  g_indexStatus.lastCountUpdate = 999;
  recountIfDue(1000);  // only one second since the last
  EXPECT_EQ(g_indexStatus.fileCount, 0);
  recountIfDue(1001);
  EXPECT_EQ(g_indexStatus.fileCount, 1);
  EXPECT_EQ(g_indexStatus.lastCountUpdate, 1001);

  g_indexStatus.fileCount = 0;
  g_state.running = true;  // never during a scan
  recountIfDue(2000);
  EXPECT_EQ(g_indexStatus.fileCount, 0);
  g_state.running = false;
  closeData();
  recountIfDue(3000);  // nor without the index
  EXPECT_EQ(g_indexStatus.fileCount, 0);
}

}  // namespace
