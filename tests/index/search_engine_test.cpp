/*
 * Runs name and text searches over a temporary SQLite database and compares them with what an FTS5
 * query on the same rows gives. The fixture's tests store their rows first and then call build(),
 * because the name index is filled from the rows present at that moment. first() runs the name
 * step alone; complete() goes on to the text step when the names cannot answer the whole query. In
 * many tests fts5Search() is the reference, so the expected result follows from the rows instead
 * of being written out by hand.
 */
#include "index/search_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/name_index_sync.h"
#include "index/search_fixtures.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A set drops the order, so comparing two of these says only that the same files were found. Its
// size against the number of hits also shows whether a file came twice.
std::set<int64_t> idsOf(const std::vector<SearchHit>& hits) {
  std::set<int64_t> out;
  for (const SearchHit& hit : hits) out.insert(hit.id);
  return out;
}

class SearchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  void add(const FileRecord& record) { ASSERT_TRUE(db.upsert(record)); }
  void build() { ASSERT_TRUE(buildNameIndex(db.readerHandle(), tokenizer, names)); }

  // A query the name index cannot take fails the test here, instead of passing as an answer
  // without hits. A test that expects `unsupported` has to call searchNames() itself.
  SearchAnswer first(const std::string& query, const SearchOptions& options = SearchOptions()) {
    bool unsupported = false;
    SearchAnswer answer = searchNames(db.readerHandle(), names, tokenizer, query, options, unsupported);
    EXPECT_FALSE(unsupported);
    return answer;
  }

  // The two steps, as the search box runs them.
  SearchAnswer complete(const std::string& query, const SearchOptions& options = SearchOptions()) {
    // The name step's answer is handed on, since the text step builds on its hits. A complete
    // answer is returned as it is and no text is searched.
    const SearchAnswer byName = first(query, options);
    return byName.complete ? byName : searchWithText(db.readerHandle(), query, options, byName);
  }

  // Members are destroyed in reverse order, so the database object goes before the directory that
  // holds its file.
  TempDir dir;
  Database db;
  FtsTokenizer tokenizer;
  SyncedNameIndex names;
};

TEST_F(SearchEngineTest, WithoutTextTheNamesAreTheWholeAnswerInFts5sOrder) {
  add(fileAt("/docs/report.txt", ""));
  add(fileAt("/docs/annual report 2024.pdf", ""));
  add(fileAt("/reports/q1/numbers.xlsx", ""));
  add(fileAt("/other/notes.md", ""));
  build();
  // "rep 2024" needs both prefixes in one row, "reports q1" is found in folder names only, "zzz"
  // matches nothing and must still be a complete answer, and "r" is the shortest prefix.
  for (const char* query : {"report", "rep 2024", "reports q1", "zzz", "r"}) {
    SCOPED_TRACE(query);
    const SearchAnswer answer = first(query);
    EXPECT_TRUE(answer.complete);
    EXPECT_TRUE(answer.matchesKnown);
    const SearchAnswer fts = fts5Search(db.readerHandle(), query, SearchOptions());
    EXPECT_EQ(idsOf(answer.hits), idsOf(fts.hits));
    EXPECT_EQ(answer.matches, fts.hits.size());
  }
}

TEST_F(SearchEngineTest, WithTextTheNamesComeFirstAndTheTextCompletesThem) {
  add(fileAt("/docs/zebra.txt", "striped"));
  add(fileAt("/docs/notes.txt", "a zebra crossed"));
  add(fileAt("/docs/other.txt", "nothing here"));
  build();
  const SearchAnswer byName = first("zebra");
  // Some rows have text, which the names cannot speak for, so this step has to leave the answer
  // open.
  EXPECT_FALSE(byName.complete);
  EXPECT_THAT(namesOf(byName.hits), ElementsAre("zebra.txt"));
  const SearchAnswer all = searchWithText(db.readerHandle(), "zebra", SearchOptions(), byName);
  EXPECT_TRUE(all.complete);
  EXPECT_TRUE(all.matchesKnown);
  // zebra.txt by its name and notes.txt by its text; other.txt has the word in neither.
  EXPECT_EQ(all.matches, 2u);
  // Few matches: FTS5's own order, exactly.
  EXPECT_EQ(namesOf(all.hits), namesOf(fts5Search(db.readerHandle(), "zebra", SearchOptions()).hits));
  // A word matched in the name and another only in the text.
  EXPECT_THAT(namesOf(complete("zebra striped").hits), ElementsAre("zebra.txt"));
}

TEST_F(SearchEngineTest, ManyTextMatchesFollowTheNameAndPathMatches) {
  // One hundred text-only matches beyond kExactTextMatches, so that the order for few matches,
  // FTS5's own, no longer applies.
  const int kTextOnly = kExactTextMatches + 100;
  // The recursion counts x from 0 to kTextOnly - 1, which makes kTextOnly rows. The second INSERT
  // copies every row of `files` into `fts`, so this must run before the add() calls below: their
  // rows would otherwise be indexed again, with 'common words' as their text.
  const std::string fill =
      "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(kTextOnly - 1) +
      ") INSERT INTO files(path, name, parent, ext, kind) "
      "SELECT '/big/file' || x || '.txt', 'file' || x || '.txt', '/big', 'txt', 'text' FROM n;"
      "INSERT INTO fts(rowid, name, path, content) SELECT id, name, path, 'common words' FROM files;";
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // One file matches by its own name, the next only by its folder, and they are expected in that
  // order ahead of all the text matches.
  add(fileAt("/named/common.txt", ""));
  add(fileAt("/common/inside.txt", ""));
  build();
  SearchOptions options;
  options.limit = 250;
  const SearchAnswer all = complete("common", options);
  ASSERT_EQ(all.hits.size(), 250u);
  EXPECT_THAT(std::vector<std::string>({all.hits[0].name, all.hits[1].name}), ElementsAre("common.txt", "inside.txt"));
  // rfind with position 0 tests for a prefix: the 248 places after the two name and path matches
  // all go to the bulk rows.
  for (size_t i = 2; i < all.hits.size(); ++i) EXPECT_EQ(all.hits[i].path.rfind("/big/", 0), 0u) << i;
  EXPECT_EQ(idsOf(all.hits).size(), 250u);  // no file twice
  EXPECT_TRUE(all.matchesKnown);
  // The count covers every match, not just the 250 that the limit lets through.
  EXPECT_EQ(all.matches, static_cast<uint64_t>(kTextOnly + 2));
}

TEST_F(SearchEngineTest, FiltersAndOrdersAgreeBetweenTheNameIndexAndFts5) {
  // The last two arguments are size and modified time. They differ in every row, so a sort by
  // either has no ties and gives exactly one order.
  add(fileAt("/home/me/Documents/a report.pdf", "", "pdf", 500, 1000));
  add(fileAt("/home/me/Documents/b report.docx", "", "document", 5'000'000, 3000));
  add(fileAt("/home/me/Downloads/c report.pdf", "", "pdf", 50, 2000));
  add(fileAt("/home/me/Documents/deep/d report.pdf", "", "pdf", 5, 4000));
  add(fileAt("/home/me/Dog report.txt", "", "text", 7, 5000));
  build();
  struct Case {
    const char* label;
    FileFilter filter;
    ResultOrder order;
    bool descending;
  };
  std::vector<Case> cases;
  cases.push_back({"kind", {}, ResultOrder::kRelevance, true});
  cases.back().filter.kinds = {"pdf"};
  cases.push_back({"ext", {}, ResultOrder::kRelevance, true});
  cases.back().filter.exts = {"docx", "txt"};
  cases.push_back({"modified", {}, ResultOrder::kModified, true});
  // c report.pdf was modified at exactly 2000, so both searches must treat the bound itself alike.
  cases.back().filter.modifiedFrom = 2000;
  cases.push_back({"size", {}, ResultOrder::kSize, false});
  // Leaves out b report.docx with its 5,000,000; ascending, the rest run 5, 7, 50, 500.
  cases.back().filter.sizeTo = 1'000'000;
  cases.push_back({"under", {}, ResultOrder::kModified, false});
  // Not a folder but a piece of text that all five paths begin with: Documents, Downloads and the
  // file Dog report.txt.
  cases.back().filter.under = "/home/me/Do";
  cases.push_back({"under a folder", {}, ResultOrder::kRelevance, true});
  cases.back().filter.under = "/home/me/Documents/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SearchOptions options;
    options.filter = c.filter;
    options.order = c.order;
    options.descending = c.descending;
    const SearchAnswer byName = first("report", options);
    const SearchAnswer fts = fts5Search(db.readerHandle(), "report", options);
    EXPECT_EQ(idsOf(byName.hits), idsOf(fts.hits));
    // By relevance only the set of files has to agree. A sort by a column must also give the same
    // sequence.
    if (c.order != ResultOrder::kRelevance) {
      EXPECT_EQ(namesOf(byName.hits), namesOf(fts.hits));
    }
  }
}

TEST_F(SearchEngineTest, NamesFoundByTheirPartsFollowFts5sAnswer) {
  // "Report" starts inside a longer word here, so a match on token prefixes alone would miss this
  // file. It is expected after the other two, even after notes.txt, which has the word only in its
  // text.
  add(fileAt("/d/AnnualReport.pdf", ""));
  add(fileAt("/d/report.txt", "first words"));
  add(fileAt("/d/notes.txt", "the report itself"));
  build();
  const SearchAnswer all = complete("report");
  EXPECT_TRUE(all.complete);
  ASSERT_EQ(all.hits.size(), 3u);
  EXPECT_EQ(all.hits.back().name, "AnnualReport.pdf");
  EXPECT_EQ(all.matches, 3u);
  EXPECT_THAT(namesOf(complete("annual").hits), ElementsAre("AnnualReport.pdf"));
}

TEST_F(SearchEngineTest, AWordOfSeveralTokensIsLeftToFts5) {
  add(fileAt("/a/na\xC3\xAFve_word.txt", ""));
  build();
  bool unsupported = false;
  // The query has no space but an en dash in the middle, so one typed word falls into two tokens,
  // "naïve" and "wo". The name step declines it through the flag, and FTS5 finds the file.
  searchNames(db.readerHandle(), names, tokenizer, "na\xC3\xAFve\xE2\x80\x93wo", SearchOptions(), unsupported);
  EXPECT_TRUE(unsupported);
  EXPECT_THAT(namesOf(fts5Search(db.readerHandle(), "na\xC3\xAFve\xE2\x80\x93wo", SearchOptions()).hits),
              ElementsAre("na\xC3\xAFve_word.txt"));
  // Separators only: nothing, as in FTS5.
  EXPECT_TRUE(first("\xE2\x80\x94\xE2\x80\x94 naive").hits.empty());
}

TEST(EveryWordHasAtLeast, CountsCharactersNotBytes) {
  EXPECT_TRUE(everyWordHasAtLeast("rep ort", 3));
  EXPECT_FALSE(everyWordHasAtLeast("report a", 3));
  // Three characters in five bytes. The next line has two characters in three bytes, which a count
  // of bytes would wrongly accept.
  EXPECT_TRUE(everyWordHasAtLeast("\xC3\xA9t\xC3\xA9", 3));  // été
  EXPECT_FALSE(everyWordHasAtLeast("\xC3\xA9t", 3));
  // Without words there is none that is too short.
  EXPECT_TRUE(everyWordHasAtLeast("", 3));
}

}  // namespace
