// Finding in the desktop program, below the screens: the filter row and
// filter words, sorting, the count of matches, moving through the results
// by keyboard, where the query's words are in each hit (name, path,
// snippet) and in the preview, and the preview's window around a match
// beyond its cap.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/preview.h"
#include "app/preview_matches.h"
#include "app/result_marks.h"
#include "app/search_actions.h"
#include "app/search_filters.h"
#include "app_fixture.h"
#include "index/kind_choices.h"
#include "platform/local_time.h"

namespace {

using app_test::AppTest;
using app_test::record;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Keeps the order of the results, so ElementsAre also checks the sorting, while
// UnorderedElementsAre leaves it open.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const SearchHit& hit : g_results.hits) out.push_back(hit.name);
  return out;
}

// `text` with the spans between [ and ].
std::string bracketed(const std::string& text, const std::vector<ByteSpan>& spans) {
  // The spans must be ascending and must not overlap: at only moves forward, and a span starting
  // before it would make span.start - at wrap to a huge length. The end is exclusive, so "abcd"
  // with the span 1 to 3 gives "a[bc]d".
  std::string out;
  size_t at = 0;
  for (const ByteSpan& span : spans) {
    out += text.substr(at, span.start - at) + "[" + text.substr(span.start, span.end - span.start) + "]";
    at = span.end;
  }
  return out + text.substr(at);
}

// The position in kindChoices() plus one, because a kindChoice of 0 means no filter by kind. An
// unknown label gives 0 as well, so a caller has to check for it or it would test without a
// filter.
int kindChoiceOf(const char* label) {
  for (size_t i = 0; i < kindChoices().size(); ++i) {
    if (std::string(kindChoices()[i].label) == label) return static_cast<int>(i) + 1;
  }
  return 0;
}

class FindActions : public AppTest {
 protected:
  // One whole round of a typed query. The search runs on another thread, so g_results can be
  // checked only after waitForSearch() has returned.
  void type(const std::string& text) {
    typeQuery(text);
    searchEdited();
    waitForSearch();
    clearResultsWhenEmpty();
  }

  void again() { waitForSearch(); }

  // All four files match "plan", but their sizes, ages and kinds vary so that the filters and sort
  // orders used below give lists that can be told apart. The ages are counted back from now,
  // because a filter such as the last 7 days moves with the clock.
  void someFiles() {
    const int64_t now = unixNow();
    addFiles({record("/home/me/plan b.pdf", "", "pdf", 3'000'000, now - 3600),
              record("/home/me/Plan a.docx", "", "document", 2'000, now - 40 * 86400),
              record("/home/me/plan c.txt", "the plan in words", "text", 200'000'000, now - 400 * 86400),
              record("/srv/plan d.pdf", "", "pdf", 10, now - 2 * 86400)});
  }
};

TEST_F(FindActions, TheFilterRowNarrowsTheSearchAndKeepsTheSelectedFile) {
  someFiles();
  type("plan");
  ASSERT_EQ(g_results.hits.size(), 4u);
  // Looked up by name, since no order has been asked for yet. The file passes the PDF filter set
  // next, so the selection has to follow it to whatever row it gets in the new answer.
  selectHit(static_cast<int>(std::find_if(g_results.hits.begin(), g_results.hits.end(),
                                          [](const SearchHit& h) { return h.name == "plan d.pdf"; }) -
                             g_results.hits.begin()));
  g_filters.kindChoice = kindChoiceOf("PDF");
  ASSERT_GT(g_filters.kindChoice, 0);
  filterRowChanged();
  again();
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("plan b.pdf", "plan d.pdf"));
  ASSERT_NE(selectedHit(), nullptr);
  EXPECT_EQ(selectedHit()->name, "plan d.pdf");  // still the file chosen

  g_filters.kindChoice = 0;
  g_filters.modifiedChoice = 2;  // last 7 days
  filterRowChanged();
  again();
  // plan b.pdf is an hour old and plan d.pdf two days; the other two are 40 and 400 days old.
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("plan b.pdf", "plan d.pdf"));
  g_filters.modifiedChoice = 0;
  g_filters.sizeChoice = 3;  // > 100 MB
  filterRowChanged();
  again();
  EXPECT_THAT(names(), ElementsAre("plan c.txt"));
  g_filters.sizeChoice = 1;  // < 1 MB
  filterRowChanged();
  again();
  // 2,000 and 10 bytes pass; plan b.pdf has 3,000,000 and is left out whether a megabyte is
  // counted in thousands or in 1024s.
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("Plan a.docx", "plan d.pdf"));
}

TEST_F(FindActions, FilterWordsInTheBoxAndTheRowBothApply) {
  someFiles();
  type("plan kind:pdf");
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("plan b.pdf", "plan d.pdf"));
  type("plan kind:pdf in:/home");
  EXPECT_THAT(names(), ElementsAre("plan b.pdf"));
  // The box alone leaves plan b.pdf, which is too large for this choice, so the list is empty only
  // if both filters are applied together.
  g_filters.sizeChoice = 1;  // < 1 MB: nothing left
  filterRowChanged();
  again();
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_results.selected, -1);
  // A word that is not a filter is searched as before.
  g_filters.sizeChoice = 0;
  type("plan name:x");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_TRUE(resultsQueryHasWords());
  // A filter alone leaves no word to search for, so the list is empty although two PDFs are in the
  // index. resultsQueryHasWords() tells this case from a search that found nothing.
  type("kind:pdf");
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_FALSE(resultsQueryHasWords());
}

TEST_F(FindActions, HeadersSortBothWaysAndTheOrderStaysForTheSession) {
  someFiles();
  type("plan");
  // A newly picked order starts in its own direction: names ascending, sizes and dates descending.
  // Only picking the same order again reverses it.
  sortBy(ResultOrder::kName);
  again();
  EXPECT_THAT(names(), ElementsAre("Plan a.docx", "plan b.pdf", "plan c.txt", "plan d.pdf"));
  sortBy(ResultOrder::kName);  // again: reversed
  again();
  EXPECT_THAT(names(), ElementsAre("plan d.pdf", "plan c.txt", "plan b.pdf", "Plan a.docx"));
  sortBy(ResultOrder::kSize);  // another order: largest first
  again();
  EXPECT_THAT(names(), ElementsAre("plan c.txt", "plan b.pdf", "Plan a.docx", "plan d.pdf"));
  EXPECT_EQ(sortDescription(), "size, largest first");
  sortBy(ResultOrder::kModified);
  again();
  // Newest first: one hour, 2 days, 40 days, 400 days.
  EXPECT_THAT(names(), ElementsAre("plan b.pdf", "plan d.pdf", "Plan a.docx", "plan c.txt"));
  // The next query keeps the order.
  type("pla");
  EXPECT_THAT(names(), ElementsAre("plan b.pdf", "plan d.pdf", "Plan a.docx", "plan c.txt"));
  sortBy(ResultOrder::kRelevance);
  sortBy(ResultOrder::kRelevance);  // one direction only
  EXPECT_EQ(g_filters.sortOrder, ResultOrder::kRelevance);
  EXPECT_TRUE(g_filters.sortDescending);
}

TEST_F(FindActions, TheCountOfMatchingFiles) {
  std::vector<FileRecord> many;
  // 300 .txt files and 1,000 .md files share the word, 1,300 in all. That is more than the 250
  // rows an answer holds, so the count has to come from somewhere other than the number of hits.
  for (int i = 0; i < 300; ++i) many.push_back(record("/m/match" + std::to_string(i) + ".txt", ""));
  for (int i = 0; i < 1000; ++i) many.push_back(record("/n/match-n" + std::to_string(i) + ".md", "", "text"));
  addFiles(many);
  // Counted by the name index: FTS5 alone stops at the limit.
  ASSERT_TRUE(g_searchWorker.waitUntilNamesReady());
  type("match");
  ASSERT_EQ(g_results.hits.size(), 250u);
  // The answer is complete (no text in the index): its count is known.
  ASSERT_TRUE(g_results.matchesKnown);
  EXPECT_EQ(resultCountText(), "250 of 1,300");
  type("match txt");
  EXPECT_EQ(resultCountText(), "250 of 300");
  type("match1");
  // match1, match10 to match19 and match100 to match199 make 1 + 10 + 100 = 111. The .md names
  // have "-n" after "match" and do not count. All the matches fit in the list, so one number is
  // enough.
  EXPECT_EQ(resultCountText(), "111 files");
  // Set by hand to get the wording for an unknown total: the hits at hand are then a lower bound,
  // shown with a plus sign.
  g_results.matchesKnown = false;
  EXPECT_EQ(resultCountText(), "111+");
  type("zzz");
  EXPECT_EQ(resultCountText(), "");
}

TEST_F(FindActions, KeyboardMovesStopAtTheEndsAndLoadThePreview) {
  addFiles({record("/k/a1.txt", "first"), record("/k/a2.txt", "second"), record("/k/a3.txt", "third")});
  type("a1 OR");  // nothing
  EXPECT_EQ(g_results.selected, -1);
  moveSelection(1);  // nothing to move through
  EXPECT_EQ(g_results.selected, -1);
  // Sorting by name fixes the rows as a1, a2, a3, so the preview text expected for each row is
  // known.
  sortBy(ResultOrder::kName);
  type("k");
  ASSERT_EQ(g_results.hits.size(), 3u);
  ASSERT_EQ(g_results.selected, 0);
  moveSelection(1);
  EXPECT_EQ(g_results.selected, 1);
  EXPECT_EQ(g_preview.text, "second");
  EXPECT_TRUE(g_results.scrollToSelection);
  // 1 + 5 stops at the last row, 2, and the move by -10 after it stops at row 0; neither wraps
  // around.
  moveSelection(5);
  EXPECT_EQ(g_results.selected, 2);
  moveSelection(-10);
  EXPECT_EQ(g_results.selected, 0);
  selectLastHit();
  EXPECT_EQ(g_results.selected, 2);
  EXPECT_EQ(g_preview.text, "third");
  selectFirstHit();
  EXPECT_EQ(g_results.selected, 0);
  g_results.selected = -1;  // none selected: Up starts at the last row
  moveSelection(-1);
  EXPECT_EQ(g_results.selected, 2);
  clearSearchBox();
  EXPECT_EQ(g_searchBox.text[0], '\0');
  EXPECT_TRUE(g_results.hits.empty());
  EXPECT_EQ(g_preview.text, "");
}

TEST_F(FindActions, NamesAndPathsAreMarkedWhereTheWordsMatch) {
  addFiles({record("/data/Reports/r\xC3\xA9sum\xC3\xA9 annual report.pdf", "", "pdf"),
            record("/data/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B/annual.txt", "")});
  type("annual resu");
  ASSERT_EQ(g_results.hits.size(), 1u);
  ASSERT_EQ(g_results.marks.size(), 1u);
  // The query has no accents, but the spans count bytes of the name as stored: "resu" covers r,
  // the two bytes of the accented letter, s and u, five bytes in all. A span counted in letters
  // would end one byte early.
  EXPECT_EQ(bracketed(g_results.hits[0].name, g_results.marks[0].name), "[r\xC3\xA9su]m\xC3\xA9 [annual] report.pdf");
  EXPECT_EQ(bracketed(g_results.hits[0].path, g_results.marks[0].path),
            "/data/Reports/[r\xC3\xA9su]m\xC3\xA9 [annual] report.pdf");
  EXPECT_FALSE(g_results.marks[0].wantsSnippet);  // every word is in the name
  // The Cyrillic word is in lower case here and capitalised in the folder's name, so ignoring case
  // has to work beyond ASCII. It occurs only in the path, which is why the name gets a mark for
  // "ann" alone; kind:text is a filter and marks nothing.
  type("\xD0\xBE\xD1\x82\xD1\x87 ann kind:text");
  ASSERT_EQ(g_results.hits.size(), 1u);
  EXPECT_EQ(bracketed(g_results.hits[0].path, g_results.marks[0].path),
            "/data/[\xD0\x9E\xD1\x82\xD1\x87]\xD1\x91\xD1\x82\xD1\x8B/[ann]ual.txt");
  EXPECT_EQ(bracketed(g_results.hits[0].name, g_results.marks[0].name), "[ann]ual.txt");
}

TEST_F(FindActions, AHitFoundByItsTextGetsASnippetMadeOffTheUiThread) {
  addFiles({record("/s/notes.txt", "Some text before. The kerberos ticket is here.\nMore."),
            record("/s/kerberos.conf", "realm settings")});
  type("kerberos");
  // Snippets arrive after the hits, from a thread of their own, so snippetReady means nothing
  // until this wait is over.
  waitForSnippets();
  ASSERT_EQ(g_results.hits.size(), 2u);
  // The order of the two hits is not part of this test, so each is recognised by its name.
  for (size_t i = 0; i < g_results.hits.size(); ++i) {
    SCOPED_TRACE(g_results.hits[i].name);
    const HitMarks& marks = g_results.marks[i];
    if (g_results.hits[i].name == "notes.txt") {
      EXPECT_TRUE(marks.wantsSnippet);
      ASSERT_TRUE(marks.snippetReady);
      // The text is short enough to be shown whole, and its line feed has become a space, so the
      // snippet stays on one line.
      EXPECT_EQ(bracketed(marks.snippet.text, marks.snippet.marks),
                "Some text before. The [kerberos] ticket is here. More.");
    } else {
      EXPECT_FALSE(marks.wantsSnippet);  // found by its name
    }
  }
  // Known snippets are kept while the words stay the same: another order
  // shows them at once.
  sortBy(ResultOrder::kName);
  // No waitForSnippets() follows, so the snippet checked below has to be ready from the search
  // before.
  again();
  for (size_t i = 0; i < g_results.hits.size(); ++i) {
    if (g_results.hits[i].name == "notes.txt") {
      EXPECT_TRUE(g_results.marks[i].snippetReady);
    }
  }
}

TEST_F(FindActions, ThePreviewMarksEveryMatchAndStepsThroughThem) {
  addFiles({record("/p/doc.txt", "alpha one\nbeta alpha two\nalphabet three\nALPHA four")});
  type("alpha doc");
  ASSERT_EQ(g_results.selected, 0);
  // A match is the beginning of a word, whatever its case: "alphabet" is marked for its first five
  // letters and "ALPHA" as a whole. "doc" is found in the file's name and adds no mark to the
  // text.
  EXPECT_EQ(g_preview.marks.size(), 4u);
  EXPECT_EQ(bracketed(g_preview.text, g_preview.marks),
            "[alpha] one\nbeta [alpha] two\n[alpha]bet three\n[ALPHA] four");
  EXPECT_EQ(previewMatchText(), "1 of 4");
  EXPECT_TRUE(g_preview.scrollToMatch);
  // From match 1 two steps lead to 3, two more go through 4 back to 1, and one step back from 1
  // lands on 4.
  nextPreviewMatch();
  nextPreviewMatch();
  EXPECT_EQ(previewMatchText(), "3 of 4");
  nextPreviewMatch();
  nextPreviewMatch();  // wraps around
  EXPECT_EQ(previewMatchText(), "1 of 4");
  previousPreviewMatch();
  EXPECT_EQ(previewMatchText(), "4 of 4");
  EXPECT_EQ(previewWindowNote(), "");
  type("nothing-here doc");
  EXPECT_EQ(previewMatchText(), "");
}

TEST_F(FindActions, AMatchBeyondTheCapShowsTheTextAroundIt) {
  std::string text;
  while (text.size() < 60000) text += "filler line of text without the word\n";
  // A filler line has 37 bytes, and 1,622 of them are the first to pass 60,000, so where is 60,014
  // and "needle" starts 12 bytes later, at 60,026.
  const size_t where = text.size();
  text += "here is the needle we want\n";
  while (text.size() < 100000) text += "more filler after it\n";
  addFiles({record("/p/long.txt", text)});
  type("needle");
  ASSERT_EQ(g_results.selected, 0);
  ASSERT_GT(g_preview.from, 0u);
  // About kPreviewLeadBytes of text before the match, from a line's start.
  const size_t match = where + std::string("here is the ").size();
  ASSERT_LT(g_preview.from, match);
  // The + 1 lets the lead be one byte short, as when the byte kPreviewLeadBytes before the match
  // is itself the line feed. The 400 in the next check leaves room for going back to the start of
  // a line.
  EXPECT_GE(match - g_preview.from + 1, kPreviewLeadBytes);
  EXPECT_LE(match - g_preview.from, kPreviewLeadBytes + 400);
  EXPECT_EQ(text[g_preview.from - 1], '\n');
  // The preview is kPreviewCap bytes of the file's text plus the marker, so it is longer than the
  // cap. Positions in it count from g_preview.from, not from the start of the file's text.
  EXPECT_EQ(g_preview.text.substr(0, kPreviewCap), text.substr(g_preview.from, kPreviewCap));
  EXPECT_EQ(g_preview.text.substr(kPreviewCap), kPreviewCutMarker);
  // The size of the whole text, not of the window shown.
  EXPECT_EQ(g_preview.textBytes, text.size());
  EXPECT_EQ(previewMatchText(), "1 of 1");
  EXPECT_THAT(previewWindowNote(), HasSubstr("around the first match, from byte " + groupedNumber(g_preview.from) +
                                             " of " + groupedNumber(text.size())));
  // A match within the cap: the text's start, as before.
  type("filler");
  EXPECT_EQ(g_preview.from, 0u);
  EXPECT_EQ(g_preview.text.substr(0, 100), text.substr(0, 100));
  EXPECT_EQ(previewWindowNote(), "");
}

TEST_F(FindActions, AMatchNearTheEndOfALongTextShowsItsEnd) {
  // One line of 50,007 bytes with no line feed in it, so there is no start of a line to go back to
  // and the window has to begin within the line.
  const std::string text = std::string(50000, 'x') + " needle";
  addFiles({record("/p/end.txt", text)});
  type("needle");
  ASSERT_GT(g_preview.from, 0u);
  EXPECT_EQ(g_preview.text, text.substr(g_preview.from));  // no cut marker: nothing follows
  // The brackets make the string two bytes longer than the preview, so starting at size - 7 leaves
  // its last nine: the space and "[needle]".
  EXPECT_EQ(bracketed(g_preview.text, g_preview.marks).substr(g_preview.text.size() - 7), " [needle]");
}

}  // namespace
