#pragma once

// One line of context around a query's first match in a file's stored
// text, with the matched words marked: what the result list shows under a
// hit found by its text, and what `tarnwick-cli search --snippet` prints.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/match_spans.h"

struct sqlite3;
struct sqlite3_blob;
class FtsTokenizer;

struct Snippet {
  std::string text;              // one line: white space runs made one space, "…" where cut
  std::vector<ByteSpan> marks;   // the matched parts of `text`
  bool empty() const { return text.empty(); }
};

// The window: this many bytes of text before the first match (fewer at the
// start of a word) and this many in all, about a line of the result list.
inline constexpr size_t kSnippetLead = 40;
inline constexpr size_t kSnippetBytes = 160;

// The snippet of `text` around its first match; empty when nothing
// matches. Reads `text` up to the first match, then the window.
Snippet makeSnippet(std::string_view text, const QueryMatcher& matcher, FtsTokenizer& tokenizer);
// The same, with the first match `first` already found.
Snippet makeSnippetAt(std::string_view text, ByteSpan first, const QueryMatcher& matcher, FtsTokenizer& tokenizer);

// `text` with each mark between `open` and `close`.
std::string markedText(const Snippet& snippet, std::string_view open, std::string_view close);

// The stored text of file `id` (its `fts` row's content) into `out`, ""
// when it has none. False when the read failed or was stopped.
bool readStoredText(sqlite3* db, int64_t id, std::string& out);

// Snippets of stored texts, one file after another: each text is read from
// its start in growing pieces only as far as the first match and its window
// need (most matches lie in the first few kilobytes of a text of up to
// megabytes), through one handle moved from row to row. The handle holds a
// read of the index open: keep an object for one batch of hits, not longer.
class StoredSnippets {
 public:
  explicit StoredSnippets(sqlite3* db) : db_(db) {}
  ~StoredSnippets();
  StoredSnippets(const StoredSnippets&) = delete;
  StoredSnippets& operator=(const StoredSnippets&) = delete;

  // makeSnippet over the stored text of file `id`; an empty snippet when
  // it has none. False when the read failed or was stopped.
  bool make(int64_t id, const QueryMatcher& matcher, FtsTokenizer& tokenizer, Snippet& out);
  // Bytes of stored text read so far.
  uint64_t bytesRead() const { return bytesRead_; }

 private:
  bool moveTo(int64_t id);

  sqlite3* db_;
  sqlite3_blob* blob_ = nullptr;
  std::string buffer_;
  uint64_t bytesRead_ = 0;
};

// One snippet through a StoredSnippets of its own.
bool storedSnippet(sqlite3* db, int64_t id, const QueryMatcher& matcher, FtsTokenizer& tokenizer, Snippet& out);

// The first byte of the character that holds byte `at` of `text`: a cut
// there never splits a UTF-8 sequence.
size_t characterStart(std::string_view text, size_t at);
