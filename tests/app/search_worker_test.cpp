// Search as you type off the UI thread: the newest query wins, a running
// search stops for a newer one, and closing the index or locking the vault
// never leaves a search on a closed database.

#include "app/search_worker.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/search_actions.h"
#include "app/vault_actions.h"
#include "app_fixture.h"
#include "many_rows.h"

namespace {

using app_test::AppTest;
using app_test::record;
using app_test::waitFor;

// Enough rows that ranking every match of "common" takes a while, so a
// newer request finds the search still running.
constexpr int kManyRows = 30000;
// Tries at catching a long search while it runs before giving up.
constexpr int kInterruptTries = 30;

class SearchWorkerTest : public AppTest {
 protected:
  void SetUp() override {
    addFiles({record("/d/report.txt", "quarterly numbers"), record("/d/rare.txt", "unusual zebra")});
    const std::string fill = app_test::manyRowsSql(kManyRows);
    ASSERT_EQ(sqlite3_exec(g_db.writerHandle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(g_searchWorker.started());
  }

  // A keystroke without waiting for its search, then one frame's polling.
  void keystroke(const std::string& text) {
    typeQuery(text);
    searchEdited();
    pollSearch();
    clearResultsWhenEmpty();
  }

  // Asks for the long query until the worker is caught inside it.
  bool longSearchRunning() {
    keystroke("common words");
    return waitFor([] { return g_searchWorker.searching() || !g_searchWorker.busy(); }) &&
           g_searchWorker.searching();
  }

  // Asks for the long query; true when its content search is caught
  // running, the part a newer request stops ("words" is in no name, so the
  // content is searched after the names, which run to their end).
  bool longTextSearchRunning() {
    keystroke("common words");
    return waitFor([] { return g_searchWorker.searchingText() || !g_searchWorker.busy(); }) &&
           g_searchWorker.searchingText();
  }
};

TEST_F(SearchWorkerTest, ResultsOfAnOlderQueryNeverReplaceNewerOnes) {
  const std::vector<std::string> typed = {"c", "co", "com", "comm", "commo", "common", "common w",
                                          "r", "ra", "rar", "rare", "re", "rep", "repo", "report"};
  for (int round = 0; round < 3; ++round) {
    for (const std::string& text : typed) {
      const std::string before = g_results.query;
      keystroke(text);
      // The list changes only to the query now in the box.
      if (g_results.query != before) {
        EXPECT_EQ(g_results.query, text);
      }
    }
  }
  waitForSearch();
  EXPECT_EQ(g_results.query, "report");
  ASSERT_EQ(g_results.hits.size(), 1u);
  EXPECT_EQ(g_results.hits[0].name, "report.txt");
  EXPECT_EQ(g_results.selected, 0);
  EXPECT_EQ(g_preview.text, "quarterly numbers");
  EXPECT_FALSE(searchInProgress());
}

TEST_F(SearchWorkerTest, ALongSearchStopsForTheNewestQuery) {
  const uint64_t stoppedBefore = g_searchWorker.stoppedSearches();
  for (int attempt = 0; attempt < kInterruptTries && g_searchWorker.stoppedSearches() == stoppedBefore; ++attempt) {
    keystroke("");
    if (!longTextSearchRunning()) continue;
    keystroke("rare");
    waitForSearch();
    EXPECT_EQ(g_results.query, "rare");
    ASSERT_EQ(g_results.hits.size(), 1u);
    EXPECT_EQ(g_results.hits[0].name, "rare.txt");
  }
  EXPECT_GT(g_searchWorker.stoppedSearches(), stoppedBefore);
}

TEST_F(SearchWorkerTest, WhileASearchRunsThePreviousResultsStay) {
  keystroke("rare");
  waitForSearch();
  ASSERT_EQ(g_results.hits.size(), 1u);
  keystroke("common words");
  EXPECT_EQ(g_results.query, "rare");
  EXPECT_EQ(g_results.hits.size(), 1u);
  waitForSearch();
  EXPECT_EQ(g_results.query, "common words");
  EXPECT_EQ(g_results.hits.size(), static_cast<size_t>(kMaxResults));
  EXPECT_FALSE(searchingMarkerDue(steadyMilliseconds()));
}

TEST_F(SearchWorkerTest, TheSearchingMarkerWaitsItsDelay) {
  keystroke("rare");
  waitForSearch();
  if (!longSearchRunning()) GTEST_SKIP() << "the search ended before it could be looked at";
  EXPECT_TRUE(searchInProgress());
  EXPECT_FALSE(searchingMarkerDue(g_searchBox.startedMs));
  EXPECT_TRUE(searchingMarkerDue(g_searchBox.startedMs + kSearchingMarkerDelayMs));
}

TEST_F(SearchWorkerTest, AnEmptiedBoxEmptiesEverythingAtOnceAndForGood) {
  keystroke("report");
  waitForSearch();
  ASSERT_EQ(g_results.hits.size(), 1u);
  keystroke("common words");  // still running, or answered but not yet taken
  keystroke("");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.selected, -1);
  EXPECT_EQ(g_preview.text, "");
  EXPECT_FALSE(searchInProgress());
  waitForSearch();
  keystroke("");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.query, "");
}

TEST_F(SearchWorkerTest, ANoMatchQueryAnswersWithNoHits) {
  keystroke("report");
  waitForSearch();
  keystroke("zzzz");
  waitForSearch();
  EXPECT_EQ(g_results.query, "zzzz");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.selected, -1);
}

TEST_F(SearchWorkerTest, ClosingTheIndexDuringASearchStopsItFirst) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    keystroke("");
    longSearchRunning();
    closeData();  // returns only once the search has let go of the database
    EXPECT_FALSE(g_searchWorker.started());
    EXPECT_FALSE(g_db.isOpen());
    EXPECT_FALSE(searchInProgress());
    // The forgotten query is asked for again once the index is back.
    ASSERT_TRUE(ensureData());
    ASSERT_TRUE(g_searchWorker.started());
    pollSearch();
    waitForSearch();
    EXPECT_EQ(g_results.query, "common words");
    EXPECT_EQ(g_results.hits.size(), static_cast<size_t>(kMaxResults));
  }
}

TEST_F(SearchWorkerTest, LockingTheVaultDuringASearchLeavesOnlyTheVault) {
  requestVaultSetup();
  copyToBuffer("search-secret-1", g_vaultScreen.password, sizeof g_vaultScreen.password);
  copyToBuffer("search-secret-1", g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  setVaultPassword();
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.enabled);
  ASSERT_TRUE(g_indexStatus.dataReady);
  keystroke("rare");
  waitForSearch();
  longSearchRunning();
  lockVault();
  waitForVaultWork();
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_FALSE(g_searchWorker.started());
  EXPECT_EQ(dataFiles(), std::set<std::string>{"vault.bin"});
  EXPECT_EQ(g_results.query, "rare");  // what was shown stays until unlocked

  copyToBuffer("search-secret-1", g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.unlocked);
  pollSearch();
  waitForSearch();
  EXPECT_EQ(g_results.query, "common words");
  EXPECT_EQ(g_results.hits.size(), static_cast<size_t>(kMaxResults));
}

using SearchWorkerAlone = AppTest;

TEST_F(SearchWorkerAlone, AWorkerWithoutAnOpenDatabaseDoesNotStart) {
  SearchWorker worker;
  Database closed;
  EXPECT_FALSE(worker.start(closed, kMaxResults));
  EXPECT_FALSE(worker.started());
  EXPECT_FALSE(worker.busy());
  worker.waitUntilIdle();  // returns at once
  worker.stop();
  worker.stop();
}

}  // namespace
