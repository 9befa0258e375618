#include <climits>
#include <string>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "cli/exit_codes.h"
#include "cli/index_access.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "index/fts_fill.h"
#include "index/fts_tokenizer.h"
#include "index/match_expression.h"
#include "index/name_index_sync.h"
#include "index/search_engine.h"
#include "platform/terminal.h"

namespace {

// As many hits as the desktop program's result list shows.
constexpr int kDefaultSearchLimit = 250;

// The answer of one search: through the stored name index when it can be
// brought up to date (milliseconds whatever the index's size), with the
// text searched by FTS5 where the index holds text; else FTS5 alone, as
// long as the full-text table is complete; else a name index built from
// `files` for this search (slow, never wrong).
std::vector<SearchHit> answer(Database& db, const std::string& query, const SearchOptions& options) {
  sqlite3* reader = db.readerHandle();
  FtsTokenizer tokenizer;
  SyncedNameIndex names;
  const bool loaded = tokenizer.ok() && loadNameSnapshot(reader, names) &&
                      catchUpNameIndex(reader, tokenizer, names) == CatchUpResult::kCurrent;
  if (!loaded && !ftsFillPending(db)) return fts5Search(reader, query, options).hits;
  if (!loaded && !buildNameIndex(reader, tokenizer, names)) return fts5Search(reader, query, options).hits;
  bool unsupported = false;
  SearchAnswer first = searchNames(reader, names, tokenizer, query, options, unsupported);
  if (unsupported) return fts5Search(reader, query, options).hits;
  if (first.complete) return std::move(first.hits);
  return searchWithText(reader, query, options, first).hits;
}

}  // namespace

int runSearch(const ParsedArguments& args) {
  if (args.positionals.empty()) return usageError("search", "missing the words to search for");
  if (const int rc = checkDbOption("search", args); rc != kExitOk) return rc;
  const bool json = args.has("--json");
  const bool nulEnded = args.has("--null");
  if (json && nulEnded) return usageError("search", "--json and --null cannot be combined");
  int limit = kDefaultSearchLimit;
  if (const std::string* text = args.value("--limit")) {
    long long parsed = 0;
    if (!parseWholeNumber(*text, 0, INT_MAX, parsed)) {
      return usageError("search", "--limit needs a whole number from 0 (no limit) to " + std::to_string(INT_MAX) +
                                      ", not '" + *text + "'");
    }
    limit = parsed == 0 ? -1 : static_cast<int>(parsed);  // negative: every match
  }

  std::string query;
  for (const std::string& word : args.positionals) {
    if (!query.empty()) query += ' ';
    query += word;
  }

  IndexSession session;
  if (const int rc = session.open(indexLocation(args.value("--db")), /*createIfMissing=*/false); rc != kExitOk) {
    return rc;
  }
  if (buildMatchExpression(query).empty()) {
    printError("nothing to search for: only letters and digits are searched");
    return kExitNoMatch;
  }

  const bool toTerminal = isTerminal(StandardStream::kOutput);
  SearchOptions options;
  options.limit = limit;
  const std::vector<SearchHit> hits = answer(session.database(), query, options);
  for (const SearchHit& hit : hits) {
    if (json) {
      writeOut(jsonLine(hit));
    } else {
      // A script gets the path's own bytes; a terminal gets a safe form.
      std::string line = toTerminal ? displayText(hit.path) : hit.path;
      line.push_back(nulEnded ? '\0' : '\n');
      writeOut(line);
    }
  }
  flushOut();
  return hits.empty() ? kExitNoMatch : kExitOk;
}
