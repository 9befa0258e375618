/*
 * Checks how Database::search() reads a typed query, on six files that SetUp() stores afresh for
 * each test. Words are matched as token prefixes against name, path and content together, and a
 * file must satisfy all of them. names() reduces the hits to file names in the order returned, so
 * ElementsAre also checks ranking where several files match.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "support/test_files.h"

namespace {

class SearchTest : public ::testing::Test {
 protected:
  // The rows overlap on purpose: "report" is in three of them, "docs" is in the path of five,
  // "zebra" is in one text only, and cats.txt holds the query operators as ordinary words.
  void SetUp() override {
    ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
    add("/docs/report.txt", "quarterly numbers");
    add("/docs/annual report 2024.pdf", "the annual report of the year");
    add("/docs/notes.md", "meeting notes mention a report once");
    add("/docs/r\xc3\xa9sum\xc3\xa9.docx", "");
    add("/docs/cats.txt", "cats OR dogs AND birds NOT fish NEAR water");
    add("/other/deep/inside.txt", "the word zebra appears only in the content");
  }

  // The path needs a '/' and the name a dot. Without a dot, npos + 1 wraps to 0 and the whole name
  // becomes the extension.
  void add(const std::string& path, const std::string& content) {
    FileRecord r;
    r.path = path;
    r.name = path.substr(path.find_last_of('/') + 1);
    r.parent = path.substr(0, path.find_last_of('/'));
    r.ext = r.name.substr(r.name.find_last_of('.') + 1);
    r.kind = "other";
    r.content = content;
    r.size = static_cast<int64_t>(content.size());
    r.modified = 1700000000;
    ASSERT_TRUE(db.upsert(r));
  }

  std::vector<std::string> names(const std::string& query, int limit = 250) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, limit)) out.push_back(hit.name);
    return out;
  }

  TempDir dir;
  Database db;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST_F(SearchTest, WordsMatchAsPrefixesOfTokensOnly) {
  EXPECT_THAT(names("zebra"), ElementsAre("inside.txt"));
  EXPECT_THAT(names("zeb"), ElementsAre("inside.txt"));
  EXPECT_THAT(names("ebra"), IsEmpty());
  EXPECT_THAT(names("port"), IsEmpty());  // inside "report", not at a token start
  EXPECT_THAT(names("rep"), UnorderedElementsAre("report.txt", "annual report 2024.pdf", "notes.md"));
}

TEST_F(SearchTest, EveryWordMustMatchSomewhere) {
  EXPECT_THAT(names("annual 2024"), ElementsAre("annual report 2024.pdf"));
  EXPECT_THAT(names("docs quarterly"), ElementsAre("report.txt"));  // path and content
  EXPECT_THAT(names("other zebra"), ElementsAre("inside.txt"));
  // Each word is found, but in different files, and no single row has both.
  EXPECT_THAT(names("zebra quarterly"), IsEmpty());
}

TEST_F(SearchTest, SyntaxTypedByTheUserMeansNothing) {
  EXPECT_THAT(names("cats OR"), ElementsAre("cats.txt"));
  // As FTS5 operators these would be a syntax error. Taken as words, they are all in the text of
  // cats.txt.
  EXPECT_THAT(names("AND NOT NEAR"), ElementsAre("cats.txt"));
  EXPECT_THAT(names("\"annual report\""), ElementsAre("annual report 2024.pdf"));
  EXPECT_THAT(names("name:zebra"), IsEmpty());  // "name" is a word too
  // Matches because that text has both "content" and "zebra" in it, not because a column was
  // picked.
  EXPECT_THAT(names("content:zebra"), ElementsAre("inside.txt"));
  EXPECT_THAT(names("zeb*"), ElementsAre("inside.txt"));
}

TEST_F(SearchTest, CaseAndDiacriticsFold) {
  EXPECT_THAT(names("ZEBRA"), ElementsAre("inside.txt"));
  EXPECT_THAT(names("resume"), ElementsAre("r\xc3\xa9sum\xc3\xa9.docx"));
  // The stored name has small accented letters and the query capital ones, so case and accent must
  // fold together.
  EXPECT_THAT(names("R\xc3\x89SUM\xc3\x89"), ElementsAre("r\xc3\xa9sum\xc3\xa9.docx"));
}

TEST_F(SearchTest, BestMatchComesFirst) {
  // bm25: "report" in the name, path and content outranks a single mention
  // in a longer text.
  const auto hits = names("report");
  // Stops the test before back() is called on an empty vector, which would be undefined.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits.back(), "notes.md");
}

TEST_F(SearchTest, LimitAndEmptyQueries) {
  EXPECT_EQ(names("docs", 2).size(), 2u);
  EXPECT_THAT(names("docs", 0), IsEmpty());
  // A negative limit means no limit: all five files below /docs come back.
  EXPECT_EQ(names("docs", -1).size(), 5u);
  EXPECT_THAT(names(""), IsEmpty());
  EXPECT_THAT(names("... !! / \\"), IsEmpty());
}

TEST_F(SearchTest, OnlyTheFirstEightWordsCount) {
  // "pdf" is the eighth word, with the repeated "the" counted twice, so "nomatchword" is the ninth
  // and is ignored. The query below is one word shorter, which makes "nomatchword" the eighth, and
  // nothing matches.
  EXPECT_THAT(names("the annual report of the year docs pdf nomatchword"),
              ElementsAre("annual report 2024.pdf"));
  EXPECT_THAT(names("the annual report of the year docs nomatchword"), IsEmpty());
}

TEST_F(SearchTest, HitsCarryTheFilesColumns) {
  const auto hits = db.search("zebra", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "/other/deep/inside.txt");
  EXPECT_EQ(hits[0].ext, "txt");
  EXPECT_EQ(hits[0].kind, "other");
  EXPECT_EQ(hits[0].modified, 1700000000);
  // add() stores the length of the content as the size, so it cannot be zero for this row.
  EXPECT_GT(hits[0].size, 0);
  EXPECT_GT(hits[0].id, 0);
}

TEST_F(SearchTest, SeparatorOnlyNonAsciiTermFindsNothingAndDoesNotFail) {
  // Em dashes are valid UTF-8 but only separators; the bytes on the next line are not valid UTF-8
  // at all.
  EXPECT_THAT(names("\xe2\x80\x94\xe2\x80\x94"), IsEmpty());
  EXPECT_THAT(names("\xff\xfe"), IsEmpty());
}

}  // namespace
