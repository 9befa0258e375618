#include "app/search_actions.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/preview.h"
#include "app/preview_matches.h"
#include "app/result_marks.h"
#include "app/search_filters.h"
#include "index/match_expression.h"
#include "index/query_filters.h"
#include "platform/local_time.h"
#include "platform/secure_memory.h"

namespace {

// The generation of the newest request of the box's search, and whether its
// first answer keeps the selected file (the same query in another order or
// with other filters). UI thread.
uint64_t g_requested = 0;
bool g_keepSelection = false;

void clearResults() {
  g_results.hits.clear();
  g_results.marks.clear();
  g_results.selected = -1;
  g_preview.text.clear();
  markPreview();
  forgetPreviewReading();
}

// Replaces the list. A second answer to the same query (the complete list
// after the names), or an answer in another order or with other filters,
// keeps the file selected when it is still there.
void showResults(const std::string& query, std::vector<SearchHit> hits, bool complete, uint64_t matches,
                 bool matchesKnown) {
  const bool sameQuery = query == g_results.query && (!g_results.complete || g_keepSelection);
  g_keepSelection = false;
  const SearchHit* selected = selectedHit();
  const int64_t keptId = sameQuery && selected ? selected->id : 0;
  g_results.query = query;
  g_results.complete = complete;
  g_results.matches = matches;
  g_results.matchesKnown = matchesKnown;
  g_results.hits = std::move(hits);
  int32_t index = g_results.hits.empty() ? -1 : 0;
  for (size_t i = 0; keptId != 0 && i < g_results.hits.size(); ++i) {
    if (g_results.hits[i].id == keptId) index = static_cast<int32_t>(i);
  }
  const bool sameSelection = keptId != 0 && index >= 0 && g_results.hits[static_cast<size_t>(index)].id == keptId;
  g_results.selected = index;
  // The kept file may have moved: the list follows it.
  g_results.scrollToSelection = sameSelection;
  markResults();
  if (!sameSelection) loadPreview();
}

// Asks for the search of the box's text `query`: its filter words with the
// filter row narrow it, its other words are searched.
void requestSearch(const std::string& query) {
  const int64_t now = unixNow();
  QueryContext context;
  context.now = now;
  const ParsedQuery parsed = parseQuery(query, context);
  const SearchOptions options = searchOptionsFor(parsed, now);
  if (!g_searchWorker.started()) {
    // No connection of its own could be opened: search here, as before.
    SearchAnswer answer = fts5Search(g_db.readerHandle(), parsed.text, options);
    const uint64_t count = answer.hits.size();
    showResults(query, std::move(answer.hits), /*complete=*/true, count,
                count < static_cast<uint64_t>(kMaxResults));
    return;
  }
  g_requested = g_searchWorker.request(parsed.text, options);
  g_searchBox.startedMs = steadyMilliseconds();
}

}  // namespace

int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void searchEdited() {
  const std::string query = g_searchBox.text;
  if (query == g_searchBox.lastQuery) return;
  g_searchBox.lastQuery = query;
  if (query.empty()) {
    g_searchWorker.cancel();
    g_results.query.clear();
    g_results.complete = true;
    clearResults();
    return;
  }
  g_keepSelection = false;
  requestSearch(query);
}

void searchAgain() {
  if (g_searchBox.lastQuery.empty()) return;
  g_keepSelection = true;
  requestSearch(g_searchBox.lastQuery);
}

void pollSearch() {
  if (g_searchBox.lastQuery != g_searchBox.text) searchEdited();
  pollSnippets();
  SearchResult result;
  if (!g_searchWorker.takeResult(result)) return;
  if (result.generation != g_requested) return;  // an older request's: never shown
  // Names that found nothing are not worth a blink: what is shown stays
  // until the text has been searched too.
  if (!result.complete && result.hits.empty()) return;
  showResults(g_searchBox.lastQuery, std::move(result.hits), result.complete, result.matches, result.matchesKnown);
}

void clearResultsWhenEmpty() {
  if (!g_searchBox.lastQuery.empty() || g_searchBox.text[0] != '\0') return;
  clearResults();
}

bool searchInProgress() {
  return !g_searchBox.lastQuery.empty() && (g_searchBox.lastQuery != g_results.query || !g_results.complete) &&
         g_searchWorker.busy();
}

bool searchingMarkerDue(int64_t nowMs) {
  return searchInProgress() && nowMs - g_searchBox.startedMs >= kSearchingMarkerDelayMs;
}

void waitForSearch() {
  g_searchWorker.waitUntilIdle();
  pollSearch();
}

void selectHit(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_results.hits.size()) return;
  g_results.selected = index;
  loadPreview();
}

void moveSelection(int delta) {
  if (g_results.hits.empty()) return;
  const auto last = static_cast<int64_t>(g_results.hits.size()) - 1;
  // Without a selection, Down starts at the first row and Up at the last.
  const int64_t from = g_results.selected >= 0 ? g_results.selected : (delta > 0 ? -1 : last + 1);
  const auto target = static_cast<int32_t>(std::clamp<int64_t>(from + delta, 0, last));
  g_results.scrollToSelection = true;
  if (target == g_results.selected) return;
  selectHit(target);
}

void selectFirstHit() { moveSelection(-static_cast<int>(g_results.hits.size())); }

void selectLastHit() { moveSelection(static_cast<int>(g_results.hits.size())); }

void clearSearchBox() {
  wipeMemory(g_searchBox.text, sizeof g_searchBox.text);
  searchEdited();
}

std::string resultCountText() {
  if (g_results.hits.empty()) return std::string();
  const uint64_t shown = g_results.hits.size();
  if (!g_results.matchesKnown) return groupedNumber(shown) + "+";
  if (g_results.matches > shown) return groupedNumber(shown) + " of " + groupedNumber(g_results.matches);
  return groupedNumber(shown) + (shown == 1 ? " file" : " files");
}

bool resultsQueryHasWords() { return !buildMatchExpression(textWordsOf(g_results.query)).empty(); }

const SearchHit* selectedHit() {
  if (g_results.selected < 0 || static_cast<size_t>(g_results.selected) >= g_results.hits.size()) return nullptr;
  return &g_results.hits[static_cast<size_t>(g_results.selected)];
}
