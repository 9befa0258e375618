#include "index/match_spans.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/text.h"
#include "index/fts_tokenizer.h"
#include "index/match_expression.h"
#include "index/query_terms.h"

namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Bytes the tokenizer reads at least once the plain pass stops.
constexpr size_t kTokenizedStretch = 256;
// Eight bytes at a time: each byte's top bit, and a byte repeated.
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

bool isAsciiWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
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
      if (count == 0 || count - 1 > seen || !span.folded.starts_with(tokens.back())) continue;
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

size_t QueryMatcher::plainLead(std::string_view text, size_t from) const {
  // In ASCII the tokenizer keeps letters and digits, folds only case, and
  // ends a token at any other byte; a match begins with a token that starts
  // with some word's first token. Up to the first byte that is not ASCII or
  // begins a token that could match, the text is passed over eight bytes at
  // a time, many times faster than it is tokenized.
  bool opens[256] = {};  // first bytes of the words' first tokens, either case
  uint64_t openBytes[2 * kMaxQueryTerms] = {};
  size_t openCount = 0;
  for (const std::vector<std::string>& tokens : words_) {
    if (tokens.empty() || tokens.front().empty() || !isAscii(tokens.front())) return from;
    const auto c = static_cast<unsigned char>(tokens.front()[0]);
    for (const unsigned char each : {c, static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c)}) {
      if (opens[each] || openCount == std::size(openBytes)) continue;
      opens[each] = true;
      openBytes[openCount++] = kEveryByte * each;
    }
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  // The start of the run of letters and digits that holds `at`: a place
  // where the tokenizer can start.
  const auto runStart = [&](size_t at) {
    while (at > from && isAsciiWordByte(bytes[at - 1])) --at;
    return at;
  };
  const auto mayMatch = [&](size_t at) {
    for (const std::vector<std::string>& tokens : words_) {
      const std::string_view first = tokens.front();
      size_t k = 0;
      // A byte that is not ASCII ends the comparison here and the plain
      // pass at it: the tokenizer decides.
      while (k < first.size() && at + k < size &&
             foldAsciiByte(bytes[at + k]) == static_cast<unsigned char>(first[k])) {
        ++k;
      }
      if (k == first.size() || at + k == size) return true;  // a match, or cut by the end
    }
    return false;
  };
  for (size_t i = from; i < size;) {
    if (i + 8 <= size) {
      uint64_t group;
      std::memcpy(&group, bytes + i, sizeof group);
      uint64_t seen = group & kHighBits;
      for (size_t k = 0; k < openCount; ++k) {
        const uint64_t x = group ^ openBytes[k];
        seen |= (x - kEveryByte) & ~x & kHighBits;  // a byte of x is zero
      }
      if (seen == 0) {
        i += 8;
        continue;
      }
    }
    for (const size_t end = std::min(size, i + 8); i < end; ++i) {
      const unsigned char c = bytes[i];
      if (c >= 0x80) return runStart(i);
      if (!opens[c] || (i > from && isAsciiWordByte(bytes[i - 1]))) continue;  // not a token's first byte
      if (mayMatch(i)) return i;
    }
  }
  return runStart(size);
}

bool QueryMatcher::firstMatch(std::string_view text, FtsTokenizer& tokenizer, ByteSpan& out, size_t from,
                              size_t* resume) const {
  from = std::min(from, text.size());
  for (;;) {
    from = plainLead(text, from);
    if (resume) *resume = from;
    // What stopped the plain pass lies in the run of bytes up to the next
    // ASCII separator: the tokenizer reads from there to a separator at
    // least kTokenizedStretch bytes on (a word's match lies inside one
    // token), then the plain pass goes on. A phrase's tokens may run on past
    // any separator: with a phrase the tokenizer reads to the end.
    size_t end = text.size();
    if (longestWord_ == 1) {
      for (end = std::min(text.size(), from + kTokenizedStretch); end < text.size(); ++end) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (c < 0x80 && !isAsciiWordByte(c)) break;
      }
    }
    const std::string_view stretch = text.substr(from, end - from);
    bool found = false;
    Match first;
    scan(stretch, tokenizer, [&](const Match& match) {
      first = match;
      found = true;
      return false;
    });
    if (found) {
      out = spanOf(stretch, first, tokenizer);
      out.start += from;
      out.end += from;
      return true;
    }
    if (end >= text.size()) return false;
    from = end;
  }
}
