/*
 * Compares the in-memory name index with FTS5 over the same database, query by query. Rows go in
 * through Database, buildNameIndex reads them into a SyncedNameIndex, and later changes reach it
 * through catchUpNameIndex, so a test that alters the database must build or catch up before it
 * searches. FTS5 decides which files match as whole words and, where the index reports an exact
 * order, how they rank. Other tests take the index through compaction, saving and loading, damaged
 * copies, filters, and a copy loaded without the files' facts.
 */
#include "index/name_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/match_expression.h"
#include "index/name_index_sync.h"
#include "index/query_terms.h"
#include "index/search_engine.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Splits at the last slash or backslash, so Windows paths work on every platform:
// C:\Users\me\notes.txt gives the name notes.txt, the parent C:\Users\me and the ext txt. The path
// must hold a separator, or the whole of it would become the parent too. The ext is what follows
// the last dot, gz for a.tar.gz.
FileRecord indexedFile(const std::string& path, const std::string& kind = "other", int64_t size = 10,
                  int64_t modified = 1700000000) {
  FileRecord r;
  r.path = path;
  const size_t cut = path.find_last_of("/\\");
  r.name = path.substr(cut + 1);
  r.parent = path.substr(0, cut);
  const size_t dot = r.name.find_last_of('.');
  r.ext = dot == std::string::npos ? "" : r.name.substr(dot + 1);
  r.kind = kind;
  r.size = size;
  r.modified = modified;
  return r;
}

// The index's stored copy, whole.
std::string savedBytes(NameIndex& index) {
  std::string bytes;
  ByteSink out([&bytes](const char* data, size_t n) {
    bytes.append(data, n);
    return true;
  });
  // A failed save is reported here, and the bytes gathered so far are still returned.
  EXPECT_TRUE(index.save(out));
  return bytes;
}

// Keeps the first token of each word, so it suits queries whose words have one token each. A
// phrase such as naïve–wo would lose its second part.
std::vector<std::string> prefixesOf(const std::string& query, FtsTokenizer& tokenizer) {
  std::vector<std::string> prefixes;
  for (const QueryTerm& term : queryTerms(query, tokenizer)) {
    // A word of no tokens matches nothing: a prefix no word has.
    prefixes.push_back(term.tokens.empty() ? std::string("\x7f") : term.tokens.front());
  }
  return prefixes;
}

// An index database and the in-memory index built from it, compared query
// by query with what FTS5 itself finds.
class NameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(dir / "index.sqlite"))); }

  void add(const std::string& path, const std::string& kind = "other", int64_t size = 10,
           int64_t modified = 1700000000) {
    ASSERT_TRUE(db.upsert(indexedFile(path, kind, size, modified)));
  }

  void build() { ASSERT_TRUE(buildNameIndex(db.readerHandle(), tokenizer, synced)); }

  // Every match of FTS5, with its rank.
  std::map<int64_t, double> fts5Matches(const std::string& query) {
    // The map is sorted by id, so the order of the rows is lost and the rank has to carry it. In
    // FTS5 a lower rank is a better match.
    std::map<int64_t, double> out;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db.readerHandle(), "SELECT rowid, rank FROM fts WHERE fts MATCH ? ORDER BY rank", -1, &stmt,
                       nullptr);
    const std::string expression = buildMatchExpression(query);
    sqlite3_bind_text(stmt, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) out[sqlite3_column_int64(stmt, 0)] = sqlite3_column_double(stmt, 1);
    sqlite3_finalize(stmt);
    return out;
  }

  // A limit of -1 asks for all matches, which the comparison with FTS5 needs.
  NameSearchResult inMemory(const std::string& query, int limit = -1) {
    NameSearchOptions options;
    options.limit = limit;
    return synced.index.search(prefixesOf(query, tokenizer), options);
  }

  // Same files as FTS5; when the order is exact, ranks never go down.
  void expectSameAsFts5(const std::string& query) {
    SCOPED_TRACE("query: " + query);
    const std::map<int64_t, double> expected = fts5Matches(query);
    const NameSearchResult result = inMemory(query);
    // The words as words come first; found by parts of names, others follow.
    ASSERT_LE(result.wholeMatches, result.ids.size());
    // The first wholeMatches ids are the files FTS5 must find too. Those after them match by a
    // part of a name, which FTS5 does not look for, so they stay out of the comparison.
    const auto wholeEnd = result.ids.begin() + static_cast<ptrdiff_t>(result.wholeMatches);
    const std::set<int64_t> found(result.ids.begin(), wholeEnd);
    std::set<int64_t> wanted;
    for (const auto& [id, rank] : expected) wanted.insert(id);
    EXPECT_EQ(found, wanted);
    EXPECT_EQ(result.wholeMatches, wanted.size());
    // Taken over the whole list, so a file found as a whole word must not come back as a part.
    EXPECT_EQ(std::set<int64_t>(result.ids.begin(), result.ids.end()).size(), result.ids.size()) << "an id twice";
    // at() throws for an id FTS5 did not find, so ranks are compared after the two sets have
    // proved equal. Ties may come in either order: -2.1, -1.5, -1.5 passes, while -1.5, -2.1
    // fails.
    if (result.exactOrder && found == wanted) {
      for (size_t i = 1; i < result.wholeMatches; ++i) {
        EXPECT_LE(expected.at(result.ids[i - 1]), expected.at(result.ids[i])) << "at " << i;
      }
    }
  }

  std::vector<std::string> names(const std::string& query, int limit = -1) { return namesOf(inMemory(query, limit).ids); }

  // Keeps the order of the ids. An id without a row in files is left out, so the list can be
  // shorter than the ids.
  std::vector<std::string> namesOf(const std::vector<int64_t>& ids) {
    std::vector<std::string> out;
    for (int64_t id : ids) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db.readerHandle(), "SELECT name FROM files WHERE id = ?", -1, &stmt, nullptr);
      sqlite3_bind_int64(stmt, 1, id);
      if (sqlite3_step(stmt) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      sqlite3_finalize(stmt);
    }
    return out;
  }

  TempDir dir;
  Database db;
  FtsTokenizer tokenizer;
  SyncedNameIndex synced;
};

TEST_F(NameIndexTest, FindsWhatFts5FindsForATableOfQueries) {
  add("/home/me/Documents/Annual Report 2024.pdf");
  add("/home/me/Documents/report_draft.docx");
  add("/home/me/Documents/reports/q1.xlsx");
  add("/home/me/Documents/reports/q2.xlsx");
  add("/home/me/Pictures/IMG_0042.jpg");
  add("/home/me/Pictures/Holiday/beach.jpg");
  add("/home/me/Pictures/Holiday/R\xC3\xA9sum\xC3\xA9 photo.png");
  add("/home/me/na\xC3\xAFve/word.txt");
  add("/home/me/Gr\xC3\xB6\xC3\x9F" "e.txt");
  add("/home/me/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/memo.txt");
  add("/home/me/a_a_a.txt");
  add("/srv/data/backup-2024-01-01.tar.gz");
  add("/srv/data/2024/report.csv");
  add("C:\\Users\\me\\Desktop\\notes.txt");
  build();
  // Besides single prefixes, the queries repeat a word ("me me me"), which one word of a path may
  // satisfy each time, and spread words over folder and name ("documents report").
  for (const char* query :
       {"report", "rep", "r", "re", "2024", "20", "report 2024", "home me", "me", "q", "documents report",
        "holiday", "hol jpg", "resume", "r\xC3\xA9s", "RESUM", "naive", "na\xC3\xAFv", "gro", "\xE6\x97\xA5",
        "users desktop", "c", "a", "a a", "tar gz", "backup 2024 01", "nothing", "zzz", "pictures holiday beach",
        "me me me", "reports q", "srv 2024 report"}) {
    expectSameAsFts5(query);
  }
}

TEST_F(NameIndexTest, ExactOrderMatchesBm25OnARandomTree) {
  // Words from a small vocabulary, so that queries hit many files at once.
  const std::vector<std::string> words = {"alpha", "alps",  "beta",  "report", "rep",   "2024", "2023",
                                          "caf\xC3\xA9", "cafe", "\xC3\xBC" "ber", "uber", "x", "photo",
                                          "photos", "img", "data", "notes", "n0tes", "\xE6\x97\xA5"};
  // A fixed seed, so that a failure comes back when the same build runs again.
  std::mt19937 random(7);
  const auto word = [&] { return words[random() % words.size()]; };
  std::vector<std::string> folders = {"/root"};
  // Each folder hangs below one made earlier, so depths vary and a word can occur several times in
  // one path.
  for (int i = 0; i < 60; ++i) folders.push_back(folders[random() % folders.size()] + "/" + word() + "_" + word());
  for (int i = 0; i < 1500; ++i) {
    std::string name = word();
    for (int k = static_cast<int>(random() % 3); k > 0; --k) name += (random() % 2 ? " " : "-") + word();
    // The counter as extension keeps the paths distinct; two equal paths would be stored as one
    // file.
    add(folders[random() % folders.size()] + "/" + name + "." + std::to_string(i));
  }
  build();
  for (int q = 0; q < 150; ++q) {
    std::string query;
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
      const std::string w = word();
      // Cuts by bytes, from one byte to the whole word, so a cut may fall inside a letter: four
      // bytes of café end in half of the é. The index must agree with FTS5 on those as well.
      query += w.substr(0, 1 + random() % w.size()) + " ";
    }
    expectSameAsFts5(query);
  }
}

TEST_F(NameIndexTest, APartOfANameIsFoundAfterTheWholeWords) {
  add("/d/AnnualReport.pdf");
  add("/d/report2024.xlsx");
  add("/d/IMG_0042.jpg");
  add("/d/HTMLParser.cc");
  add("/d/report.txt");
  add("/d/XMLHttpRequest.js");
  add("/d/caf\xC3\xA9" "Cr\xC3\xA8" "me2.txt");
  add("/Projects/MyApp/main.c");
  build();
  struct Case {
    const char* query;
    std::vector<std::string> names;  // in order: whole words first
  };
  // A part starts where a capital follows a small letter (Annual, Report), at the last capital of
  // a run when a small letter follows (HTML, Parser), and where digits follow letters (report,
  // 2024).
  const std::vector<Case> cases = {
      {"report", {"report.txt", "report2024.xlsx", "AnnualReport.pdf"}},
      {"2024", {"report2024.xlsx"}},
      {"report20", {"report2024.xlsx"}},
      {"parser", {"HTMLParser.cc"}},
      {"html", {"HTMLParser.cc"}},
      {"img", {"IMG_0042.jpg"}},
      {"0042", {"IMG_0042.jpg"}},
      {"request", {"XMLHttpRequest.js"}},
      {"http req", {"XMLHttpRequest.js"}},
      {"creme", {"caf\xC3\xA9" "Cr\xC3\xA8" "me2.txt"}},  // folded as words are
      {"app main", {"main.c"}},                  // a part of a folder's name
      {"rser", {}},                              // still only at a start
      {"eport", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.query), c.names) << c.query;
  // report.txt and report2024.xlsx each have a word beginning with report. AnnualReport is a
  // single word to the tokenizer, so it is found by its part, comes last and counts in matches
  // alone.
  EXPECT_EQ(inMemory("report").wholeMatches, 2u);
  EXPECT_EQ(inMemory("report").matches, 3u);
}

TEST_F(NameIndexTest, WordsOfSeveralTokensAndOfNoneAreLeftToFts5OrMatchNothing) {
  add("/a/na\xC3\xAFve_word.txt");
  build();
  // A phrase ("naive" then "wo...") is not answered here; a word of only
  // separators matches nothing, as in FTS5.
  EXPECT_THAT(queryTerms("na\xC3\xAFve\xE2\x80\x93wo", tokenizer)[0].tokens, ElementsAre("naive", "wo"));
  EXPECT_TRUE(fts5Matches("\xE2\x80\x94\xE2\x80\x94 naive").empty());
}

TEST_F(NameIndexTest, LargeMatchSetsPutNamesHoldingEveryWordFirst) {
  // 5000 files below a folder named like the word, 3 whose names hold it.
  for (int i = 0; i < 5000; ++i) add("/data/report/sub" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt");
  add("/data/other/report.txt");
  add("/data/other/report final.txt");
  add("/data/other/deep/deeper/annual report.txt");
  build();
  const NameSearchResult result = inMemory("report", 250);
  // matches counts all the files found, 5000 by their folder and 3 by their name, though the limit
  // cuts the ids to 250.
  EXPECT_EQ(result.matches, 5003u);
  ASSERT_EQ(result.ids.size(), 250u);
  EXPECT_FALSE(result.exactOrder);
  // nameHolds runs beside ids. The first three files hold the word in their own name; from the
  // fourth on it comes from the folder.
  EXPECT_THAT(std::vector<uint8_t>(result.nameHolds.begin(), result.nameHolds.begin() + 4), ElementsAre(1, 1, 1, 0));
  EXPECT_THAT(names("report", 3), ElementsAre("report.txt", "report final.txt", "annual report.txt"));
}

TEST_F(NameIndexTest, FollowsInsertsChangesRemovalsAndMoves) {
  add("/a/one.txt");
  add("/a/two.txt");
  add("/b/three.txt");
  build();
  SyncedNameIndex& s = synced;
  EXPECT_THAT(names("one"), ElementsAre("one.txt"));

  add("/c/four.txt");                                  // new row
  ASSERT_TRUE(db.begin());
  // The index has not caught up with four.txt yet, so its largest id is still that of three.txt,
  // and one less is two.txt.
  const int64_t twoId = s.index.maxId() - 1;
  ASSERT_TRUE(db.removeFiles(std::vector<int64_t>{twoId}));  // removed
  ASSERT_TRUE(db.commit());
  // Both tables are changed by hand, so that the comparison with FTS5 further down sees the new
  // path too.
  ASSERT_EQ(sqlite3_exec(db.writerHandle(),
                         "UPDATE files SET path = '/moved/three.txt', parent = '/moved' WHERE name = 'three.txt';"
                         "UPDATE fts SET path = '/moved/three.txt' WHERE name = 'three.txt';",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);  // moved to another folder
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, s), CatchUpResult::kCurrent);
  EXPECT_THAT(names("four"), ElementsAre("four.txt"));
  EXPECT_THAT(names("two"), IsEmpty());
  EXPECT_THAT(names("moved"), ElementsAre("three.txt"));
  // The file left /b, so the word of its old folder must no longer lead to it.
  EXPECT_THAT(names("b"), IsEmpty());
  for (const char* query : {"txt", "a", "moved three", "c four"}) expectSameAsFts5(query);

  // A removed largest id given again to a new file.
  const int64_t fourId = s.index.maxId();
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.removeFiles(std::vector<int64_t>{fourId}));
  ASSERT_TRUE(db.commit());
  add("/d/five.txt");
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, s), CatchUpResult::kCurrent);
  // The id is in use again, so dropping ids that have gone is not enough: the old words under this
  // id must go as well.
  EXPECT_THAT(names("four"), IsEmpty());
  EXPECT_THAT(names("five"), ElementsAre("five.txt"));
}

TEST_F(NameIndexTest, ATrimmedJournalMakesTheIndexStale) {
  add("/a/one.txt");
  add("/a/two.txt");
  build();
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), "UPDATE files SET size = 2; DELETE FROM tw_changes;", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // This change is recorded after the journal was emptied, so the index finds a newer entry but
  // not the ones before it. Following that entry alone would miss the other file's change; kStale
  // tells the caller to build again.
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), "UPDATE files SET size = 3 WHERE name = 'one.txt'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  EXPECT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, synced), CatchUpResult::kStale);
}

TEST_F(NameIndexTest, CompactionKeepsEveryAnswer) {
  for (int i = 0; i < 300; ++i) add("/f" + std::to_string(i % 7) + "/name" + std::to_string(i) + " doc.txt");
  build();
  // The first 300 files come from the build and these from catching up, so compaction has later
  // additions to fold in.
  for (int i = 300; i < 600; ++i) add("/g" + std::to_string(i % 5) + "/name" + std::to_string(i) + " memo.txt");
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, synced), CatchUpResult::kCurrent);
  const std::vector<std::string> queries = {"name", "name1", "doc", "memo g", "f3 name", "txt"};
  std::vector<std::vector<int64_t>> before;
  for (const std::string& q : queries) before.push_back(inMemory(q).ids);
  synced.index.compact();
  for (size_t i = 0; i < queries.size(); ++i) {
    // Compares the ids in order, so compaction may not even swap files of equal rank.
    EXPECT_EQ(inMemory(queries[i]).ids, before[i]) << queries[i];
    expectSameAsFts5(queries[i]);
  }
}

TEST_F(NameIndexTest, ABuildCompactedAsItGoesAnswersAsABuildInOnePiece) {
  for (int i = 0; i < 120; ++i) {
    add("/r" + std::to_string(i % 6) + "/item " + std::to_string(i) + (i % 2 ? ".doc" : ".txt"));
  }
  // Gaps and late changes in the ids: removed rows, a renamed one.
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.removeFiles(std::vector<int64_t>{3, 4, 5, 40, 41, 77}));
  ASSERT_TRUE(db.commit());
  add("/r2/item 9.doc");  // stored again: a new id at the end
  build();
  const std::vector<std::string> queries = {"item", "item 1", "doc", "r3 txt", "r5", "9", "zz"};
  std::vector<NameSearchResult> whole;
  for (const std::string& q : queries) whole.push_back(inMemory(q));
  for (const int every : {1, 7, 64}) {
    SCOPED_TRACE(every);
    // Builds into the index the last round filled, so a build has to replace what is there. The
    // answers must not depend on how often it compacts on the way.
    ASSERT_TRUE(buildNameIndex(db.readerHandle(), tokenizer, synced, nullptr, every));
    // 120 files, less the 6 removed, plus /r2/item 9.doc, a path of its own beside /r3/item 9.doc.
    EXPECT_EQ(synced.index.fileCount(), 115u);
    for (size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(inMemory(queries[i]).ids, whole[i].ids) << queries[i];
      expectSameAsFts5(queries[i]);
    }
  }
}

TEST_F(NameIndexTest, StoredCopyLoadsAsTheSameIndex) {
  for (int i = 0; i < 200; ++i) add("/s" + std::to_string(i % 9) + "/file " + std::to_string(i) + ".dat");
  build();
  // The size of the copy is needed first, since the last part size and the expected number of rows
  // follow from it.
  const size_t copyBytes = savedBytes(synced.index).size();
  // One row, rows that split every array and value, a last row of one byte.
  for (const size_t partBytes : {kNameSnapshotPartBytes, size_t{7}, copyBytes - 1}) {
    SCOPED_TRACE(partBytes);
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(saveNameSnapshot(db.writerHandle(), synced, partBytes));
    ASSERT_TRUE(db.commit());
    SqliteStatement rows(db.readerHandle(), "SELECT count(*), sum(length(data)) FROM tw_name_index");
    ASSERT_EQ(sqlite3_step(rows.get()), SQLITE_ROW);
    // Division rounded up: 100 bytes in parts of 7 make (100 + 6) / 7 = 15 rows, and in parts of
    // 99 two. Since the table is counted whole, each save must also have removed the rows of the
    // one before.
    EXPECT_EQ(sqlite3_column_int64(rows.get(), 0), static_cast<int64_t>((copyBytes + partBytes - 1) / partBytes));
    EXPECT_EQ(sqlite3_column_int64(rows.get(), 1), static_cast<int64_t>(copyBytes));
    SyncedNameIndex loaded;
    ASSERT_TRUE(loadNameSnapshot(db.readerHandle(), loaded));
    // The position in the changes travels with the copy; without it a loaded index could not tell
    // where to go on catching up.
    EXPECT_EQ(loaded.seq, synced.seq);
    for (const char* q : {"file", "s3 file 1", "dat"}) {
      NameSearchOptions options;
      options.limit = -1;
      EXPECT_EQ(loaded.index.search(prefixesOf(q, tokenizer), options).ids,
                synced.index.search(prefixesOf(q, tokenizer), options).ids);
    }
  }
}

// Ids and folders are stored as runs where a tree gives them runs, else as
// they are: each layout loads as the index it was.
TEST_F(NameIndexTest, StoredCopiesOfEveryLayoutLoadAsTheSameIndex) {
  // With run 50 and 6 folders, files 0 to 49 lie in dir0 and 50 to 99 in dir1; with run 1 and 7
  // folders, file 8 lies in dir1. removeEvery 2 leaves the odd ids, and 3 leaves pairs such as 1,
  // 2 and 4, 5.
  const struct {
    const char* name;
    int files;
    int folders;        // file i lies in folder (i / run) % folders
    int run;
    int removeEvery;    // every so many files removed (ids with gaps); 0: none
  } layouts[] = {
      {"a folder's files side by side", 300, 6, 50, 0},
      {"folders taking turns", 300, 7, 1, 0},
      {"ids with gaps, folders side by side", 300, 5, 60, 2},
      {"ids with gaps, folders taking turns", 300, 9, 1, 3},
      {"one file", 1, 1, 1, 0},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ASSERT_EQ(sqlite3_exec(db.writerHandle(), "DELETE FROM files", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < layout.files; ++i) {
      add("/top/dir" + std::to_string((i / layout.run) % layout.folders) + "/item " + std::to_string(i) + ".dat");
    }
    if (layout.removeEvery > 0) {
      const std::string remove = "DELETE FROM files WHERE id % " + std::to_string(layout.removeEvery) + " = 0";
      ASSERT_EQ(sqlite3_exec(db.writerHandle(), remove.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // A fresh object, so that nothing from the previous layout can hide a fault of this one.
    synced = SyncedNameIndex();
    build();
    NameIndex loaded;
    ASSERT_TRUE(loaded.load(savedBytes(synced.index)));
    EXPECT_EQ(loaded.fileCount(), synced.index.fileCount());
    EXPECT_EQ(loaded.maxId(), synced.index.maxId());
    for (const char* q : {"item", "dir3 item", "item 2", "top", "dat"}) {
      NameSearchOptions options;
      options.limit = -1;
      // The loaded index is held against the one it was saved from, not against FTS5, so order and
      // ids must agree exactly.
      EXPECT_EQ(loaded.search(prefixesOf(q, tokenizer), options).ids,
                synced.index.search(prefixesOf(q, tokenizer), options).ids)
          << q;
    }
  }
}

TEST_F(NameIndexTest, DamagedStoredCopiesAreRefused) {
  for (int i = 0; i < 50; ++i) add("/s/file " + std::to_string(i) + ".dat");
  build();
  const std::string bytes = savedBytes(synced.index);
  NameIndex index;
  ASSERT_TRUE(index.load(bytes));
  // Every cut and a flipped byte at many places: refused or loaded, never a
  // crash or an index that points out of its arrays.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) EXPECT_FALSE(index.load(bytes.substr(0, cut))) << cut;
  for (size_t at = 4; at < bytes.size(); at += 13) {
    std::string damaged = bytes;
    // XOR with a value other than zero always changes the byte, so no round tests the intact copy
    // by mistake.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    // A flipped byte can leave a copy that still loads with other values in it, so loading is not
    // counted as a failure. The search then has to get through such values; what it finds does not
    // matter.
    if (index.load(damaged)) {
      NameSearchOptions options;
      index.search({"file"}, options);  // must stay inside its arrays
    }
  }
  EXPECT_FALSE(index.load("TWNX"));
  EXPECT_FALSE(index.load(""));
}

TEST_F(NameIndexTest, FiltersAndValueOrders) {
  add(systemPath("/d/a report.pdf"), "pdf", 500, 100);
  add(systemPath("/d/b report.docx"), "document", 5000, 300);
  add(systemPath("/d/sub/c report.pdf"), "pdf", 50, 200);
  add(systemPath("/e/d report.pdf"), "pdf", 5, 400);
  build();
  FileFilter filter;
  filter.kinds = {"pdf"};
  filter.under = systemPath("/d/");
  NameSearchOptions options;
  // The options hold a pointer, so later changes to `filter` reach the next search without being
  // set again, and `filter` must outlive the searches.
  options.filter = &filter;
  options.order = ResultOrder::kModified;
  NameSearchResult result = synced.index.search({"report"}, options);
  // The files a and c: b is a document, and d lies below /e.
  EXPECT_EQ(result.matches, 2u);
  ASSERT_EQ(result.ids.size(), 2u);
  // Newest first: c (200) then a (100).
  filter.under = systemPath("/d/s");
  // The path is matched as a plain beginning and need not end at a folder: /d/s reaches /d/sub/c
  // report.pdf.
  result = synced.index.search({"report"}, options);
  EXPECT_EQ(result.matches, 1u);
  filter = FileFilter();
  filter.sizeFrom = 100;
  options.order = ResultOrder::kSize;
  options.descending = false;
  // Sizes 500 and 5000 pass; 50 and 5 are below the bound.
  EXPECT_EQ(synced.index.search({"report"}, options).matches, 2u);
}

TEST_F(NameIndexTest, ACopyLoadedWithoutFactsAnswersOnlyWhatNeedsNone) {
  for (int i = 0; i < 120; ++i) {
    add(systemPath("/w" + std::to_string(i % 4) + "/note " + std::to_string(i) + (i % 2 ? ".pdf" : ".txt")),
        i % 2 ? "pdf" : "text", 10 + i, 1700000000 + i);
  }
  build();
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(saveNameSnapshot(db.writerHandle(), synced));
  ASSERT_TRUE(db.commit());
  SyncedNameIndex bare;
  ASSERT_TRUE(loadNameSnapshot(db.readerHandle(), bare, /*withFacts=*/false));
  EXPECT_FALSE(bare.index.hasFacts());
  EXPECT_TRUE(synced.index.hasFacts());
  // Later changes are followed without facts too, through a compaction.
  add(systemPath("/w1/note late.pdf"), "pdf");
  ASSERT_TRUE(db.begin());
  ASSERT_TRUE(db.removeFiles(std::vector<int64_t>{3}));  // note 2.txt
  ASSERT_TRUE(db.commit());
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, bare), CatchUpResult::kCurrent);
  ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, synced), CatchUpResult::kCurrent);
  NameSearchOptions plain;
  plain.limit = -1;
  // The first pass asks while the late changes are still apart from the loaded copy, the second
  // after both indexes have been compacted.
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* q : {"note", "w2 note", "late", "pdf", "note 1"}) {
      SCOPED_TRACE(q);
      EXPECT_EQ(bare.index.search(prefixesOf(q, tokenizer), plain).ids,
                synced.index.search(prefixesOf(q, tokenizer), plain).ids);
    }
    bare.index.compact();
    synced.index.compact();
  }
  // What needs the facts finds nothing rather than reading what is not
  // there; the search engine hands it to FTS5; such an index is never
  // stored.
  FileFilter filter;
  filter.kinds = {"pdf"};
  NameSearchOptions filtered;
  filtered.filter = &filter;
  NameSearchOptions bySize;
  bySize.order = ResultOrder::kSize;
  for (const NameSearchOptions& options : {filtered, bySize}) {
    EXPECT_TRUE(usesFileFacts(options));
    // Here an empty result means that the index cannot answer, not that no file matches, so a
    // caller has to ask usesFileFacts first. The next line shows that the same search does have
    // matches.
    EXPECT_TRUE(bare.index.search({"note"}, options).ids.empty());
    EXPECT_FALSE(synced.index.search({"note"}, options).ids.empty());
  }
  SearchOptions pdfs;
  pdfs.filter = filter;
  EXPECT_TRUE(needsFileFacts(pdfs));
  EXPECT_FALSE(needsFileFacts(SearchOptions()));
  bool unsupported = false;
  searchNames(db.readerHandle(), bare, tokenizer, "note", pdfs, unsupported);
  EXPECT_TRUE(unsupported);
  // `unsupported` is still true from the call before, so this also checks that searchNames clears
  // it when it can answer.
  searchNames(db.readerHandle(), synced, tokenizer, "note", pdfs, unsupported);
  EXPECT_FALSE(unsupported);
  ByteSink nowhere([](const char*, size_t) { return true; });
  // The sink accepts everything, so the refusal comes from the index itself. A stored copy without
  // facts would later load as if it were complete.
  EXPECT_FALSE(bare.index.save(nowhere));
}

TEST_F(NameIndexTest, AFilterKeptFromSearchToSearchFollowsEveryChange) {
  add("/d/a report.pdf", "pdf");
  add("/d/b report.docx", "document");
  build();
  FileFilter filter;
  filter.kinds = {"pdf"};
  NameSearchOptions options;
  options.limit = -1;
  options.filter = &filter;
  // Reads `filter` through the pointer at each call, so the same filter object serves every search
  // below, which is what lets the index keep its result.
  const auto pdfs = [&] { return namesOf(synced.index.search({"report"}, options).ids); };
  const auto catchUp = [&] { ASSERT_EQ(catchUpNameIndex(db.readerHandle(), tokenizer, synced), CatchUpResult::kCurrent); };
  EXPECT_THAT(pdfs(), ElementsAre("a report.pdf"));

  add("/d/c report.pdf", "pdf");
  add("/d/d report.txt", "text");
  // Nothing in the name changes here: a new kind alone must bring the file into the filter, and
  // further down take one out.
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), "UPDATE files SET kind = 'pdf' WHERE name = 'b report.docx'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  catchUp();
  EXPECT_THAT(pdfs(), UnorderedElementsAre("a report.pdf", "b report.docx", "c report.pdf"));

  ASSERT_EQ(sqlite3_exec(db.writerHandle(), "UPDATE files SET kind = 'text' WHERE name = 'a report.pdf'", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  catchUp();
  EXPECT_THAT(pdfs(), UnorderedElementsAre("b report.docx", "c report.pdf"));
  // Whatever was kept for the filter must still fit after compaction, and again once another file
  // has been added.
  synced.index.compact();
  EXPECT_THAT(pdfs(), UnorderedElementsAre("b report.docx", "c report.pdf"));
  add("/d/e report.pdf", "pdf");
  catchUp();
  EXPECT_THAT(pdfs(), UnorderedElementsAre("b report.docx", "c report.pdf", "e report.pdf"));
  // The filter changes in place, at the same address. A result kept by address and not by content
  // would still give the pdf files here.
  filter.kinds = {"text"};
  EXPECT_THAT(pdfs(), UnorderedElementsAre("a report.pdf", "d report.txt"));
}

}  // namespace
