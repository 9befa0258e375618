#pragma once

// One search of the index, in two steps:
//  1. the names: the files whose name or path holds every word, from the
//     in-memory name index, in milliseconds whatever the index's size;
//  2. the text: FTS5's full match over names, paths and content, which adds
//     the files found by their text and, where few files match, gives the
//     exact bm25 order.
// An index without text is answered whole by step 1. Until the name index is
// ready, or for a query it cannot answer, FTS5 answers alone (fts5Search).
//
// Every function runs on the caller's thread on the connection it is given;
// a search can be stopped through that connection's progress handler
// (Database::setStopCheck), and then reports itself incomplete.

#include <cstdint>
#include <string>
#include <vector>

#include "index/file_filter.h"
#include "index/name_index.h"
#include "index/search_hit.h"

struct sqlite3;
class FtsTokenizer;
struct SyncedNameIndex;

struct SearchOptions {
  int limit = 250;  // negative: every match
  ResultOrder order = ResultOrder::kRelevance;
  bool descending = true;
  FileFilter filter;
};

struct SearchAnswer {
  std::vector<SearchHit> hits;
  uint64_t matches = 0;       // every matching file, when matchesKnown
  bool matchesKnown = false;  // else: at least hits.size()
  bool complete = false;      // names, paths and text are all in
  bool ran = false;           // false: stopped or failed before its end
  // Hits found only at the start of a part of a name ("report" in
  // "AnnualReport.pdf"), which FTS5 does not find: they follow the others.
  std::vector<int64_t> partOnly;
  uint64_t partMatches = 0;  // every such file
};

// Matches whose full set is ranked by bm25 (FTS5's own order) when the text
// is searched; beyond it, files found only by their text follow the name
// and path matches, ranked when at most kRankedTextMatches match in all.
inline constexpr int kExactTextMatches = 2000;
inline constexpr int kRankedTextMatches = 20000;

// True when a search with `options` reads the files' facts (a filter, an
// order by time or size): a name index loaded without them cannot answer.
bool needsFileFacts(const SearchOptions& options);

// Step 1 from `names` (caught up by the caller). `unsupported` is set when a
// query word is several tokens, or the search needs facts `names` was
// loaded without (FTS5 must answer). The answer is complete
// when the index holds no text.
SearchAnswer searchNames(sqlite3* db, SyncedNameIndex& names, FtsTokenizer& tokenizer, const std::string& query,
                         const SearchOptions& options, bool& unsupported);

// Step 2: the complete answer, given step 1's (`first`, with every name and
// path match up to the limit and their count).
SearchAnswer searchWithText(sqlite3* db, const std::string& query,
                            const SearchOptions& options, const SearchAnswer& first);

// FTS5 alone, as before the name index: complete, ranked by bm25 (or by the
// order asked for), filtered in SQL before the limit.
SearchAnswer fts5Search(sqlite3* db, const std::string& query, const SearchOptions& options);

// True when every word of `query` has at least `letters` characters (a
// short word's text search is expensive: FTS5 has no index of 1-letter
// prefixes).
bool everyWordHasAtLeast(const std::string& query, size_t letters);
