#pragma once

// Which bytes of a text the words of a query match, decided as the
// full-text index decides it: the text is split and folded by the index's
// own tokenizer (FtsTokenizer), and each query word is a token prefix (a
// word of several tokens, such as letters joined by "–", a phrase whose last
// token is a prefix). The highlights of the result list, the snippets and
// the preview all come from here, so they show exactly what the search
// matched: word prefixes, case and diacritics folded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class FtsTokenizer;

// The bytes [start, end) of a text.
struct ByteSpan {
  size_t start = 0;
  size_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

// The words of one query, folded. Holds no tokenizer: each call is given
// the calling thread's own.
class QueryMatcher {
 public:
  QueryMatcher() = default;
  // The words of `query` as the search takes them (at most 8; see
  // typedTerms). Filter words must already be taken out.
  QueryMatcher(std::string_view query, FtsTokenizer& tokenizer);

  bool empty() const { return words_.empty(); }
  size_t wordCount() const { return words_.size(); }
  // A bit per word, bit i for word i.
  uint32_t allWords() const { return words_.empty() ? 0 : (uint32_t{1} << words_.size()) - 1; }

  // The matched parts of `text`, in order, merged where they touch or
  // overlap. A one-token word matches the part of a token its prefix covers
  // (the token's first characters, however many bytes they take), a phrase
  // its tokens. `found`, when given, gets the bit of every word that
  // matched.
  std::vector<ByteSpan> spans(std::string_view text, FtsTokenizer& tokenizer, uint32_t* found = nullptr) const;

  // The first matched part of `text`, reading no further than that. False
  // when nothing matches. A longer text that begins with the same bytes
  // (the next, larger piece of a text read in pieces) may be searched from
  // what `resume` was given: a place before which nothing matches, where
  // the tokenizer can start (`from`; 0 for the whole text).
  bool firstMatch(std::string_view text, FtsTokenizer& tokenizer, ByteSpan& out, size_t from = 0,
                  size_t* resume = nullptr) const;

 private:
  struct Match {
    size_t word = 0;
    size_t start = 0;       // of the first token
    size_t tokenStart = 0;  // of the last token, whose prefix matched
    size_t tokenEnd = 0;
    size_t foldedLength = 0;  // of the last token
  };
  // Where the tokenizer must start for the first match: past the plain
  // ASCII before it, which holds no token that could begin one.
  size_t plainLead(std::string_view text, size_t from) const;
  template <typename OnMatch>
  void scan(std::string_view text, FtsTokenizer& tokenizer, OnMatch&& onMatch) const;
  ByteSpan spanOf(std::string_view text, const Match& match, FtsTokenizer& tokenizer) const;

  std::vector<std::vector<std::string>> words_;  // each word's folded tokens
  size_t longestWord_ = 0;                       // tokens of the longest word
};
