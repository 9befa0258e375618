#pragma once

#include <string>
#include <string_view>
#include <vector>

class FtsTokenizer;

// One word of a query as the full-text table sees it: the bytes the user
// typed (a run of ASCII letters, digits and bytes >= 0x80, as
// buildMatchExpression splits them) and the tokens the index's tokenizer
// makes of them. FTS5 searches a word of one token as a token prefix, a word
// of several tokens (letters joined by a non-ASCII separator such as "–") as
// a phrase whose last token is a prefix, and a word of none (only non-ASCII
// separators) as something no row holds.
struct QueryTerm {
  std::string typed;
  std::vector<std::string> tokens;
};

// The words of `query` (at most kMaxQueryTerms, as the match expression
// takes them), each with its tokens. Empty when the query has no words.
std::vector<QueryTerm> queryTerms(std::string_view query, FtsTokenizer& tokenizer);

// The runs of `query` that buildMatchExpression makes terms of, at most
// kMaxQueryTerms.
std::vector<std::string_view> typedTerms(std::string_view query);
