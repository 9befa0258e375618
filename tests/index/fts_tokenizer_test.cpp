/*
 * Holds FtsTokenizer to the words FTS5 really stores. Each sample text is split by the class and
 * by an FTS5 table in memory, and both must give the written list. Two more tests check the bytes
 * behind each word and how queryTerms groups a query's tokens by word, which is where phrases and
 * words without tokens come from.
 */
#include "index/fts_tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "index/query_terms.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The terms the full-text table itself stores for `text`, in order of
// position: FTS5's own word list of an index holding that one row.
std::vector<std::string> tokensStoredByFts5(const std::string& text) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The 'instance' form of fts5vocab has a row for each occurrence, not for each distinct term, so
  // a repeated word stays repeated and its offset is known.
  sqlite3_exec(db,
               "CREATE VIRTUAL TABLE t USING fts5(c, tokenize='unicode61 remove_diacritics 2');"
               "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance');",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(c) VALUES(?)", -1, &stmt, nullptr);
  sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  std::vector<std::string> terms;
  // The table holds one row and one column, so the offset alone puts the words in order.
  sqlite3_prepare_v2(db, "SELECT term FROM v ORDER BY offset", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) terms.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return terms;
}

struct TokenCase {
  const char* text;
  std::vector<std::string> expected;
};

class FtsTokenizerTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(FtsTokenizerTable, GivesTheWordsTheIndexStores) {
  FtsTokenizer tokenizer;
  ASSERT_TRUE(tokenizer.ok());
  const TokenCase& c = GetParam();
  EXPECT_EQ(tokenizer.tokens(c.text), c.expected);
  // The second check ties the written list to FTS5 as well: a mistake shared by the list and the
  // tokenizer would still show.
  EXPECT_EQ(tokenizer.tokens(c.text), tokensStoredByFts5(c.text));
}

// Some literals are split before a letter, as in \x9F and then e, because a hex escape takes in
// every hex digit after it and would swallow the e.
INSTANTIATE_TEST_SUITE_P(
    Texts, FtsTokenizerTable,
    ::testing::Values(
        TokenCase{"Annual Report 2024.PDF", {"annual", "report", "2024", "pdf"}},
        TokenCase{"report_2024-final.v2.txt", {"report", "2024", "final", "v2", "txt"}},
        TokenCase{"/home/me/Documents/notes.md", {"home", "me", "documents", "notes", "md"}},
        TokenCase{"C:\\Users\\me\\notes", {"c", "users", "me", "notes"}},
        TokenCase{"R\xC3\xA9sum\xC3\xA9 na\xC3\xAFve", {"resume", "naive"}},                 // diacritics go
        TokenCase{"Gr\xC3\xB6\xC3\x9F" "e", {"gro\xC3\x9F" "e"}},                        // ß is a letter of its own
        TokenCase{"\xC3\x85NGSTR\xC3\x96M", {"angstrom"}},                                // upper case folds
        TokenCase{"na\xC3\xAFve\xE2\x80\x93word", {"naive", "word"}},                       // en dash separates
        TokenCase{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "txt"}},
        TokenCase{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 42", {"\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "42"}},
        TokenCase{"\xE2\x80\x94\xE2\x80\x94 ... !!", {}},
        TokenCase{"", {}}));

TEST(FtsTokenizer, GivesTheBytesEachWordCameFrom) {
  FtsTokenizer tokenizer;
  const std::string text = "Na\xC3\xAFve_Report";
  std::vector<std::string> spans;
  tokenizer.forEachToken(text, [&](const FtsTokenizer::Span& span) {
    // Offsets count bytes and the end is exclusive. The first word covers bytes 0 to 6, six bytes
    // for five letters, and Report starts at 7, after the underscore.
    spans.push_back(text.substr(span.start, span.end - span.start) + "=" + std::string(span.folded));
  });
  EXPECT_THAT(spans, ElementsAre("Na\xC3\xAFve=naive", "Report=report"));
}

TEST(QueryTerms, SplitsAsTheMatchExpressionDoesAndTokenizesEachWord) {
  FtsTokenizer tokenizer;
  // The comma and the spaces part the words; the en dash does not, but the tokenizer splits there,
  // so that one word has two tokens. The lone em dash stays as a word with none.
  const std::vector<QueryTerm> terms = queryTerms("R\xC3\xA9sum\xC3\xA9, 2024 na\xC3\xAFve\xE2\x80\x93wo \xE2\x80\x94", tokenizer);
  ASSERT_EQ(terms.size(), 4u);
  EXPECT_THAT(terms[0].tokens, ElementsAre("resume"));
  EXPECT_THAT(terms[1].tokens, ElementsAre("2024"));
  EXPECT_THAT(terms[2].tokens, ElementsAre("naive", "wo"));  // a phrase
  EXPECT_THAT(terms[3].tokens, IsEmpty());                   // matches no row
  // Ten words are cut to eight, the same limit as in the match expression.
  EXPECT_EQ(queryTerms("a b c d e f g h i j", tokenizer).size(), 8u);
  // ASCII punctuation makes no word at all, unlike the em dash above.
  EXPECT_THAT(queryTerms("... !!", tokenizer), IsEmpty());
}

}  // namespace
