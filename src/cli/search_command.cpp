#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "cli/exit_codes.h"
#include "cli/index_access.h"
#include "cli/json_line.h"
#include "cli/output.h"
#include "cli/search_flags.h"
#include "index/fts_fill.h"
#include "index/fts_tokenizer.h"
#include "index/match_expression.h"
#include "index/match_spans.h"
#include "index/name_index_sync.h"
#include "index/search_engine.h"
#include "index/snippet.h"
#include "platform/terminal.h"

namespace {

// Around the matched words of a snippet, and before its line.
constexpr const char* kSnippetOpen = "\xC2\xAB";   // «
constexpr const char* kSnippetClose = "\xC2\xBB";  // »
constexpr const char* kSnippetIndent = "    ";

// The answer of one search: through the stored name index when it can be
// brought up to date (milliseconds whatever the index's size), with the
// text searched by FTS5 where the index holds text; else FTS5 alone, as
// long as the full-text table is complete; else a name index built from
// `files` for this search (slow, never wrong).
std::vector<SearchHit> answer(Database& db, const std::string& query, const SearchOptions& options) {
  sqlite3* reader = db.readerHandle();
  FtsTokenizer tokenizer;
  SyncedNameIndex names;
  // The files' facts (a third of the stored copy) only for a search that
  // filters or orders by them.
  const bool loaded = tokenizer.ok() && loadNameSnapshot(reader, names, needsFileFacts(options)) &&
                      catchUpNameIndex(reader, tokenizer, names) == CatchUpResult::kCurrent;
  if (!loaded && !ftsFillPending(db)) return fts5Search(reader, query, options).hits;
  if (!loaded && !buildNameIndex(reader, tokenizer, names)) return fts5Search(reader, query, options).hits;
  bool unsupported = false;
  SearchAnswer first = searchNames(reader, names, tokenizer, query, options, unsupported);
  if (unsupported) return fts5Search(reader, query, options).hits;
  if (first.complete) return std::move(first.hits);
  return searchWithText(reader, query, options, first).hits;
}

// The hit's line of context for --snippet: its text around the first
// match, matched words between the markers; "" when its text holds none.
std::string snippetOf(sqlite3* reader, const SearchHit& hit, const QueryMatcher& matcher, FtsTokenizer& tokenizer) {
  Snippet snippet;
  if (!storedSnippet(reader, hit.id, matcher, tokenizer, snippet)) return std::string();
  return markedText(snippet, kSnippetOpen, kSnippetClose);
}

}  // namespace

int runSearch(const ParsedArguments& args) {
  if (args.positionals.empty()) return usageError("search", "missing the words to search for");
  if (const int rc = checkDbOption("search", args); rc != kExitOk) return rc;
  SearchRequest request;
  if (const int rc = readSearchRequest(args, request); rc != kExitOk) return rc;

  IndexSession session;
  if (const int rc = session.open(indexLocation(args.value("--db")), /*createIfMissing=*/false); rc != kExitOk) {
    return rc;
  }
  if (buildMatchExpression(request.words).empty()) {
    printError(request.options.filter.active()
                   ? "nothing to search for: filters narrow what words find, give at least one word"
                   : "nothing to search for: only letters and digits are searched");
    return kExitNoMatch;
  }

  const bool toTerminal = isTerminal(StandardStream::kOutput);
  const std::vector<SearchHit> hits = answer(session.database(), request.words, request.options);
  FtsTokenizer tokenizer;
  const QueryMatcher matcher(request.words, tokenizer);
  for (const SearchHit& hit : hits) {
    const std::string snippet =
        request.snippets ? snippetOf(session.database().readerHandle(), hit, matcher, tokenizer) : std::string();
    if (request.json) {
      writeOut(jsonLine(hit, request.snippets ? &snippet : nullptr));
      continue;
    }
    // A script gets the path's own bytes; a terminal gets a safe form.
    std::string line = toTerminal ? displayText(hit.path) : hit.path;
    line.push_back(request.nulEnded ? '\0' : '\n');
    // One line of context under each path, indented (an empty line when
    // the file's text holds no match).
    if (request.snippets) line += (snippet.empty() ? std::string() : kSnippetIndent + displayText(snippet)) + "\n";
    writeOut(line);
  }
  flushOut();
  return hits.empty() ? kExitNoMatch : kExitOk;
}
