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

void showResults(const std::string& query, std::vector<SearchHit> hits) {
  g_resultsQuery = query;
  g_hits = std::move(hits);
  g_selected = g_hits.empty() ? -1 : 0;
  loadPreview();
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
    clearResults();
    return;
  }
  if (!g_searchWorker.started()) {
    // No connection of its own could be opened: search here, as before.
    showResults(query, g_db.search(query, kMaxResults));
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
  showResults(result.query, std::move(result.hits));
}

void clearResultsWhenEmpty() {
  if (!g_lastQuery.empty() || g_search[0] != '\0') return;
  clearResults();
}

bool searchInProgress() { return !g_lastQuery.empty() && g_lastQuery != g_resultsQuery && g_searchWorker.busy(); }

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
