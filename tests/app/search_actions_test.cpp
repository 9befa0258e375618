/*
 * Drives search as you type the way the window does, through the shared globals g_searchBox,
 * g_results and g_preview. A query goes into the box, searchEdited starts a search if the text has
 * changed, and once waitForSearch returns, the tests read the hits, the selection and the preview.
 * The wait matters because the search runs off the UI thread, so anything read earlier could still
 * belong to the previous query.
 */
#include "app/search_actions.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app_fixture.h"

namespace {

using app_test::AppTest;
using app_test::record;

class SearchActions : public AppTest {
 protected:
  void SetUp() override {
    addFiles({record("/d/report.txt", "quarterly numbers"), record("/d/repair.md", "fix the bike"),
              record("/d/notes.txt", "nothing to report here"), record("/d/other.txt", "unrelated")});
  }

  // What a keystroke does: the box holds `text` and reports an edit.
  void type(const std::string& text) {
    typeQuery(text);
    searchEdited();
    waitForSearch();
    clearResultsWhenEmpty();
  }
};

TEST_F(SearchActions, EveryChangedKeystrokeSearchesAndSelectsTheFirstHit) {
  type("r");
  EXPECT_EQ(g_searchBox.lastQuery, "r");
  const size_t afterR = g_results.hits.size();
  type("re");
  type("rep");
  EXPECT_EQ(g_searchBox.lastQuery, "rep");
  ASSERT_FALSE(g_results.hits.empty());
  EXPECT_LE(g_results.hits.size(), afterR);
  EXPECT_EQ(g_results.selected, 0);
  // "rep" occurs in neither the name nor the text of other.txt, so no hit may be that file.
  for (const SearchHit& hit : g_results.hits) EXPECT_NE(hit.name, "other.txt");
  // The first hit's stored text is the preview.
  EXPECT_FALSE(g_preview.text.empty());
}

TEST_F(SearchActions, AnUnchangedQueryDoesNotSearchAgain) {
  type("report");
  // Both values are marks that a new search would overwrite, since it selects hit 0 and loads that
  // hit's stored text.
  g_results.selected = 1;
  g_preview.text = "kept";
  type("report");  // an edit that ends where it began
  EXPECT_EQ(g_results.selected, 1);
  EXPECT_EQ(g_preview.text, "kept");
}

TEST_F(SearchActions, NoMatchEmptiesResultsAndSelection) {
  type("zzzz");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.selected, -1);
  EXPECT_EQ(g_preview.text, "");
}

TEST_F(SearchActions, ClearingTheBoxEmptiesEverything) {
  type("report");
  ASSERT_FALSE(g_results.hits.empty());
  type("");
  EXPECT_EQ(g_searchBox.lastQuery, "");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.selected, -1);
  EXPECT_EQ(g_preview.text, "");
}

TEST_F(SearchActions, ResultsStayUntilTheQueryIsEditedAgain) {
  type("report");
  const size_t before = g_results.hits.size();
  ASSERT_TRUE(g_db.begin());
  // This file matches "report" as well, so a search run again would lengthen the list.
  ASSERT_TRUE(g_db.upsert(record("/d/report2.txt", "more")));
  ASSERT_TRUE(g_db.commit());
  clearResultsWhenEmpty();  // a frame without an edit
  EXPECT_EQ(g_results.hits.size(), before);
}

TEST_F(SearchActions, SelectingARowLoadsItsPreviewAndIgnoresStaleRows) {
  type("report");
  ASSERT_GE(g_results.hits.size(), 2u);
  selectHit(1);
  EXPECT_EQ(g_results.selected, 1);
  EXPECT_EQ(g_preview.text, g_db.content(g_results.hits[1].id));
  // With two hits this asks for row 2, the first index past the end.
  selectHit(static_cast<int>(g_results.hits.size()));  // a row no longer in the list
  EXPECT_EQ(g_results.selected, 1);
  selectHit(-1);
  EXPECT_EQ(g_results.selected, 1);
  EXPECT_EQ(selectedHit(), &g_results.hits[1]);
}

TEST_F(SearchActions, AtMost250Results) {
  // All 300 names match, 50 more than the cap lets through.
  std::vector<FileRecord> many;
  for (int i = 0; i < 300; ++i) many.push_back(record("/m/match" + std::to_string(i) + ".txt", "x"));
  addFiles(many);
  type("match");
  EXPECT_EQ(g_results.hits.size(), 250u);
}

}  // namespace
