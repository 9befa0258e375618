#pragma once

// Search as you type and the selection of a result. UI thread only; the
// index must be ready (the main screen is only drawn then). The searches
// themselves run on g_searchWorker's thread; their results arrive through
// pollSearch, newest query only.

#include <cstdint>
#include <string>

#include "index/search_hit.h"

// Most results a search shows.
inline constexpr int kMaxResults = 250;
// A search that has not answered after this long shows "Searching…".
inline constexpr int64_t kSearchingMarkerDelayMs = 150;
inline constexpr const char* kSearchingText = "Searching\xE2\x80\xA6";

// The search box reported an edit: when its text differs from the last
// query asked for, asks for a search of it (the results still shown stay
// until it answers). An emptied box empties the results, the selection and
// the preview at once.
void searchEdited();

// Every frame after the search box: asks for the box's text when it differs
// from the last query (an edit not reported, or a request a closed index
// forgot), then takes the newest query's finished results: they replace the
// list, the first hit is selected (or none) and its preview loaded.
void pollSearch();

// Every frame after the search box: with both the box and the last query
// empty, the results, the selection and the preview are cleared.
void clearResultsWhenEmpty();

// True while the box's query has been asked for and not answered.
bool searchInProgress();

// True when "Searching…" shows at steady-clock time `nowMs`: a search is in
// progress and has run for kSearchingMarkerDelayMs or more.
bool searchingMarkerDue(int64_t nowMs);

// Milliseconds of the steady clock, as g_searchBox.startedMs counts them.
int64_t steadyMilliseconds();

// Waits until the newest search has answered, then applies it as pollSearch
// does. For tests and scripted runs; blocks the caller.
void waitForSearch();

// A click on result `index`: selects it and loads its preview, when the
// index is still inside the results.
void selectHit(int index);

// The selected hit, or null when there is no valid selection.
const SearchHit* selectedHit();

// The box's query searched again, with the filter row and order as they
// are now (the selected file stays selected when it is still listed).
void searchAgain();

// Keyboard moves through the results: `delta` rows down (negative: up),
// stopping at the first and last; without a selection Down starts at the
// first row and Up at the last. The selected row's preview is loaded and
// the list brings it into view.
void moveSelection(int delta);
void selectFirstHit();
void selectLastHit();

// Escape: the box is emptied, and with it the results and the preview.
void clearSearchBox();

// "250 of 1,284" when the count of matching files is known and larger
// than the list, "12 files" when the list is all of them, "250+" when the
// count is not known; "" without results.
std::string resultCountText();

// True when the results' query has words to search for (filter words
// alone find nothing).
bool resultsQueryHasWords();
