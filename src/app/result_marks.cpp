/*
 * Finds where the query's words occur in each hit's name and path, and gets text snippets for the
 * hits those two do not fully explain. markResults rebuilds the marks, fills in snippets already
 * kept and asks g_snippetWorker for the rest, which pollSnippets later puts into the rows by file
 * id. Matcher and kept snippets are both tied to the query's words, so a new order or filter with
 * the same words reuses them.
 */
#include "app/result_marks.h"

#include <unordered_map>
#include <utility>

#include "app/app_state.h"
#include "index/fts_tokenizer.h"
#include "index/query_filters.h"

namespace {

// The snippets made for the words of `snippetWords`, by file id.
std::string g_snippetWords;
std::unordered_map<int64_t, Snippet> g_snippets;

struct CurrentMatcher {
  std::string words;
  QueryMatcher matcher;
};

CurrentMatcher& currentMatcher() {
  static CurrentMatcher current;
  return current;
}

// Looks the row up by id, since the list may have been reordered or replaced since the snippet was
// asked for. An id no longer listed changes nothing.
void applySnippet(int64_t id, const Snippet& snippet) {
  for (size_t i = 0; i < g_results.hits.size() && i < g_results.marks.size(); ++i) {
    if (g_results.hits[i].id != id || !g_results.marks[i].wantsSnippet) continue;
    g_results.marks[i].snippet = snippet;
    g_results.marks[i].snippetReady = true;
  }
}

}  // namespace

FtsTokenizer& uiTokenizer() {
  static FtsTokenizer tokenizer;
  return tokenizer;
}

std::string textWordsOf(const std::string& query) {
  // The words alone do not depend on the time: any `now` does.
  return parseQuery(query, QueryContext()).text;
}

// Rebuilds the matcher only when the words differ, so frequent calls stay cheap. The reference
// stays valid, but what it refers to changes with the query.
const QueryMatcher& resultsMatcher() {
  CurrentMatcher& current = currentMatcher();
  const std::string words = textWordsOf(g_results.query);
  if (words != current.words) {
    current.words = words;
    current.matcher = QueryMatcher(words, uiTokenizer());
  }
  return current.matcher;
}

void markResults() {
  const QueryMatcher& matcher = resultsMatcher();
  // Must follow resultsMatcher(), which brings these words up to date with the results' query.
  const std::string& words = currentMatcher().words;
  if (words != g_snippetWords) {
    g_snippetWords = words;
    g_snippets.clear();
  }
  g_results.marks.assign(g_results.hits.size(), HitMarks());
  std::vector<int64_t> wanted;
  for (size_t i = 0; i < g_results.hits.size(); ++i) {
    HitMarks& marks = g_results.marks[i];
    // Shared by both calls below, so words found in the name and in the path add up. With one of
    // two words in each, no snippet is wanted.
    uint32_t found = 0;
    marks.name = matcher.spans(g_results.hits[i].name, uiTokenizer(), &found);
    marks.path = matcher.spans(g_results.hits[i].path, uiTokenizer(), &found);
    marks.wantsSnippet = !matcher.empty() && found != matcher.allWords();
    if (!marks.wantsSnippet) continue;
    if (const auto known = g_snippets.find(g_results.hits[i].id); known != g_snippets.end()) {
      marks.snippet = known->second;
      marks.snippetReady = true;
    } else {
      wanted.push_back(g_results.hits[i].id);
    }
  }
  if (wanted.empty()) {
    // Nothing is missing for this list, so an earlier list's request need not go on.
    g_snippetWorker.cancel();
    return;
  }
  if (!g_snippetWorker.started() && g_indexStatus.dataReady) g_snippetWorker.start(g_db);
  if (g_snippetWorker.started()) {
    g_snippetWorker.request(words, std::move(wanted));
    return;
  }
  // No connection of its own could be opened: made here, as the search's
  // own fallback does.
  StoredSnippets stored(g_db.readerHandle());
  for (const int64_t id : wanted) {
    Snippet snippet;
    // A failure is kept as an empty snippet: the row counts as ready, and the file is not tried
    // again while the words stay the same.
    if (!stored.make(id, matcher, uiTokenizer(), snippet)) snippet = Snippet();
    applySnippet(id, snippet);
    g_snippets[id] = std::move(snippet);
  }
}

void pollSnippets() {
  std::vector<std::pair<int64_t, Snippet>> arrived;
  if (!g_snippetWorker.take(arrived)) return;
  for (auto& [id, snippet] : arrived) {
    applySnippet(id, snippet);
    // Moved only after applySnippet has copied it into the row. It is kept even if the file has
    // left the list, ready for when it returns under the same words.
    g_snippets[id] = std::move(snippet);
  }
}

void waitForSnippets() {
  g_snippetWorker.waitUntilIdle();
  pollSnippets();
}

void forgetMarks() {
  g_snippetWords.clear();
  g_snippets.clear();
  // Words and matcher are reset together, because resultsMatcher compares only the words to decide
  // whether the matcher is current.
  currentMatcher() = CurrentMatcher();
}
