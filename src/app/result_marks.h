#pragma once

// Where the query's words are in the results: the parts of each hit's name
// and path they match, and for a hit found by its text (a word in neither
// its name nor its path) a snippet of that text, made on g_snippetWorker's
// thread. All decided by the index's tokenizer (QueryMatcher), as the
// search decides what matches. UI thread only.

#include <string>
#include <vector>

#include "index/match_spans.h"
#include "index/snippet.h"

class FtsTokenizer;

struct HitMarks {
  std::vector<ByteSpan> name;  // into the hit's name
  std::vector<ByteSpan> path;  // into the hit's path
  bool wantsSnippet = false;   // found by its text: a snippet goes under it
  bool snippetReady = false;   // ... and it has arrived (it may be empty)
  Snippet snippet;
};

// After g_results.hits changed: the marks of every hit for the query whose
// results they are (g_results.query), and the snippets asked for (known ones are
// kept while the query's words stay the same).
void markResults();

// Every frame: puts the snippets that arrived into g_results.marks.
void pollSnippets();

// Waits until the snippets asked for have arrived, then applies them. For
// tests and scripted runs.
void waitForSnippets();

// Forgets the kept snippets and the matcher (the index closes or a session
// ends).
void forgetMarks();

// The text words of the box's query `query`: its filter words left out.
std::string textWordsOf(const std::string& query);

// The matcher of the results' query, and the UI thread's tokenizer.
const QueryMatcher& resultsMatcher();
FtsTokenizer& uiTokenizer();
