#include "app/search_actions.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/preview.h"

namespace {

void clearResults() {
  g_hits.clear();
  g_selected = -1;
  g_preview.clear();
  forgetPreviewReading();
}

// Replaces the list. A second answer to the same query (the complete list
// after the names) keeps the file selected when it is still there.
void showResults(const std::string& query, std::vector<SearchHit> hits, bool complete, uint64_t matches,
                 bool matchesKnown) {
  const bool sameQuery = query == g_resultsQuery && !g_resultsComplete;
  const SearchHit* selected = selectedHit();
  const int64_t keptId = sameQuery && selected ? selected->id : 0;
  g_resultsQuery = query;
  g_resultsComplete = complete;
  g_resultsMatches = matches;
  g_resultsMatchesKnown = matchesKnown;
  g_hits = std::move(hits);
  int32_t index = g_hits.empty() ? -1 : 0;
  for (size_t i = 0; keptId != 0 && i < g_hits.size(); ++i) {
    if (g_hits[i].id == keptId) index = static_cast<int32_t>(i);
  }
  const bool sameSelection = keptId != 0 && index >= 0 && g_hits[static_cast<size_t>(index)].id == keptId;
  g_selected = index;
  if (!sameSelection) loadPreview();
}

}  // namespace

int64_t steadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void searchEdited() {
  const std::string query = g_search;
  if (query == g_lastQuery) return;
  g_lastQuery = query;
  if (query.empty()) {
    g_searchWorker.cancel();
    g_resultsQuery.clear();
    g_resultsComplete = true;
    clearResults();
    return;
  }
  if (!g_searchWorker.started()) {
    // No connection of its own could be opened: search here, as before.
    std::vector<SearchHit> hits = g_db.search(query, kMaxResults);
    const uint64_t count = hits.size();
    showResults(query, std::move(hits), /*complete=*/true, count, count < static_cast<uint64_t>(kMaxResults));
    return;
  }
  g_searchWorker.request(query);
  g_searchStartedMs = steadyMilliseconds();
}

void pollSearch() {
  if (g_lastQuery != g_search) searchEdited();
  SearchResult result;
  if (!g_searchWorker.takeResult(result)) return;
  if (result.query != g_lastQuery) return;  // an older query's: never shown
  // Names that found nothing are not worth a blink: what is shown stays
  // until the text has been searched too.
  if (!result.complete && result.hits.empty()) return;
  showResults(result.query, std::move(result.hits), result.complete, result.matches, result.matchesKnown);
}

void clearResultsWhenEmpty() {
  if (!g_lastQuery.empty() || g_search[0] != '\0') return;
  clearResults();
}

bool searchInProgress() {
  return !g_lastQuery.empty() && (g_lastQuery != g_resultsQuery || !g_resultsComplete) && g_searchWorker.busy();
}

bool searchingMarkerDue(int64_t nowMs) {
  return searchInProgress() && nowMs - g_searchStartedMs >= kSearchingMarkerDelayMs;
}

void waitForSearch() {
  g_searchWorker.waitUntilIdle();
  pollSearch();
}

void selectHit(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_hits.size()) return;
  g_selected = index;
  loadPreview();
}

const SearchHit* selectedHit() {
  if (g_selected < 0 || static_cast<size_t>(g_selected) >= g_hits.size()) return nullptr;
  return &g_hits[static_cast<size_t>(g_selected)];
}
