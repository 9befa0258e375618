#include "index/match_spans.h"

#include <algorithm>

#include "index/fts_tokenizer.h"
#include "index/query_terms.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

size_t nextCharacter(std::string_view text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// The bytes of the token [start, end) of `text` whose folded form is the
// first `prefixLength` bytes of the token's folded form. ASCII folds one
// byte to one; other characters are folded one at a time.
size_t prefixEnd(std::string_view text, size_t start, size_t end, size_t foldedLength, size_t prefixLength,
                 FtsTokenizer& tokenizer) {
  if (prefixLength >= foldedLength) return end;
  const std::string_view token = text.substr(start, end - start);
  if (isAscii(token)) return start + prefixLength;
  size_t folded = 0;
  for (size_t at = 0; at < token.size();) {
    const size_t next = nextCharacter(token, at);
    tokenizer.forEachToken(token.substr(at, next - at), [&folded](const FtsTokenizer::Span& span) {
      folded += span.folded.size();
    });
    at = next;
    if (folded >= prefixLength) return start + at;
  }
  return end;
}

}  // namespace

QueryMatcher::QueryMatcher(std::string_view query, FtsTokenizer& tokenizer) {
  for (const QueryTerm& term : queryTerms(query, tokenizer)) {
    words_.push_back(term.tokens);
    longestWord_ = std::max(longestWord_, term.tokens.size());
  }
}

// Calls onMatch(const Match&) for each match, in the order of the tokens
// that end them, until it returns false.
template <typename OnMatch>
void QueryMatcher::scan(std::string_view text, FtsTokenizer& tokenizer, OnMatch&& onMatch) const {
  if (words_.empty() || longestWord_ == 0) return;
  // The last tokens before the current one, newest last: what a phrase's
  // earlier tokens are compared with.
  const size_t keep = longestWord_ - 1;
  std::vector<std::string> recent(keep);
  std::vector<size_t> recentStart(keep, 0);
  size_t seen = 0;
  tokenizer.forEachTokenWhile(text, [&](const FtsTokenizer::Span& span) {
    for (size_t w = 0; w < words_.size(); ++w) {
      const std::vector<std::string>& tokens = words_[w];
      const size_t count = tokens.size();
      if (count == 0 || count - 1 > seen || !startsWith(span.folded, tokens.back())) continue;
      bool phrase = true;
      for (size_t k = 1; k < count && phrase; ++k) phrase = recent[(seen - k) % keep] == tokens[count - 1 - k];
      if (!phrase) continue;
      Match match;
      match.word = w;
      match.start = count == 1 ? span.start : recentStart[(seen - (count - 1)) % keep];
      match.tokenStart = span.start;
      match.tokenEnd = span.end;
      match.foldedLength = span.folded.size();
      if (!onMatch(match)) return false;
    }
    if (keep > 0) {
      recent[seen % keep].assign(span.folded);
      recentStart[seen % keep] = span.start;
    }
    ++seen;
    return true;
  });
}

ByteSpan QueryMatcher::spanOf(std::string_view text, const Match& match, FtsTokenizer& tokenizer) const {
  const size_t prefix = words_[match.word].back().size();
  return {match.start, prefixEnd(text, match.tokenStart, match.tokenEnd, match.foldedLength, prefix, tokenizer)};
}

std::vector<ByteSpan> QueryMatcher::spans(std::string_view text, FtsTokenizer& tokenizer, uint32_t* found) const {
  // The tokenizer is not re-entrant: the matches are collected first and
  // measured after it has finished.
  std::vector<Match> matches;
  scan(text, tokenizer, [&matches](const Match& match) {
    matches.push_back(match);
    return true;
  });
  std::vector<ByteSpan> out;
  out.reserve(matches.size());
  for (const Match& match : matches) {
    if (found) *found |= uint32_t{1} << match.word;
    out.push_back(spanOf(text, match, tokenizer));
  }
  std::sort(out.begin(), out.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.start < b.start; });
  std::vector<ByteSpan> merged;
  for (const ByteSpan& span : out) {
    if (!merged.empty() && span.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  return merged;
}

bool QueryMatcher::firstMatch(std::string_view text, FtsTokenizer& tokenizer, ByteSpan& out) const {
  bool found = false;
  Match first;
  scan(text, tokenizer, [&](const Match& match) {
    first = match;
    found = true;
    return false;
  });
  if (found) out = spanOf(text, first, tokenizer);
  return found;
}
