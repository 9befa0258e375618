#include "app/search_actions.h"

#include <string>

#include "app/app_state.h"
#include "app/preview.h"

void searchEdited() {
  const std::string query = g_search;
  if (query == g_lastQuery) return;
  g_lastQuery = query;
  g_hits = g_db.search(query, kMaxResults);
  g_selected = g_hits.empty() ? -1 : 0;
  loadPreview();
}

void clearResultsWhenEmpty() {
  if (!g_lastQuery.empty() || g_search[0] != '\0') return;
  g_hits.clear();
  g_selected = -1;
  g_preview.clear();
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
