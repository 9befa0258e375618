/*
 * Splits the query in one pass over its bytes, appending each term as it closes: foo-bar gives
 * "foo"* AND "bar"*.
 */
#include "index/match_expression.h"

namespace {

bool isTermByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

void appendQuotedTerm(std::string& out, std::string_view term) {
  if (!out.empty()) out += " AND ";
  out += '"';
  for (char c : term) {
    if (c == '"') out += '"';  // FTS5 doubles a quote inside a string
    out += c;
  }
  out += "\"*";
}

}  // namespace

std::string buildMatchExpression(std::string_view query) {
  std::string out;
  int terms = 0;
  size_t start = 0;
  bool inTerm = false;
  // The extra step at i == query.size() counts as a separator, so a term that ends the query is
  // closed too.
  for (size_t i = 0; i <= query.size() && terms < kMaxQueryTerms; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and split words.
    const bool termByte = i < query.size() && isTermByte(static_cast<unsigned char>(query[i]));
    if (termByte && !inTerm) {
      start = i;
      inTerm = true;
    } else if (!termByte && inTerm) {
      appendQuotedTerm(out, query.substr(start, i - start));
      inTerm = false;
      ++terms;
    }
  }
  return out;
}
