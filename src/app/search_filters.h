#pragma once

// The filter row under the search box and the order of the results: the
// choices (kept in the application state for the session) and the search
// options they make together with the filter words of the box's query.
// UI thread only.

#include <cstdint>
#include <span>
#include <string>

#include "index/query_filters.h"
#include "index/search_engine.h"

// The row's choices of modification time and size, in order; the first of
// each lets every file through.
inline constexpr const char* kModifiedChoices[] = {"Any time", "Today", "Last 7 days", "Last 30 days",
                                                   "Last year"};
inline constexpr const char* kSizeChoices[] = {"Any size", "< 1 MB", "1\xE2\x80\x93" "100 MB", "> 100 MB"};
inline constexpr const char* kAnyKindText = "Any kind";

// The label of the row's kind choice `choice` (0: kAnyKindText).
const char* kindChoiceLabel(int choice);
int kindChoiceCount();  // including "Any kind"

// What the row lets through, at `now` (Unix seconds).
FileFilter filterRowFilter(int64_t now);

// The options of a search of the box's text `parsed`: the row's filter and
// the query's filter words both apply, in the session's order, at most
// kMaxResults hits.
SearchOptions searchOptionsFor(const ParsedQuery& parsed, int64_t now);

// The row's choice changed: the box's query is searched again with it
// (the selected file stays selected when it is still listed).
void filterRowChanged();

// A click on a header: another order (newest, largest first; names A to
// Z), or the same order reversed. Relevance has one direction. Searches
// again as filterRowChanged does.
void sortBy(ResultOrder order);

// The session's order in words, for the headers' tooltip: "name, A to Z".
std::string sortDescription();

