// Which bytes the query's words match, and the snippet around the first
// match: word prefixes as the index's tokenizer folds them (case,
// diacritics, non-ASCII letters), phrases of several tokens, and a
// snippet's window, its white space and its marks.

#include "index/match_spans.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/snippet.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `text` with each matched part between [ and ].
std::string bracketed(const std::string& query, const std::string& text, uint32_t* found = nullptr) {
  FtsTokenizer tokenizer;
  const QueryMatcher matcher(query, tokenizer);
  std::string out;
  size_t at = 0;
  for (const ByteSpan& span : matcher.spans(text, tokenizer, found)) {
    out += text.substr(at, span.start - at) + "[" + text.substr(span.start, span.end - span.start) + "]";
    at = span.end;
  }
  return out + text.substr(at);
}

struct SpanCase {
  const char* query;
  const char* text;
  const char* marked;
};

TEST(MatchSpans, Table) {
  const SpanCase cases[] = {
      {"rep", "report.txt", "[rep]ort.txt"},
      {"REP", "Quarterly Report", "Quarterly [Rep]ort"},
      {"port", "report.txt", "report.txt"},  // prefixes only
      {"report", "rep", "rep"},
      {"txt rep", "/data/docs/report.txt", "/data/docs/[rep]ort.[txt]"},
      {"re rep", "report", "[rep]ort"},  // overlapping matches merge
      {"a b", "a b c", "[a] [b] c"},
      {"2024", "report_2024-final", "report_[2024]-final"},
      // Diacritics are folded on both sides, and the highlight covers the
      // characters however many bytes they take.
      {"resu", "R\xC3\xA9sum\xC3\xA9.pdf", "[R\xC3\xA9su]m\xC3\xA9.pdf"},
      {"r\xC3\xA9su", "resume", "[resu]me"},
      {"naive", "a na\xC3\xAFve idea", "a [na\xC3\xAFve] idea"},
      {"cafe", "CAF\xC3\x89 au lait", "[CAF\xC3\x89] au lait"},
      {"e", "\xC3\x89t\xC3\xA9", "[\xC3\x89]t\xC3\xA9"},
      // Other scripts.
      {"\xD0\xBE\xD1\x82\xD1\x87", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 2024",
       "[\xD0\x9E\xD1\x82\xD1\x87]\xD1\x91\xD1\x82 2024"},
      {"gr\xC3\xB6", "Gr\xC3\xB6\xC3\x9F" "e", "[Gr\xC3\xB6]\xC3\x9F" "e"},
      {"\xCE\xB1\xCE\xB8", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "[\xCE\x91\xCE\xB8]\xCE\xAE\xCE\xBD\xCE\xB1"},
      // A word of two tokens (joined by a dash the tokenizer splits at) is
      // a phrase: its tokens next to each other, the last a prefix.
      {"na\xC3\xAFve\xE2\x80\x93wo", "naive word, naive x word",
       "[naive wo]rd, naive x word"},
      // Separators only: nothing matches.
      {"\xE2\x80\x94\xE2\x80\x94", "a \xE2\x80\x94\xE2\x80\x94 b", "a \xE2\x80\x94\xE2\x80\x94 b"},
      {"", "anything", "anything"},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(bracketed(c.query, c.text), c.marked) << c.query << " / " << c.text;
}

TEST(MatchSpans, TellsWhichWordsWereFound) {
  uint32_t found = 0;
  bracketed("annual budget report", "annual report.pdf", &found);
  EXPECT_EQ(found, 0b101u);
  FtsTokenizer tokenizer;
  EXPECT_EQ(QueryMatcher("annual budget report", tokenizer).allWords(), 0b111u);
}

TEST(MatchSpans, TheFirstMatchStopsReading) {
  FtsTokenizer tokenizer;
  const QueryMatcher matcher("zebra", tokenizer);
  const std::string text = std::string(1000, 'a') + " zebra " + std::string(100000, 'b');
  ByteSpan first;
  ASSERT_TRUE(matcher.firstMatch(text, tokenizer, first));
  EXPECT_EQ(first, (ByteSpan{1001, 1006}));
  EXPECT_FALSE(matcher.firstMatch("no such thing", tokenizer, first));
}

TEST(MatchSpans, TheFirstMatchIsTheFirstOfAllMatchesInAnyText) {
  // Random texts of ASCII words, separators and letters the tokenizer folds
  // (capitals, diacritics, other scripts, a non-breaking space): the first
  // match, found passing over plain ASCII quickly, is the first of those the
  // tokenizer finds reading every byte; and searching a text on from where
  // the search of its beginning stopped finds the same.
  const std::vector<std::string> pieces = {"ker",  "Kerberos", "KERB", "k\xC3\xA9rberos", "\xC3\x89", "\xC2\xA9 ",
                                           " ",    ".",        "-",    "k",                "x",           "\n",
                                           "\xE6\x97\xA5\xE6\x9C\xAC", "\xC2\xA0", "2024", "ab", "\xE2\x80\x94",
                                           "  abc", "kerbx", "K2"};
  const std::vector<std::string> queries = {"kerb", "ker", "k", "kerberos 2024", "\xC3\xA9", "ab x", "kerb-ab", "2024-k",
                                            "zzz", "K2"};
  std::mt19937 random(11);
  FtsTokenizer tokenizer;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const size_t length = random() % 3000;
    while (text.size() < length) text += pieces[random() % pieces.size()];
    for (const std::string& query : queries) {
      SCOPED_TRACE("query " + query + ", text " + text);
      const QueryMatcher matcher(query, tokenizer);
      const std::vector<ByteSpan> all = matcher.spans(text, tokenizer);
      ByteSpan first;
      const bool found = matcher.firstMatch(text, tokenizer, first);
      ASSERT_EQ(found, !all.empty());
      if (!found) continue;
      EXPECT_EQ(first.start, all.front().start);
      EXPECT_GT(first.end, first.start);
      EXPECT_LE(first.end, all.front().end);

      const size_t cut = characterStart(text, random() % (text.size() + 1));
      size_t resume = 0;
      ByteSpan inPiece;
      matcher.firstMatch(std::string_view(text).substr(0, cut), tokenizer, inPiece, 0, &resume);
      ASSERT_LE(resume, cut);
      ByteSpan resumed;
      ASSERT_TRUE(matcher.firstMatch(text, tokenizer, resumed, resume));
      EXPECT_EQ(resumed, first) << "resumed at " << resume;
    }
  }
}

Snippet snippetOf(const std::string& query, const std::string& text) {
  FtsTokenizer tokenizer;
  return makeSnippet(text, QueryMatcher(query, tokenizer), tokenizer);
}

TEST(Snippets, AWindowAroundTheFirstMatchWithEveryMatchInItMarked) {
  std::string text = "Introduction.\n";
  for (int i = 0; i < 40; ++i) text += "filler words here ";
  text += "\n\tThe Kerberos ticket granting service issues kerberos tickets.\n";
  for (int i = 0; i < 40; ++i) text += "more filler ";
  const Snippet snippet = snippetOf("kerberos", text);
  EXPECT_EQ(markedText(snippet, "[", "]"),
            "\xE2\x80\xA6" "words here filler words here The [Kerberos] ticket granting service issues [kerberos] "
            "tickets. more filler more filler more filler more filler more filler more\xE2\x80\xA6");
  EXPECT_LE(snippet.text.size(), kSnippetBytes + 8);
}

TEST(Snippets, AtTheStartAndEndOfAShortText) {
  EXPECT_EQ(markedText(snippetOf("alpha", "alpha beta"), "<", ">"), "<alpha> beta");
  EXPECT_EQ(markedText(snippetOf("beta", "  alpha\n\nbeta  "), "<", ">"), "alpha <beta>");
  EXPECT_TRUE(snippetOf("gamma", "alpha beta").empty());
  EXPECT_TRUE(snippetOf("gamma", "").empty());
}

TEST(Snippets, NeverCutInsideACharacter) {
  // Two-byte letters throughout: every cut falls between them.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "\xC3\xA9";
  text += " cible ";
  for (int i = 0; i < 200; ++i) text += "\xC3\xA9";
  const Snippet snippet = snippetOf("cible", text);
  ASSERT_FALSE(snippet.empty());
  const std::string& line = snippet.text;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (static_cast<unsigned char>(line[i]) == 0xC3) {
      EXPECT_EQ(static_cast<unsigned char>(line[i + 1]) & 0xC0, 0x80u) << i;  // its continuation byte follows
    }
  }
  EXPECT_NE(markedText(snippet, "[", "]").find("[cible]"), std::string::npos);
}

TEST(Snippets, DiacriticsAndCaseAsTheIndexFoldsThem) {
  EXPECT_EQ(markedText(snippetOf("cafe", "Le CAF\xC3\x89 du coin"), "[", "]"), "Le [CAF\xC3\x89] du coin");
}

// The snippet made from the stored text read piece by piece is the one made
// from the whole text, wherever the first match lies: at the start, across
// the first piece's end, far in, only as a longer word that a piece cuts,
// or nowhere.
TEST(Snippets, FromTheStoredTextReadInPiecesAsFromTheWholeText) {
  TempDir dir;
  Database db;
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  const auto filler = [](size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += "lorem ipsum dolor ";
    out.resize(bytes);
    return out;
  };
  struct Case {
    const char* label;
    std::string query;
    std::string text;
  };
  const Case cases[] = {
      {"at the start", "kerberos", "kerberos " + filler(50000)},
      {"across the first piece's end", "kerberos", filler(8185) + " kerberos tickets " + filler(1000)},
      {"far in", "kerberos", filler(300000) + " Kerberos " + filler(20000)},
      {"a cut word that only a longer query word matches", "kerberosx",
       filler(8186) + " kerberosx " + filler(40000)},
      {"a prefix matching the cut end of a longer word", "kerb", filler(8187) + " kerberos tickets " + filler(500)},
      {"nowhere", "zebra", filler(100000)},
      {"a short text", "ipsum", "lorem ipsum"},
  };
  FtsTokenizer tokenizer;
  StoredSnippets stored(db.readerHandle());
  int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileRecord record;
    record.path = "/t/" + std::to_string(++id) + ".txt";
    record.name = std::to_string(id) + ".txt";
    record.parent = "/t";
    record.content = c.text;
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.upsert(record));
    ASSERT_TRUE(db.commit());
    const QueryMatcher matcher(c.query, tokenizer);
    Snippet fromStored;
    ASSERT_TRUE(stored.make(id, matcher, tokenizer, fromStored));
    const Snippet whole = makeSnippet(c.text, matcher, tokenizer);
    EXPECT_EQ(markedText(fromStored, "[", "]"), markedText(whole, "[", "]"));
  }
  // A file without its full-text row yet: no snippet, and no failure.
  Snippet none;
  EXPECT_TRUE(storedSnippet(db.readerHandle(), 999, QueryMatcher("lorem", tokenizer), tokenizer, none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
