/*
 * Puts an index, other content or another database at the path plain and compares the verdicts of
 * two checks on it. inspectIndexFile() is the lighter look; prepareIndexForLocking() is the full
 * check, which also folds the write-ahead log into the file. both() returns the first verdict and
 * hands the second back through its argument.
 */
#include "vault/index_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "index_check_fixture.h"
#include "support/test_files.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

TEST_F(IndexCheckTest, ARealIndexPassesBothChecks) {
  makeIndex(50);
  EXPECT_EQ(inspectIndexFile(native(plain)), IndexCheck::kIndex);
  EXPECT_EQ(prepareIndexForLocking(native(plain)), IndexCheck::kIndex);
  // An empty index made by the index store is an index too.
  std::filesystem::remove(plain);
  { IndexConnection empty(plain); }
  EXPECT_EQ(prepareIndexForLocking(native(plain)), IndexCheck::kIndex);
}

TEST_F(IndexCheckTest, WhatIsNoIndexIsTold) {
  const std::string index = makeIndex(400);
  ASSERT_GT(index.size(), 100000u);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"zeros", std::string(1 << 20, '\0')},
      {"text", "just some text, not a database at all"},
      {"the first half of an index", index.substr(0, index.size() / 2)},
      {"an index cut one page short", index.substr(0, index.size() - 4096)},
      {"a header only", index.substr(0, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(plain, c.content);
    // Starts at the verdict that is not expected, so a result left unset would fail.
    IndexCheck prepared = IndexCheck::kIndex;
    EXPECT_EQ(both(prepared), IndexCheck::kNotIndex);
    EXPECT_EQ(prepared, IndexCheck::kNotIndex);
  }
  // A page in the middle overwritten: only the full check reads it.
  std::string damaged = index;
  // The file keeps its length and its header, so neither gives the damage away as in the shortened
  // cases above.
  for (size_t i = index.size() / 2; i < index.size() / 2 + 4096; ++i) damaged[i] = static_cast<char>(0xA5);
  writeFile(plain, damaged);
  EXPECT_EQ(prepareIndexForLocking(native(plain)), IndexCheck::kNotIndex);
}

// These are sound SQLite files, so the verdict rests on the schema: a files table with its columns
// and an fts table that is really FTS5. Each case lacks some part of that.
TEST_F(IndexCheckTest, ADatabaseWithOtherTablesIsNoIndex) {
  struct Case {
    const char* name;
    const char* sql;
  };
  const Case cases[] = {
      {"no tables", "PRAGMA user_version=1;"},
      {"other tables", "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"},
      {"files without fts",
       "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT, name TEXT, parent TEXT, ext TEXT, kind TEXT, "
       "size INTEGER, modified INTEGER, created INTEGER);"},
      {"fts not full-text",
       "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT, name TEXT, parent TEXT, ext TEXT, kind TEXT, "
       "size INTEGER, modified INTEGER, created INTEGER); CREATE TABLE fts(name, path, content);"},
      {"files missing a column",
       "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT, name TEXT); "
       "CREATE VIRTUAL TABLE fts USING fts5(name, path, content);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    createDirectories(native(folder));
    // Without this, sqlite3_open() would reopen the previous case's database and a second CREATE
    // TABLE files would clash.
    std::filesystem::remove(plain);
    sqlite3* db = nullptr;
    const int opened = sqlite3_open(plain.c_str(), &db);
    const int made = sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr);
    // Closed before the assertions, since a failed one leaves the test at once and would leak the
    // connection.
    sqlite3_close(db);
    ASSERT_EQ(opened, SQLITE_OK);
    ASSERT_EQ(made, SQLITE_OK);
    IndexCheck prepared = IndexCheck::kIndex;
    EXPECT_EQ(both(prepared), IndexCheck::kNotIndex);
    EXPECT_EQ(prepared, IndexCheck::kNotIndex);
  }
}

// Commits still in the log belong to the file once it is prepared; a reader
// in a transaction on the log keeps that from happening.
TEST_F(IndexCheckTest, PreparingFoldsTheLogInOrSaysItIsBusy) {
  makeIndex(10);
  IndexConnection writer(plain);
  // Adds 20 files from number 11, hence the 30 counted below. The writer stays open because
  // closing the last connection would fold the log in and delete it.
  writer.addFiles(11, 20);
  ASSERT_GT(std::filesystem::file_size(plain + "-wal"), 0u);
  EXPECT_EQ(inspectIndexFile(native(plain)), IndexCheck::kIndex);  // newer pages in the log are no damage
  IndexConnection reader(plain);
  ASSERT_TRUE(reader.exec("BEGIN"));
  // BEGIN alone takes no snapshot in SQLite; this first read does, and that is what makes the
  // preparation report kBusy.
  ASSERT_EQ(reader.number("SELECT count(*) FROM files"), 30);
  EXPECT_EQ(prepareIndexForLocking(native(plain)), IndexCheck::kBusy);
  ASSERT_TRUE(reader.exec("COMMIT"));
  EXPECT_EQ(prepareIndexForLocking(native(plain)), IndexCheck::kIndex);
  EXPECT_EQ(std::filesystem::file_size(plain + "-wal"), 0u);
}

}  // namespace
