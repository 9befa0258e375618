/*
 * Checks that rows indexed apart by FtsSideIndex and then moved into an FTS5 table answer as rows
 * FTS5 inserted itself. The fixture fills two database files with the same three rows;
 * writeDirectly adds more by plain INSERTs, moveIn by building apart and moving, and hits turns a
 * MATCH into text that can be compared, rank included. The integrity-check command then shows
 * whether the table's inner structure still agrees with its stored text. The last test asks which
 * table definitions readFtsTableSpec accepts before anything is built.
 */
#include "index/fts_side_index.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/database.h"
#include "support/test_files.h"

namespace {

bool exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

FtsRow row(int64_t id, const std::string& name, const std::string& content) {
  return {id, name, "/docs/" + name, content};
}

// Writes `rows` through FTS5 itself, as the writer does.
bool writeDirectly(sqlite3* db, const std::vector<FtsRow>& rows) {
  SqliteStatement insert(db, "INSERT INTO fts(rowid, name, path, content) VALUES(?, ?, ?, ?)");
  // Opens its own transaction, so it must be called outside one: SQLite refuses a BEGIN within a
  // BEGIN, and the function would return false.
  if (!insert.ok() || !exec(db, "BEGIN")) return false;
  for (const FtsRow& r : rows) {
    // A statement that has been stepped takes no new bindings until it is reset, so the reset
    // comes before the binds. On the first row it does nothing.
    sqlite3_reset(insert.get());
    sqlite3_bind_int64(insert.get(), 1, r.id);
    // SQLITE_STATIC makes no copy, so the strings must outlive the step. They do: `r` refers into
    // the caller's vector.
    sqlite3_bind_text(insert.get(), 2, r.name.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, r.path.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 4, r.content.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
  }
  return exec(db, "COMMIT");
}

// Builds `rows` apart and moves them in through a connection of their own,
// as a scan's writer does. False when anything refused.
bool moveIn(Database& db, const std::vector<FtsRow>& rows) {
  SqliteConnection connection = db.openWriteConnection();
  const std::optional<FtsTableSpec> spec = readFtsTableSpec(connection.get());
  FtsSideIndex side;
  // The order of the conditions matters. The spec is tested before it is dereferenced, and the
  // build runs before BEGIN IMMEDIATE, so the write lock is held just for the move and a failed
  // build leaves no transaction to undo.
  if (!spec || !side.build(*spec, rows) || !exec(connection.get(), "BEGIN IMMEDIATE")) return false;
  if (!side.moveInto(connection.get(), rows)) {
    // Drops whatever the move wrote before it refused and ends the transaction.
    exec(connection.get(), "ROLLBACK");
    return false;
  }
  return exec(connection.get(), "COMMIT");
}

// Each hit as "rowid rank", best first; ties in rowid order.
std::vector<std::string> hits(sqlite3* db, const std::string& query) {
  std::vector<std::string> out;
  SqliteStatement search(db, "SELECT rowid, rank FROM fts WHERE fts MATCH ? ORDER BY rank, rowid");
  // The marker keeps a broken statement from looking like a search without hits, which a test
  // expecting an empty list would accept.
  if (!search.ok()) return {"(no statement)"};
  sqlite3_bind_text(search.get(), 1, query.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(search.get()) == SQLITE_ROW) {
    // to_string gives six decimals, so two ranks count as equal when they agree that far:
    // -1.23456781 and -1.23456784 both become "-1.234568".
    out.push_back(std::to_string(sqlite3_column_int64(search.get(), 0)) + " " +
                  std::to_string(sqlite3_column_double(search.get(), 1)));
  }
  return out;
}

std::string text(sqlite3* db, const std::string& sql) {
  SqliteStatement read(db, sql);
  // "(none)" stands for no row or no statement; a row whose value is NULL gives an empty string
  // instead.
  if (!read.ok() || sqlite3_step(read.get()) != SQLITE_ROW) return "(none)";
  const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0));
  return value ? value : "";
}

// FTS5 takes commands as inserts into the column named after the table. The integrity-check fails
// with an error when index and stored text disagree, so the result of exec is the answer.
bool intact(sqlite3* db) { return exec(db, "INSERT INTO fts(fts) VALUES('integrity-check')"); }

const std::vector<FtsRow> kEarlier = {
    row(1, "report.txt", "quarterly numbers for the café"),
    row(2, "zebra.md", "zebras graze near the river"),
    row(3, "notes-2024.txt", "Ünïcode words and digits 12345"),
};
// More than one segment's worth would need megabytes; many rows sharing
// words make long doclists, pages and a prefix index all the same.
std::vector<FtsRow> laterRows() {
  // Ids 10 to 409 and 500, clear of the earlier rows 1 to 3. i % 17 spreads the rows over zebra0
  // to zebra16, and i * 31 gives each a number of its own: the query "310" is for i = 10, rowid
  // 20.
  std::vector<FtsRow> rows;
  for (int i = 0; i < 400; ++i) {
    rows.push_back(row(10 + i, "file" + std::to_string(i) + ".txt",
                       "common words zebra" + std::to_string(i % 17) + " cafe Ærø ño " + std::to_string(i * 31)));
  }
  rows.push_back(row(500, "résumé.txt", "exact phrase here, near the river"));
  return rows;
}

// Both databases start with the same rows written by FTS5, so a move lands beside existing data
// rather than in an empty table. The directory is declared first and so outlives the databases
// whose files lie in it.
class FtsSideIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(direct.open(native(dir / "direct.sqlite")));
    ASSERT_TRUE(moved.open(native(dir / "moved.sqlite")));
    ASSERT_TRUE(writeDirectly(direct.writerHandle(), kEarlier));
    ASSERT_TRUE(writeDirectly(moved.writerHandle(), kEarlier));
  }

  TempDir dir;
  Database direct;
  Database moved;
};

TEST_F(FtsSideIndexTest, MovedRowsAnswerAsRowsFts5WroteItself) {
  ASSERT_TRUE(writeDirectly(direct.writerHandle(), laterRows()));
  ASSERT_TRUE(moveIn(moved, laterRows()));
  ASSERT_TRUE(intact(moved.writerHandle()));

  const char* queries[] = {"common",       "zebra*",      "ze*",          "c*",           "cafe",
                           "café",         "aero",        "ærø",          "no",           "310",
                           "\"exact phrase\"", "NEAR(near river)", "name:report", "path:docs file1*",
                           "resume",       "river AND zebras", "zebra3 OR zebra4", "nothing*", "12345"};
  for (const char* query : queries) {
    // Ranks depend on the number of rows and their lengths, so equal ranks also show that the move
    // brought the table's totals up to date.
    const std::vector<std::string> expected = hits(direct.writerHandle(), query);
    EXPECT_EQ(hits(moved.writerHandle(), query), expected) << query;
  }
  // Two empty lists would pass the loop above, so one query is required to find something.
  EXPECT_FALSE(hits(moved.writerHandle(), "cafe").empty());
  const char* content = "SELECT content FROM fts WHERE rowid = 500";
  EXPECT_EQ(text(moved.writerHandle(), content), text(direct.writerHandle(), content));
  const char* marked = "SELECT highlight(fts, 2, '[', ']') FROM fts WHERE fts MATCH 'phrase'";
  EXPECT_EQ(text(moved.writerHandle(), marked), "exact [phrase] here, near the river");
}

TEST_F(FtsSideIndexTest, ARowidDeletedBeforeIsFoundWithItsNewText) {
  // The deletion leaves markers in a segment of its own; the moved rows
  // must be read over them, as rows written after it are.
  sqlite3* db = moved.writerHandle();
  ASSERT_TRUE(writeDirectly(db, {row(7, "old.txt", "obsolete wording")}));
  ASSERT_TRUE(exec(db, "DELETE FROM fts WHERE rowid = 7"));
  ASSERT_TRUE(moveIn(moved, {row(7, "new.txt", "fresh wording")}));
  EXPECT_EQ(hits(db, "fresh").size(), 1u);
  EXPECT_TRUE(hits(db, "obsolete").empty());
  // "wording" is in the old and the new text; one hit means the deleted row is gone and the new
  // one is read.
  EXPECT_EQ(hits(db, "wording").size(), 1u);
  EXPECT_TRUE(intact(db));
}

TEST_F(FtsSideIndexTest, FtsGoesOnWritingDeletingAndMergingAfterAMove) {
  ASSERT_TRUE(moveIn(moved, laterRows()));
  sqlite3* db = moved.writerHandle();
  ASSERT_TRUE(exec(db, "DELETE FROM fts WHERE rowid = 500"));
  ASSERT_TRUE(writeDirectly(db, {row(600, "after.txt", "written after the move")}));
  ASSERT_TRUE(moveIn(moved, {row(601, "again.txt", "moved twice")}));
  // Optimize merges the table's segments into one, so FTS5 has to read the moved ones together
  // with its own.
  ASSERT_TRUE(exec(db, "INSERT INTO fts(fts) VALUES('optimize')"));
  EXPECT_TRUE(intact(db));
  EXPECT_TRUE(hits(db, "exact").empty());
  EXPECT_EQ(hits(db, "after").size(), 1u);
  EXPECT_EQ(hits(db, "twice").size(), 1u);
  EXPECT_EQ(hits(db, "common").size(), 400u);
  EXPECT_EQ(text(db, "SELECT count(*) FROM fts"), "405");  // 3 + 401 - 1 + 2
}

TEST_F(FtsSideIndexTest, AConnectionThatReadTheTableBeforeSeesTheMovedRows) {
  SqliteConnection reader = moved.openSearchConnection();
  ASSERT_EQ(hits(reader.get(), "zebra*").size(), 1u);  // the structure is read and kept
  ASSERT_TRUE(moveIn(moved, laterRows()));
  // Row 2 and the 400 zebra rows; row 500 has no word beginning with zebra.
  EXPECT_EQ(hits(reader.get(), "zebra*").size(), 401u);
  EXPECT_EQ(hits(moved.writerHandle(), "zebra*").size(), 401u);
}

TEST_F(FtsSideIndexTest, RefusesRowsAlreadyThereAndLeavesTheTableAsItWas) {
  // The new row stands before the duplicate, so a move that kept part of its work would leave
  // "brand" to be found.
  EXPECT_FALSE(moveIn(moved, {row(900, "new.txt", "brand new"), row(2, "zebra.md", "again")}));
  EXPECT_TRUE(hits(moved.writerHandle(), "brand").empty());
  EXPECT_EQ(hits(moved.writerHandle(), "zebras").size(), 1u);
  EXPECT_TRUE(intact(moved.writerHandle()));
}

TEST(FtsTableSpecTest, OnlyATableWithItsTextStoredCanTakeRowsBuiltApart) {
  struct Case {
    const char* definition;
    bool takes;
  };
  // Each refused definition lacks one thing: the stored text, the column sizes, the content
  // column, or a table called fts at all. A prefix index is no obstacle.
  const Case cases[] = {
      {"CREATE VIRTUAL TABLE fts USING fts5(name, path, content, prefix='2 3')", true},
      {"CREATE VIRTUAL TABLE fts USING fts5(name, path, content, content='')", false},
      {"CREATE VIRTUAL TABLE fts USING fts5(name, path, content, columnsize=0)", false},
      {"CREATE VIRTUAL TABLE fts USING fts5(name, path)", false},
      {"CREATE TABLE other(x)", false},
  };
  for (const Case& c : cases) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    SqliteConnection db(raw);
    ASSERT_TRUE(exec(db.get(), c.definition)) << c.definition;
    const std::optional<FtsTableSpec> spec = readFtsTableSpec(db.get());
    EXPECT_EQ(spec.has_value(), c.takes) << c.definition;
    if (spec) {
      EXPECT_EQ(spec->definition, c.definition);
    }
  }
}

}  // namespace
