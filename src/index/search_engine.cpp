/*
 * Answers a query from the name index, from FTS5, or from both in turn. searchNames turns words
 * into token prefixes, gets ids from the index and reads their rows; searchWithText takes that
 * answer and adds what FTS5 finds, or hands the whole query to fts5Search. The MATCH statements
 * here go through runMatch, which fixes the order of bound values. A statement that stops or fails
 * leaves `ran` false, so callers must look at the flags before relying on hits or counts.
 */
#include "index/search_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "common/sqlite_handles.h"
#include "index/filter_sql.h"
#include "index/fts_tokenizer.h"
#include "index/match_expression.h"
#include "index/name_index_sync.h"
#include "index/name_order.h"
#include "index/query_terms.h"

namespace {

// readHit reads these columns by position, and fetchHits spells out the same list: a change to one
// must be made in all three.
constexpr const char* kHitColumns = "SELECT f.id, f.path, f.name, f.ext, f.kind, f.size, f.modified";
constexpr const char* kFtsJoin = " FROM fts JOIN files f ON f.id = fts.rowid WHERE fts MATCH ?";

// SQLite gives a null pointer for a NULL column, which std::string must not be built from. The
// text is copied because the pointer lasts only until the next step or reset.
std::string columnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text) : std::string();
}

SearchHit readHit(sqlite3_stmt* stmt) {
  SearchHit hit;
  hit.id = sqlite3_column_int64(stmt, 0);
  hit.path = columnText(stmt, 1);
  hit.name = columnText(stmt, 2);
  hit.ext = columnText(stmt, 3);
  hit.kind = columnText(stmt, 4);
  hit.size = sqlite3_column_int64(stmt, 5);
  hit.modified = sqlite3_column_int64(stmt, 6);
  return hit;
}

// The rows of `ids`, in that order; a row gone meanwhile is left out. False
// when the reading was stopped or failed.
bool fetchHits(sqlite3* db, const std::vector<int64_t>& ids, std::vector<SearchHit>& out) {
  SqliteStatement stmt(db, "SELECT f.id, f.path, f.name, f.ext, f.kind, f.size, f.modified FROM files f WHERE f.id = ?");
  if (!stmt.ok()) return false;
  out.reserve(out.size() + ids.size());
  for (const int64_t id : ids) {
    // A statement that has been stepped must be reset before its parameter can be bound again.
    sqlite3_reset(stmt.get());
    sqlite3_bind_int64(stmt.get(), 1, id);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
      out.push_back(readHit(stmt.get()));
    } else if (rc != SQLITE_DONE) {
      return false;
    }
  }
  return true;
}

// The id breaks ties, so files with equal keys keep one order and LIMIT cuts at the same place
// each time. FTS5's rank is lower for better matches, so ascending order puts the best first;
// `descending` has no effect there.
const char* orderClause(const SearchOptions& options) {
  switch (options.order) {
    case ResultOrder::kModified:
      return options.descending ? " ORDER BY f.modified DESC, f.id" : " ORDER BY f.modified, f.id";
    case ResultOrder::kSize:
      return options.descending ? " ORDER BY f.size DESC, f.id" : " ORDER BY f.size, f.id";
    case ResultOrder::kName:
      return options.descending ? " ORDER BY f.name COLLATE NOCASE DESC, f.id DESC"
                                : " ORDER BY f.name COLLATE NOCASE, f.id";
    case ResultOrder::kRelevance:
      break;
  }
  return " ORDER BY rank";
}

// Runs `sql` (the match expression at ?1, then the filter's values, then the
// limit), calling onRow for each row until it returns false. False when the
// statement was stopped or failed.
template <typename OnRow>
bool runMatch(sqlite3* db, const std::string& sql, const std::string& expression, const FilterSql& filter,
              int limit, OnRow&& onRow) {
  SqliteStatement stmt(db, sql.c_str());
  if (!stmt.ok()) return false;
  sqlite3_bind_text(stmt.get(), 1, expression.c_str(), -1, SQLITE_TRANSIENT);
  // bind returns the index after the filter's last value, so the limit's place follows however
  // many values the filter has. SQLite takes a negative limit as none.
  const int next = filter.bind(stmt.get(), 2);
  sqlite3_bind_int(stmt.get(), next, limit);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    // A callback that has enough rows ends the loop as a success, unlike a stopped statement.
    if (!onRow(stmt.get())) return true;
  }
  return rc == SQLITE_DONE;
}

// Appends `first`'s hits found only by parts of names that `answer` lacks,
// up to the limit.
void appendPartOnly(const SearchAnswer& first, const SearchOptions& options, SearchAnswer& answer) {
  if (first.partOnly.empty()) return;
  const std::unordered_set<int64_t> partOnly(first.partOnly.begin(), first.partOnly.end());
  std::unordered_set<int64_t> shown;
  for (const SearchHit& hit : answer.hits) shown.insert(hit.id);
  const size_t limit = options.limit < 0 ? SIZE_MAX : static_cast<size_t>(options.limit);
  for (const SearchHit& hit : first.hits) {
    if (answer.hits.size() >= limit) break;
    if (partOnly.count(hit.id) && !shown.count(hit.id)) answer.hits.push_back(hit);
  }
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
// as 1.
size_t utf8Length(std::string_view text) {
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

// A query without words passes, as there is no short one in it.
bool everyWordHasAtLeast(const std::string& query, size_t letters) {
  for (std::string_view term : typedTerms(query)) {
    if (utf8Length(term) < letters) return false;
  }
  return true;
}

SearchAnswer fts5Search(sqlite3* db, const std::string& query, const SearchOptions& options) {
  SearchAnswer answer;
  const std::string expression = buildMatchExpression(query);
  if (expression.empty()) {
    answer.complete = answer.ran = answer.matchesKnown = true;
    return answer;
  }
  const FilterSql filter(options.filter);
  const std::string sql = std::string(kHitColumns) + kFtsJoin + filter.conditions() + orderClause(options) + " LIMIT ?";
  answer.ran = runMatch(db, sql, expression, filter, options.limit, [&answer](sqlite3_stmt* stmt) {
    answer.hits.push_back(readHit(stmt));
    return true;
  });
  // Rows read before the stop stay in `hits`.
  if (!answer.ran) return answer;
  answer.complete = true;
  // Fewer rows than the limit prove that nothing was cut off: 40 rows under a limit of 250 are all
  // the matches. With exactly 250 there may be more, so the count stays unknown.
  if (options.limit < 0 || answer.hits.size() < static_cast<size_t>(options.limit)) {
    answer.matches = answer.hits.size();
    answer.matchesKnown = true;
  }
  return answer;
}

bool needsFileFacts(const SearchOptions& options) {
  NameSearchOptions nameOptions;
  nameOptions.order = options.order;
  nameOptions.filter = &options.filter;
  return usesFileFacts(nameOptions);
}

SearchAnswer searchNames(sqlite3* db, SyncedNameIndex& names, FtsTokenizer& tokenizer, const std::string& query,
                         const SearchOptions& options, bool& unsupported) {
  unsupported = false;
  SearchAnswer answer;
  const std::vector<QueryTerm> terms = queryTerms(query, tokenizer);
  std::vector<std::string> prefixes;
  for (const QueryTerm& term : terms) {
    if (term.tokens.empty()) {
      // A word FTS5 finds in no row: nothing matches.
      answer.complete = answer.ran = answer.matchesKnown = true;
      return answer;
    }
    // Such a word is a phrase to FTS5, while the index is searched here with one prefix per word.
    if (term.tokens.size() > 1) {
      unsupported = true;
      return answer;
    }
    prefixes.push_back(term.tokens.front());
  }
  if (prefixes.empty()) {
    answer.complete = answer.ran = answer.matchesKnown = true;
    return answer;
  }
  NameSearchOptions nameOptions;
  nameOptions.limit = options.limit;
  nameOptions.order = options.order;
  nameOptions.descending = options.descending;
  nameOptions.filter = &options.filter;
  if (!names.index.hasFacts() && usesFileFacts(nameOptions)) {
    unsupported = true;
    return answer;
  }
  NameSearchResult result = names.index.search(prefixes, nameOptions);
  // The ids came back without their name order, so the database sorts them and applies the limit
  // before any rows are read.
  if (result.unordered) {
    std::vector<int64_t> ordered;
    if (!orderIdsByName(db, result.ids, options.descending, options.limit, ordered)) return answer;
    result.ids = std::move(ordered);
  }
  if (!fetchHits(db, result.ids, answer.hits)) return answer;
  answer.ran = true;
  answer.matches = result.matches;
  answer.partMatches = result.matches - result.wholeMatches;
  if (options.order == ResultOrder::kRelevance) {
    // In relevance order the parts' hits come after every whole word's.
    for (size_t i = static_cast<size_t>(std::min<uint64_t>(result.wholeMatches, result.ids.size()));
         i < result.ids.size(); ++i) {
      answer.partOnly.push_back(result.ids[i]);
    }
  }
  // Without text in the index, the names and paths are every match.
  answer.complete = !names.index.hasText();
  answer.matchesKnown = answer.complete;
  return answer;
}

SearchAnswer searchWithText(sqlite3* db, const std::string& query,
                            const SearchOptions& options, const SearchAnswer& first) {
  const std::string expression = buildMatchExpression(query);
  // Appending one step's hits to the other's keeps a valid order only for relevance; a sort by
  // name, time or size needs all the rows in one statement.
  if (expression.empty() || options.order != ResultOrder::kRelevance) return fts5Search(db, query, options);

  // How many files match in all, up to the ranking budget.
  const FilterSql filter(options.filter);
  std::vector<int64_t> matching;
  const std::string countSql = std::string("SELECT f.id") + kFtsJoin + filter.conditions() + " LIMIT ?";
  SearchAnswer answer;
  // One row past the budget is asked for, to tell "exactly 20000" from "more": 20001 rows make
  // countKnown false, and the count is then a lower bound.
  if (!runMatch(db, countSql, expression, filter, kRankedTextMatches + 1, [&matching](sqlite3_stmt* stmt) {
        matching.push_back(sqlite3_column_int64(stmt, 0));
        return true;
      })) {
    return answer;
  }
  const bool countKnown = matching.size() <= static_cast<size_t>(kRankedTextMatches);
  if (matching.size() <= static_cast<size_t>(kExactTextMatches)) {
    // Few enough to rank them all: FTS5's own order, then the names found
    // by their parts.
    answer = fts5Search(db, query, options);
    // FTS5 does not find the part-only files, so the two counts add without overlap: 1500 and 20
    // give 1520. This replaces fts5Search's own count, which is unknown once its limit is reached.
    answer.matches = matching.size() + first.partMatches;
    answer.matchesKnown = answer.ran;
    appendPartOnly(first, options, answer);
    return answer;
  }

  // Many: the name and path matches first, as the names step ordered them,
  // then the files found only by their text. With fewer hits than the limit,
  // the first step holds every name and path match.
  answer.hits = first.hits;
  answer.matches = matching.size() + first.partMatches;
  answer.matchesKnown = countKnown;
  const size_t limit = options.limit < 0 ? SIZE_MAX : static_cast<size_t>(options.limit);
  if (answer.hits.size() < limit) {
    std::unordered_set<int64_t> shown;
    for (const SearchHit& hit : answer.hits) shown.insert(hit.id);
    // Ordering by rank makes FTS5 score every match before the first row comes out, so it is left
    // out when the count passed the budget.
    const std::string sql =
        std::string(kHitColumns) + kFtsJoin + filter.conditions() + (countKnown ? " ORDER BY rank" : "") + " LIMIT ?";
    // No SQL limit: rows already shown would use it up. With 100 hits shown and a limit of 250,
    // the callback skips those 100 and stops once 150 new ones are added.
    const bool ran = runMatch(db, sql, expression, filter, -1, [&](sqlite3_stmt* stmt) {
      const int64_t id = sqlite3_column_int64(stmt, 0);
      if (!shown.count(id)) answer.hits.push_back(readHit(stmt));
      return answer.hits.size() < limit;
    });
    // A fresh answer drops the partial hits and counts, leaving `ran` and `complete` false.
    if (!ran) return SearchAnswer();
  }
  answer.ran = answer.complete = true;
  return answer;
}
