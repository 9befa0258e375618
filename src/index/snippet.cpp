#include "index/snippet.h"

#include <sqlite3.h>

#include <algorithm>

#include "common/sqlite_handles.h"

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
// The first piece of a stored text read for its snippet; each further
// piece reads four times as far.
constexpr size_t kFirstPiece = 8192;
// How far a cut may move to fall between words rather than inside one.
constexpr size_t kWordSlack = 16;

bool isBlank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// The start of the window: kSnippetLead bytes before the match, moved on to
// the start of a word when one begins soon after.
size_t windowStart(std::string_view text, size_t match) {
  if (match <= kSnippetLead) return 0;
  size_t start = characterStart(text, match - kSnippetLead);
  for (size_t at = start; at < match && at < start + kWordSlack; ++at) {
    if (isBlank(static_cast<unsigned char>(text[at]))) return at + 1;
  }
  return start;
}

// The end of the window, moved back to the end of a word when one ends
// shortly before; never before `matchEnd`.
size_t windowEnd(std::string_view text, size_t start, size_t matchEnd) {
  size_t end = std::max(matchEnd, start + kSnippetBytes);
  if (end >= text.size()) return text.size();
  end = characterStart(text, end);
  for (size_t at = end; at > matchEnd && at + kWordSlack > end; --at) {
    if (isBlank(static_cast<unsigned char>(text[at - 1]))) return at - 1;
  }
  return std::max(end, matchEnd);
}

}  // namespace

size_t characterStart(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

Snippet makeSnippet(std::string_view text, const QueryMatcher& matcher, FtsTokenizer& tokenizer) {
  ByteSpan first;
  if (!matcher.firstMatch(text, tokenizer, first)) return Snippet();
  return makeSnippetAt(text, first, matcher, tokenizer);
}

Snippet makeSnippetAt(std::string_view text, ByteSpan first, const QueryMatcher& matcher, FtsTokenizer& tokenizer) {
  Snippet snippet;
  const size_t start = windowStart(text, first.start);
  const size_t end = windowEnd(text, start, first.end);
  const std::string_view window = text.substr(start, end - start);
  const std::vector<ByteSpan> marks = matcher.spans(window, tokenizer);

  // White space and control characters become single spaces; `position`
  // maps each byte of the window to its place in the line.
  std::vector<size_t> position(window.size() + 1, 0);
  std::string line = start > 0 ? kEllipsis : "";
  const size_t lead = line.size();
  bool blank = true;  // no space at the line's start
  for (size_t i = 0; i < window.size(); ++i) {
    position[i] = line.size();
    const auto c = static_cast<unsigned char>(window[i]);
    if (isBlank(c)) {
      if (!blank) line.push_back(' ');
      blank = true;
    } else {
      line.push_back(static_cast<char>(c));
      blank = false;
    }
  }
  position[window.size()] = line.size();
  if (blank && line.size() > lead) line.pop_back();
  const size_t body = line.size();
  if (end < text.size()) line += kEllipsis;

  snippet.text = std::move(line);
  for (const ByteSpan& mark : marks) {
    const ByteSpan mapped{std::min(position[mark.start], body), std::min(position[mark.end], body)};
    if (mapped.end > mapped.start) snippet.marks.push_back(mapped);
  }
  return snippet;
}

std::string markedText(const Snippet& snippet, std::string_view open, std::string_view close) {
  std::string out;
  size_t at = 0;
  for (const ByteSpan& mark : snippet.marks) {
    out.append(snippet.text, at, mark.start - at);
    out.append(open);
    out.append(snippet.text, mark.start, mark.end - mark.start);
    out.append(close);
    at = mark.end;
  }
  out.append(snippet.text, at, std::string::npos);
  return out;
}

bool readStoredText(sqlite3* db, int64_t id, std::string& out) {
  out.clear();
  SqliteStatement stmt(db, "SELECT content FROM fts WHERE rowid = ?");
  if (!stmt.ok()) return false;
  sqlite3_bind_int64(stmt.get(), 1, id);
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return false;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
  if (text) out.assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
  return true;
}

StoredSnippets::~StoredSnippets() { sqlite3_blob_close(blob_); }

bool StoredSnippets::moveTo(int64_t id) {
  // The text column of FTS5's own content table, read in place.
  if (blob_ && sqlite3_blob_reopen(blob_, id) == SQLITE_OK) return true;
  sqlite3_blob_close(blob_);
  blob_ = nullptr;
  if (sqlite3_blob_open(db_, "main", "fts_content", "c2", id, 0, &blob_) == SQLITE_OK) return true;
  sqlite3_blob_close(blob_);
  blob_ = nullptr;
  return false;
}

bool StoredSnippets::make(int64_t id, const QueryMatcher& matcher, FtsTokenizer& tokenizer, Snippet& out) {
  out = Snippet();
  buffer_.clear();
  if (!moveTo(id)) {
    // No row (a file without its full-text row yet) or no such table: the
    // whole text through SQL, as it is stored.
    if (!readStoredText(db_, id, buffer_)) return false;
    bytesRead_ += buffer_.size();
    out = makeSnippet(buffer_, matcher, tokenizer);
    return true;
  }
  const auto total = static_cast<size_t>(sqlite3_blob_bytes(blob_));
  size_t from = 0;  // nothing matches before it: each piece is searched on from there
  for (size_t want = kFirstPiece;; want *= 4) {
    const size_t had = buffer_.size();
    const size_t upTo = std::min(total, want);
    buffer_.resize(upTo);
    if (upTo > had && sqlite3_blob_read(blob_, buffer_.data() + had, static_cast<int>(upTo - had),
                                        static_cast<int>(had)) != SQLITE_OK) {
      return false;
    }
    bytesRead_ += upTo - had;
    ByteSpan first;
    if (upTo == total) {
      if (matcher.firstMatch(buffer_, tokenizer, first, from)) out = makeSnippetAt(buffer_, first, matcher, tokenizer);
      return true;
    }
    // A piece may end inside a word: only a match and window that end well
    // before the cut are those of the whole text (every word before the
    // last one reads as it does there).
    const std::string_view piece(buffer_.data(), characterStart(buffer_, upTo));
    if (matcher.firstMatch(piece, tokenizer, first, from, &from) &&
        first.end + kSnippetBytes + kWordSlack < piece.size()) {
      out = makeSnippetAt(piece, first, matcher, tokenizer);
      return true;
    }
  }
}

bool storedSnippet(sqlite3* db, int64_t id, const QueryMatcher& matcher, FtsTokenizer& tokenizer, Snippet& out) {
  StoredSnippets snippets(db);
  return snippets.make(id, matcher, tokenizer, out);
}
