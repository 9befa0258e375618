#pragma once

// Search as you type and the selection of a result. UI thread only; the
// index must be ready (the main screen is only drawn then).

#include "index/search_hit.h"

// Most results a search shows.
inline constexpr int kMaxResults = 250;

// The search box reported an edit: when its text differs from the last
// query, runs the search, replaces the results, selects the first hit (or
// none) and loads its preview.
void searchEdited();

// Every frame after the search box: with both the box and the last query
// empty, the results, the selection and the preview are cleared.
void clearResultsWhenEmpty();

// A click on result `index`: selects it and loads its preview, when the
// index is still inside the results.
void selectHit(int index);

// The selected hit, or null when there is no valid selection.
const SearchHit* selectedHit();
