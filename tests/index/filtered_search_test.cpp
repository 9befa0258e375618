// Filtered and sorted searches of a small index, through both search paths
// (the name index and FTS5): the filters of typed filter words apply before
// the limit, the order by name is SQLite's NOCASE order whether the names
// are read or `files` is walked through its index on name, and a filter
// value is only ever bound, never run as SQL.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/name_index_sync.h"
#include "index/name_order.h"
#include "index/own_tables.h"
#include "index/query_filters.h"
#include "index/search_engine.h"
#include "index/search_fixtures.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<int64_t> idsOf(const std::vector<SearchHit>& hits) {
  std::vector<int64_t> out;
  for (const SearchHit& hit : hits) out.push_back(hit.id);
  return out;
}

// `typed` with the folder of each in: word that is a POSIX absolute path
// (quoted or not) as an absolute path of this system.
std::string systemQuery(const std::string& typed) {
  std::string out;
  size_t at = 0;
  for (size_t in = typed.find("in:"); in != std::string::npos; in = typed.find("in:", at)) {
    size_t start = in + 3;
    const bool quoted = start < typed.size() && typed[start] == '"';
    if (quoted) ++start;
    size_t end = typed.find(quoted ? '"' : ' ', start);
    if (end == std::string::npos) end = typed.size();
    const std::string folder = typed.substr(start, end - start);
    out += typed.substr(at, start - at) + (folder.starts_with('/') ? systemAbsolutePath(folder) : folder);
    at = end;
  }
  return out + typed.substr(at);
}

class FilteredSearch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  void add(const std::vector<FileRecord>& records) {
    ASSERT_TRUE(db.begin());
    for (const FileRecord& r : records) ASSERT_TRUE(db.upsert(r));
    ASSERT_TRUE(db.commit());
  }
  void build() { ASSERT_TRUE(buildNameIndex(db.readerHandle(), tokenizer, names)); }

  // Both paths for one typed query, as the search box and the tool run it:
  // the filter words parsed, the rest searched.
  struct Answers {
    SearchAnswer byName;
    SearchAnswer byFts5;
  };
  Answers search(const std::string& typed, ResultOrder order = ResultOrder::kRelevance, bool descending = true,
                 int limit = 250) {
    QueryContext context;
    context.now = kNow;
    const ParsedQuery parsed = parseQuery(systemQuery(typed), context);
    SearchOptions options;
    options.limit = limit;
    options.order = order;
    options.descending = descending;
    options.filter = parsed.filter;
    Answers answers;
    bool unsupported = false;
    answers.byName = searchNames(db.readerHandle(), names, tokenizer, parsed.text, options, unsupported);
    EXPECT_FALSE(unsupported);
    if (!answers.byName.complete) answers.byName = searchWithText(db.readerHandle(), parsed.text, options, answers.byName);
    answers.byFts5 = fts5Search(db.readerHandle(), parsed.text, options);
    return answers;
  }

  static constexpr int64_t kNow = 1800000000;
  static constexpr int64_t kDay = 86400;
  TempDir dir;
  Database db;
  FtsTokenizer tokenizer;
  SyncedNameIndex names;
};

TEST_F(FilteredSearch, FilterWordsNarrowBothPathsAlike) {
  add({fileAt(systemAbsolutePath("/home/me/Documents/plan.pdf"), "budget plan", "pdf", 3'000'000, kNow - 2 * kDay),
       fileAt(systemAbsolutePath("/home/me/Documents/plan.docx"), "budget plan", "document", 20'000, kNow - 40 * kDay),
       fileAt(systemAbsolutePath("/home/me/Documents/slides plan.pptx"), "", "presentation", 200'000'000, kNow - 400 * kDay),
       fileAt(systemAbsolutePath("/home/me/Downloads/plan.pdf"), "", "pdf", 500, kNow - 10 * kDay),
       fileAt(systemAbsolutePath("/home/me/code/plan.py"), "plan = budget()", "source", 800, kNow - 1 * kDay)});
  build();
  struct Case {
    const char* typed;
    std::vector<std::string> expected;  // paths, in name order
  };
  const Case cases[] = {
      {"plan kind:pdf", {"/home/me/Documents/plan.pdf", "/home/me/Downloads/plan.pdf"}},
      {"plan kind:documents", {"/home/me/Documents/plan.docx", "/home/me/Documents/slides plan.pptx"}},
      {"plan ext:.docx", {"/home/me/Documents/plan.docx"}},
      {"plan ext:py,PDF", {"/home/me/Documents/plan.pdf", "/home/me/Downloads/plan.pdf", "/home/me/code/plan.py"}},
      {"plan modified:7d", {"/home/me/Documents/plan.pdf", "/home/me/code/plan.py"}},
      {"plan modified:>30d", {"/home/me/Documents/plan.docx", "/home/me/Documents/slides plan.pptx"}},
      {"plan size:>1mb", {"/home/me/Documents/plan.pdf", "/home/me/Documents/slides plan.pptx"}},
      {"plan size:<1k", {"/home/me/Downloads/plan.pdf", "/home/me/code/plan.py"}},
      {"plan in:/home/me/Documents/", {"/home/me/Documents/plan.docx", "/home/me/Documents/plan.pdf",
                                       "/home/me/Documents/slides plan.pptx"}},
      {"plan in:/home/me/Do kind:pdf", {"/home/me/Documents/plan.pdf", "/home/me/Downloads/plan.pdf"}},
      {"budget kind:source", {"/home/me/code/plan.py"}},  // found by its text
      {"plan kind:pdf kind:source", {"/home/me/Documents/plan.pdf", "/home/me/Downloads/plan.pdf",
                                     "/home/me/code/plan.py"}},
      {"plan kind:pdf ext:docx", {}},  // both must hold
      {"plan size:>1mb size:<100mb", {"/home/me/Documents/plan.pdf"}},
      {"plan in:/home/me/code in:/home/me/Documents", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Answers answers = search(c.typed, ResultOrder::kName, /*descending=*/false);
    std::vector<std::string> paths;
    for (const SearchHit& hit : answers.byFts5.hits) paths.push_back(hit.path);
    std::vector<std::string> expected;
    for (const std::string& path : c.expected) expected.push_back(systemAbsolutePath(path));
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(idsOf(answers.byName.hits), idsOf(answers.byFts5.hits));
  }
}

TEST_F(FilteredSearch, AFilteredSearchStillFillsTheLimitWithItsKind) {
  // 300 text files rank before 30 PDF files; the filter applies before the
  // limit, so all 30 PDF files come back.
  std::vector<FileRecord> records;
  for (int i = 0; i < 300; ++i) records.push_back(fileAt("/t/note " + std::to_string(i) + ".txt", "", "text"));
  for (int i = 0; i < 30; ++i) records.push_back(fileAt("/p/some long folder name/note " + std::to_string(i) + ".pdf", "", "pdf"));
  add(records);
  build();
  const Answers answers = search("note kind:pdf", ResultOrder::kRelevance, true, 20);
  EXPECT_EQ(answers.byName.hits.size(), 20u);
  EXPECT_EQ(answers.byFts5.hits.size(), 20u);
  for (const SearchHit& hit : answers.byName.hits) EXPECT_EQ(hit.kind, "pdf");
  for (const SearchHit& hit : answers.byFts5.hits) EXPECT_EQ(hit.kind, "pdf");
  EXPECT_EQ(answers.byName.matches, 30u);
}

TEST_F(FilteredSearch, NamesSortAsSqlitesNocaseOrderBothWays) {
  add({fileAt("/a/banana.txt", ""), fileAt("/a/Apple.txt", ""), fileAt("/b/apple.txt", ""),
       fileAt("/a/\xC3\x84pfel.txt", ""), fileAt("/a/cherry.txt", ""), fileAt("/a/Banana.txt", ""),
       fileAt("/a/_under.txt", ""), fileAt("/a/10.txt", ""), fileAt("/a/9.txt", "")});
  build();
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    const Answers answers = search("txt", ResultOrder::kName, descending);
    EXPECT_EQ(idsOf(answers.byName.hits), sqliteNameOrder(db.readerHandle(), "1", descending, 250));
    EXPECT_EQ(idsOf(answers.byFts5.hits), idsOf(answers.byName.hits));
  }
  EXPECT_THAT(namesOf(search("txt", ResultOrder::kName, false).byName.hits),
              ElementsAre("10.txt", "9.txt", "_under.txt", "Apple.txt", "apple.txt", "banana.txt", "Banana.txt",
                          "cherry.txt", "\xC3\x84pfel.txt"));
}

TEST_F(FilteredSearch, ManyMatchesAreSortedByNameThroughTheIndexOnName) {
  // More matches than are read one by one: the walk through `files` in name
  // order takes over, and gives the same order.
  const int count = static_cast<int>(kNameReadLimit) + 500;
  std::vector<FileRecord> records;
  for (int i = 0; i < count; ++i) {
    // Names in an order unrelated to the ids, half of them in capitals.
    const int key = (i * 7919) % count;
    std::string name = "entry " + std::to_string(key) + (i % 2 ? ".TXT" : ".txt");
    if (i % 3 == 0) name[0] = 'E';
    records.push_back(fileAt("/many/" + name, "", i % 5 == 0 ? "source" : "text", i, kNow - i));
  }
  records.push_back(fileAt("/other/unrelated.md", ""));
  add(records);
  build();
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    const Answers answers = search("entry", ResultOrder::kName, descending);
    ASSERT_EQ(answers.byName.hits.size(), 250u);
    EXPECT_EQ(idsOf(answers.byName.hits), sqliteNameOrder(db.readerHandle(), "parent = '/many'", descending, 250));
    EXPECT_EQ(idsOf(answers.byFts5.hits), idsOf(answers.byName.hits));
    // With a filter that leaves fewer than the read limit: names read.
    const Answers sources = search("entry kind:source", ResultOrder::kName, descending);
    EXPECT_EQ(idsOf(sources.byName.hits),
              sqliteNameOrder(db.readerHandle(), "kind = 'source'", descending, 250));
  }
}

TEST_F(FilteredSearch, TheIndexsOwnNameOrderFollowsRenamesAdditionsAndRemovals) {
  std::vector<FileRecord> records;
  for (int i = 0; i < 300; ++i) {
    std::string name = "item " + std::to_string((i * 37) % 300) + (i % 2 ? ".TXT" : ".txt");
    if (i % 3 == 0) name[0] = 'I';
    records.push_back(fileAt("/list/" + name, "", i % 4 == 0 ? "source" : "text", i, kNow - i));
  }
  add(records);
  ASSERT_TRUE(ensureNameOrderIndex(db.writerHandle()));
  build();
  const auto expectSqliteOrder = [&](const std::string& step, bool placed) {
    SCOPED_TRACE(step);
    NameSearchOptions options;
    options.order = ResultOrder::kName;
    for (const bool descending : {false, true}) {
      for (const int limit : {250, 7}) {
        options.descending = descending;
        options.limit = limit;
        EXPECT_EQ(names.index.search({"item"}, options).unordered, !placed);
        EXPECT_EQ(idsOf(search("item", ResultOrder::kName, descending, limit).byName.hits),
                  sqliteNameOrder(db.readerHandle(), "name LIKE 'item%'", descending, limit));
        EXPECT_EQ(idsOf(search("item kind:source", ResultOrder::kName, descending, limit).byName.hits),
                  sqliteNameOrder(db.readerHandle(), "kind = 'source' AND name LIKE 'item%'", descending, limit));
      }
    }
  };
  expectSqliteOrder("names read", /*placed=*/false);
  ASSERT_EQ(rankNameIndex(db.readerHandle(), tokenizer, names), CatchUpResult::kCurrent);
  expectSqliteOrder("placed", /*placed=*/true);

  // Renamed to the front and the back, added, removed: those without a
  // place are read and merged with the placed ones.
  ASSERT_EQ(sqlite3_exec(db.writerHandle(),
                         "UPDATE files SET name = 'ITEM 0000.txt', path = '/list/ITEM 0000.txt' WHERE id = 150;"
                         "UPDATE files SET name = 'item zz.txt', path = '/list/item zz.txt' WHERE id = 3;"
                         "DELETE FROM files WHERE id IN (10, 11, 12);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  add({fileAt("/new/item 00.txt", "", "source", 5, kNow), fileAt("/new/Item 5.txt", "", "text", 5, kNow)});
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, names), CatchUpResult::kCurrent);
  expectSqliteOrder("some placed", /*placed=*/false);
  names.index.compact();
  expectSqliteOrder("some placed, compacted", /*placed=*/false);
  ASSERT_EQ(rankNameIndex(db.readerHandle(), tokenizer, names), CatchUpResult::kCurrent);
  expectSqliteOrder("placed again", /*placed=*/true);
}

bool hasNameOrderIndex(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'idx_files_name'", -1, &stmt, nullptr),
            SQLITE_OK);
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

TEST_F(FilteredSearch, TheIndexOnNameIsMadeOnceTheIndexHasFiles) {
  // An empty index leaves it to after its first scan; one with files gets
  // it when it opens (an index made by a build without it).
  EXPECT_FALSE(hasNameOrderIndex(db.readerHandle()));
  ASSERT_TRUE(ensureNameOrderIndex(db.writerHandle()));
  EXPECT_FALSE(hasNameOrderIndex(db.readerHandle()));
  add({fileAt("/x/a.txt", "")});
  db.close();
  ASSERT_TRUE(db.open(native(dir / "index.sqlite")));
  EXPECT_TRUE(hasNameOrderIndex(db.readerHandle()));
}

TEST_F(FilteredSearch, TheWalkInNameOrderUsesTheIndexOnName) {
  // Without idx_files_name (or with another collation) SQLite would sort
  // all of `files` before the first row: the walk would cost a full sort.
  add({fileAt("/x/a.txt", "")});
  ASSERT_TRUE(ensureNameOrderIndex(db.writerHandle()));
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.writerHandle(),
                               "EXPLAIN QUERY PLAN SELECT id FROM files ORDER BY name COLLATE NOCASE, id", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  std::string plan;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
    plan += "\n";
  }
  sqlite3_finalize(stmt);
  EXPECT_THAT(plan, HasSubstr("idx_files_name"));
  EXPECT_THAT(plan, Not(HasSubstr("TEMP B-TREE")));
}

TEST_F(FilteredSearch, OrderIdsByNameLeavesOutRowsGoneAndHonoursTheLimit) {
  add({fileAt("/x/b.txt", ""), fileAt("/x/a.txt", ""), fileAt("/x/c.txt", "")});
  std::vector<int64_t> out;
  ASSERT_TRUE(orderIdsByName(db.readerHandle(), {1, 2, 3, 99}, /*descending=*/false, 2, out));
  EXPECT_THAT(out, ElementsAre(2, 1));
  ASSERT_TRUE(orderIdsByName(db.readerHandle(), {1, 2, 3, 99}, /*descending=*/true, -1, out));
  EXPECT_THAT(out, ElementsAre(3, 1, 2));
  ASSERT_TRUE(orderIdsByName(db.readerHandle(), {}, false, 10, out));
  EXPECT_TRUE(out.empty());
}

TEST(CompareNoCase, AsSqlite) {
  EXPECT_EQ(compareNoCase("abc", "ABC"), 0);
  EXPECT_LT(compareNoCase("ab", "abc"), 0);
  EXPECT_GT(compareNoCase("b", "A"), 0);
  EXPECT_GT(compareNoCase("Z", "_"), 0);  // folded 'z' (0x7A) is above '_' (0x5F); 'Z' (0x5A) is not
  EXPECT_GT(compareNoCase("\xC3\x84", "z"), 0);  // bytes beyond ASCII are not folded
}

TEST_F(FilteredSearch, HostileFilterValuesAreBoundNeverRun) {
  add({fileAt(systemAbsolutePath("/safe/report.txt"), "", "text"), fileAt(systemAbsolutePath("/safe/x'; DROP TABLE files; --/report.md"), "", "text")});
  build();
  const char* hostile[] = {
      "report in:\"/safe/x'; DROP TABLE files; --\"",
      "report in:/safe/x');DELETE/**/FROM/**/files;--",
      "report kind:text');DROP/**/TABLE/**/files;--",
      "report ext:md\"OR\"1\"=\"1",
      "report size:1'OR'1'='1",
      "report modified:2024);DROP",
      "report in:/%",
      "report in:/_afe",
  };
  for (const char* typed : hostile) {
    SCOPED_TRACE(typed);
    const Answers answers = search(typed);
    EXPECT_EQ(idsOf(answers.byName.hits), idsOf(answers.byFts5.hits));
    EXPECT_LE(answers.byFts5.hits.size(), 2u);
  }
  // A folder holding the quote is matched as bytes.
  EXPECT_THAT(namesOf(search("report in:\"/safe/x'; DROP TABLE files; --\"").byFts5.hits), ElementsAre("report.md"));
  // LIKE's wildcards are plain bytes to a prefix.
  EXPECT_TRUE(search("report in:/%").byFts5.hits.empty());
  EXPECT_TRUE(search("report in:/_afe").byFts5.hits.empty());
  EXPECT_EQ(db.countFiles(), 2);
}

}  // namespace
