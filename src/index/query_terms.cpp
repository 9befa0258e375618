/*
 * Splits a query into runs of term bytes and pairs each with the tokens the tokenizer gives it;
 * queryTerms takes its words from typedTerms, so both keep the same words under the same cap.
 */
#include "index/query_terms.h"

#include "index/fts_tokenizer.h"
#include "index/match_expression.h"

namespace {

bool isTermByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

std::vector<std::string_view> typedTerms(std::string_view query) {
  std::vector<std::string_view> terms;
  size_t i = 0;
  while (i < query.size() && terms.size() < static_cast<size_t>(kMaxQueryTerms)) {
    while (i < query.size() && !isTermByte(static_cast<unsigned char>(query[i]))) ++i;
    const size_t start = i;
    while (i < query.size() && isTermByte(static_cast<unsigned char>(query[i]))) ++i;
    // The views point into the caller's query, which must outlive them. Trailing separators leave
    // an empty run, dropped here.
    if (i > start) terms.push_back(query.substr(start, i - start));
  }
  return terms;
}

std::vector<QueryTerm> queryTerms(std::string_view query, FtsTokenizer& tokenizer) {
  std::vector<QueryTerm> terms;
  for (std::string_view typed : typedTerms(query)) {
    QueryTerm term;
    term.typed = std::string(typed);
    term.tokens = tokenizer.tokens(typed);
    terms.push_back(std::move(term));
  }
  return terms;
}
