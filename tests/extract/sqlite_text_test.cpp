/*
 * Builds small files in temporary folders and pins down which files isSqliteFile accepts and what
 * text sqliteText makes of a database. The expected text lists the tables with their CREATE
 * statements first and then samples their rows; a file that can't be read as a database gives an
 * empty string. Later tests keep a second connection open, so that committed rows sit in the
 * write-ahead log during the read. Their order matters: build the database, start the writer,
 * record the folder's state, call sqliteText, then compare both the text and the folder.
 */
#include "extract/sqlite_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// 256 KiB, far above what these small databases produce, so the other bounds (rows, tables, bytes
// per value) show up on their own. Only the bounds test passes smaller limits.
constexpr uint64_t kSqliteTextLimit = 262144;

TEST(IsSqliteFile, TestsTheSixteenByteHeader) {
  // The length is given because the sixteenth byte is a zero: built from the bare literal, the
  // string would stop after 15 characters and the first case would fail.
  const std::string header("SQLite format 3\0", 16);
  struct Case {
    const char* name;
    std::string bytes;
    bool expected;
  };
  const Case cases[] = {
      {"exactly the header", header, true},
      {"header and more", header + "page data", true},
      {"one byte short", header.substr(0, 15), false},
      {"no zero byte", "SQLite format 3x", false},
      {"other text", "SQLite format 4" + "\0"s, false},
      {"empty", "", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / "f", c.bytes);
    EXPECT_EQ(isSqliteFile(native(dir / "f")), c.expected) << c.name;
  }
  EXPECT_FALSE(isSqliteFile(native(dir / "missing")));
  EXPECT_FALSE(isSqliteFile(native(dir.path())));
  // Checks the hand-written header against a file that SQLite itself wrote.
  ASSERT_TRUE(makeSqlite(dir / "real.db", "CREATE TABLE t(x);"));
  EXPECT_TRUE(isSqliteFile(native(dir / "real.db")));
}

TEST(SqliteText, ListsTablesThenSamplesRows) {
  TempDir dir;
  // Table b is created first but listed second, so the order is by name and not by creation. NULL
  // and BLOB values drop out together with their labels, which leaves row 2 with its id alone. The
  // -1 reads back as -1.0 because the column has REAL affinity, and the line break inside a text
  // value is kept.
  ASSERT_TRUE(makeSqlite(dir / "a.db",
                         "CREATE TABLE b(k INTEGER, note TEXT);"
                         "CREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT, score REAL, pic BLOB);"
                         "INSERT INTO a VALUES(1, 'Ada', 2.5, x'00ff');"
                         "INSERT INTO a VALUES(2, NULL, NULL, NULL);"
                         "INSERT INTO a VALUES(3, 'two\nlines', -1, NULL);"));
  EXPECT_EQ(sqliteText(native(dir / "a.db"), kSqliteTextLimit),
            "\n-- a\nCREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT, score REAL, pic BLOB)\n"
            "\n-- b\nCREATE TABLE b(k INTEGER, note TEXT)\n"
            "\n[a]\n"
            "id: 1  name: Ada  score: 2.5  \n"
            "id: 2  \n"
            "id: 3  name: two\nlines  score: -1.0  \n"
            "\n[b]\n");
}

TEST(SqliteText, EdgeCasesOfTablesAndValues) {
  struct Case {
    const char* name;
    std::string sql;
    std::string expected;
  };
  // Longer than the 2000 bytes kept of one value. In the three-column case each cut value takes
  // 2005 bytes with its label and two spaces, so a and b make 4010, the line is past 4000, and c
  // is left out.
  const std::string big(3000, 'v');
  // The expected strings are compared whole, so an extra heading or space fails the case.
  // AUTOINCREMENT makes SQLite add its own sqlite_sequence table, and fts5 adds tables such as
  // docs_data; neither may appear. Skipping goes by name alone, without regard to letter case for
  // the sqlite prefix, so the ordinary tables SQLiteX, user_data and t_stat disappear as well,
  // while sqlit stays.
  const Case cases[] = {
      {"no user tables", "CREATE TABLE gone(x); DROP TABLE gone;", ""},
      {"empty schema", "PRAGMA user_version=1;", ""},
      {"value cut to 2000 bytes", "CREATE TABLE t(v); INSERT INTO t VALUES('" + big + "');",
       "\n-- t\nCREATE TABLE t(v)\n\n[t]\nv: " + std::string(2000, 'v') + "  \n"},
      {"row of NULL and BLOB only adds no line", "CREATE TABLE t(a, b); INSERT INTO t VALUES(NULL, x'01');",
       "\n-- t\nCREATE TABLE t(a, b)\n\n[t]\n"},
      {"line closed past 4000 bytes",
       "CREATE TABLE t(a, b, c); INSERT INTO t VALUES('" + big + "', '" + big + "', 'c');",
       "\n-- t\nCREATE TABLE t(a, b, c)\n\n[t]\na: " + std::string(2000, 'v') + "  b: " + std::string(2000, 'v') +
           "  \n"},
      {"quoted identifier", "CREATE TABLE \"my\"\"table\"(x); INSERT INTO \"my\"\"table\" VALUES('q');",
       "\n-- my\"table\nCREATE TABLE \"my\"\"table\"(x)\n\n[my\"table]\nx: q  \n"},
      {"sqlite-like names excluded",
       "CREATE TABLE s(id INTEGER PRIMARY KEY AUTOINCREMENT); CREATE TABLE SQLiteX(x); CREATE TABLE sqlit(y);",
       "\n-- s\nCREATE TABLE s(id INTEGER PRIMARY KEY AUTOINCREMENT)\n"
       "\n-- sqlit\nCREATE TABLE sqlit(y)\n\n[s]\n\n[sqlit]\n"},
      {"shadow suffixes skipped, also on ordinary tables",
       "CREATE VIRTUAL TABLE docs USING fts5(body); INSERT INTO docs VALUES('full text');"
       "CREATE TABLE user_data(x); CREATE TABLE t_stat(x);",
       "\n-- docs\nCREATE VIRTUAL TABLE docs USING fts5(body)\n\n[docs]\nbody: full text  \n"},
      {"WITHOUT ROWID and views", "CREATE TABLE w(k PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO w VALUES(1,'x');"
       "CREATE VIEW vw AS SELECT 1 AS one;",
       "\n-- w\nCREATE TABLE w(k PRIMARY KEY, v) WITHOUT ROWID\n\n[w]\nk: 1  v: x  \n"},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    // The cases share one folder and several create a table t, so each needs a database file of
    // its own.
    const std::string path = dir / ("db" + std::to_string(n++) + ".sqlite");
    ASSERT_TRUE(makeSqlite(path, c.sql)) << c.name;
    EXPECT_EQ(sqliteText(native(path), kSqliteTextLimit), c.expected) << c.name;
  }
}

TEST(SqliteText, BoundsOfTablesRowsAndLimit) {
  TempDir dir;
  // 150 rows, to go past the 100 that are sampled. A single transaction covers the whole script,
  // so the 46 tables are not committed one by one.
  std::string sql = "BEGIN; CREATE TABLE big(n); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<150)"
                    " INSERT INTO big SELECT i FROM c;";
  // The leading zero makes name order match number order; without it t10 would sort before t2 and
  // the cut after 40 tables would fall elsewhere.
  for (int i = 0; i < 45; ++i) sql += "CREATE TABLE t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "(x);";
  sql += "COMMIT;";
  ASSERT_TRUE(makeSqlite(dir / "many.db", sql));
  const std::string text = sqliteText(native(dir / "many.db"), kSqliteTextLimit);
  EXPECT_NE(text.find("\n-- big\n"), std::string::npos);
  EXPECT_NE(text.find("\n-- t38\n"), std::string::npos);  // big and t00..t38: 40 tables
  EXPECT_EQ(text.find("\n-- t39\n"), std::string::npos);
  // The line breaks and trailing spaces are part of the search, so a longer number or another
  // column can't match by accident.
  EXPECT_NE(text.find("\nn: 100  \n"), std::string::npos);
  EXPECT_EQ(text.find("\nn: 101  \n"), std::string::npos);

  // A small limit: the listing fills the output and no rows are sampled.
  const std::string small = sqliteText(native(dir / "many.db"), 30);
  // The limit cuts by bytes, not by entries: the entry for big takes 28 bytes, and the remaining
  // two are the line break and first dash of the next heading.
  EXPECT_EQ(small, text.substr(0, 30));
  EXPECT_EQ(small.find('['), std::string::npos);
  EXPECT_EQ(sqliteText(native(dir / "many.db"), 0), "");
}

TEST(SqliteText, FilesThatAreNotDatabases) {
  TempDir dir;
  writeFile(dir / "text.db", "just some text, long enough to be more than a header of a database");
  // Has the right first 16 bytes, so the header check alone would accept it; the failure has to be
  // noticed when SQLite reads the rest.
  writeFile(dir / "header.db", std::string("SQLite format 3\0", 16) + std::string(100, '\xFF'));
  writeFile(dir / "empty.db", "");
  for (const char* name : {"text.db", "header.db", "empty.db", "missing.db"}) {
    EXPECT_EQ(sqliteText(native(dir / name), kSqliteTextLimit), "") << name;
  }
  EXPECT_EQ(sqliteText(native(dir.path()), kSqliteTextLimit), "");
}

TEST(SqliteText, PathsWithUriCharacters) {
  TempDir dir;
  // In an SQLite URI filename, # starts the fragment and %XX is decoded, so an unescaped 50%25.db
  // would name 50%.db and %3F.db would name ?.db. Finding the row proves that the exact file was
  // opened.
  for (const char* name : {"c#d.db", "50%25.db", "sp ace.db", "%3F.db", "mode=rw&x.db"}) {
    ASSERT_TRUE(makeSqlite(dir / name, "CREATE TABLE t(x); INSERT INTO t VALUES('found');")) << name;
    EXPECT_NE(sqliteText(native(dir / name), kSqliteTextLimit).find("x: found"), std::string::npos) << name;
  }
}

// Everything in a folder: names with sizes and modification times.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> folderState(const std::string& path) {
  // Sorted by name, so two states compare equal whatever order the directory iterator happens to
  // return.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> state;
  for (const auto& entry : fs::directory_iterator(path)) {
    // Asks for a file size, so the folder should hold regular files only. A file that was added,
    // removed, resized or rewritten changes the map.
    state[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return state;
}

// Closes its handle at the end of the scope, also when an ASSERT returns early. Closing a null
// handle does nothing, so a Connection that was never opened is fine.
struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
};

TEST(SqliteText, NeverChangesTheUsersFolder) {
  struct Case {
    const char* name;
    const char* journal;
    bool liveWriter;  // another program keeps the database open, its -wal and -shm present
    bool readOnly;    // folder and file without write permission
  };
  const Case cases[] = {
      {"rollback journal", "DELETE", false, false},
      {"write-ahead log, closed", "WAL", false, false},
      {"write-ahead log, in use", "WAL", true, false},
      {"read-only rollback journal", "DELETE", false, true},
      {"read-only write-ahead log", "WAL", false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A folder below the temporary one, so that its permissions can be taken away without touching
    // the parent.
    const std::string folder = dir / "data";
    fs::create_directory(folder);
    const std::string path = folder + "/mail.db";
    ASSERT_TRUE(makeSqlite(path, std::string("PRAGMA journal_mode=") + c.journal +
                                     "; CREATE TABLE m(subject); INSERT INTO m VALUES('checkpointed');"));
    // Declared after dir and therefore destroyed first: the database is closed before the
    // temporary folder goes.
    Connection writer;
    if (c.liveWriter) {
      ASSERT_EQ(sqlite3_open(path.c_str(), &writer.db), SQLITE_OK);
      // With automatic checkpoints off, the new row stays in the -wal file and isn't moved into
      // the database.
      ASSERT_EQ(sqlite3_exec(writer.db, "PRAGMA wal_autocheckpoint=0; INSERT INTO m VALUES('only in the log');",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      ASSERT_TRUE(fs::exists(path + "-wal"));
    }
    if (c.readOnly) {
      // The file comes first, while the folder is still untouched. The folder keeps its execute
      // bit because the file can't be reached without it; losing the write bit means that no
      // journal, -wal or -shm can be created there.
      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Taken after all the setup, so a difference can only come from the read. The bytes are kept
    // too, since size and time alone could miss a change of content.
    const auto before = folderState(folder);
    const std::string bytes = readFile(path);
    const std::string text = sqliteText(native(path), kSqliteTextLimit);
    EXPECT_NE(text.find("subject: checkpointed"), std::string::npos) << c.name;
    EXPECT_EQ(folderState(folder), before) << c.name;
    EXPECT_EQ(readFile(path), bytes) << c.name;
    // Gives back write permission so the folder's contents can be deleted. Only EXPECT checks
    // stand between the permission change and this line; an ASSERT there could return and skip it.
    fs::permissions(folder, fs::perms::owner_all);
  }
}

// A function that records every call, offered to every new connection.
int g_probeCalls = 0;
// Makes a call visible through the counter. SQLITE_STATIC tells SQLite not to copy the text, which
// is right for a literal that lives as long as the program.
void probe(sqlite3_context* context, int, sqlite3_value**) {
  ++g_probeCalls;
  sqlite3_result_text(context, "probed", -1, SQLITE_STATIC);
}
// Has the shape of an extension entry point, so SQLite can run it for each connection it opens.
// SQLITE_DETERMINISTIC is required, because a generated column may not use any other kind of
// function.
int registerProbe(sqlite3* db, char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "probe", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, probe, nullptr,
                                 nullptr);
}
using AutoExtension = void (*)();

TEST(SqliteText, RunsNoCodeFromTheSchema) {
  const auto entry = reinterpret_cast<AutoExtension>(registerProbe);
  // From here on sqliteText's own connection knows probe as well. Without this an empty result
  // could simply mean that the function doesn't exist.
  ASSERT_EQ(sqlite3_auto_extension(entry), SQLITE_OK);
  TempDir dir;
  // The result is stored and asserted only after the extension is cancelled, since an early return
  // would leave it registered.
  const bool made = makeSqlite(dir / "hostile.db",
                               "CREATE TABLE g(a, b AS (probe())); INSERT INTO g(a) VALUES('plain');");
  // Building the database may already have called probe; only calls made during the read count.
  g_probeCalls = 0;
  const std::string text = sqliteText(native(dir / "hostile.db"), kSqliteTextLimit);
  // The registration holds for the whole process and would otherwise reach the connections of
  // later tests.
  sqlite3_cancel_auto_extension(entry);
  ASSERT_TRUE(made);
  // The generated column's function is not trusted: SQLite refuses the
  // schema rather than call it, and the file reads as nothing.
  EXPECT_EQ(g_probeCalls, 0);
  EXPECT_EQ(text, "");
}

TEST(SqliteText, HugeValuesEndTheirTableWithinBoundedMemory) {
  TempDir dir;
  // Both huge values are 20,000,000 bytes, one a BLOB and one text made by repeating x. The BLOB
  // comes first, so even a type that is never printed ends its table. Table b shows that the
  // reading then goes on with the next one.
  ASSERT_TRUE(makeSqlite(dir / "huge.db",
                         "CREATE TABLE a(v); INSERT INTO a VALUES('small'); INSERT INTO a VALUES(zeroblob(20000000));"
                         "INSERT INTO a VALUES(printf('%.*c', 20000000, 'x')); INSERT INTO a VALUES('after');"
                         "CREATE TABLE b(v); INSERT INTO b VALUES('next table');"));
  const std::string text = sqliteText(native(dir / "huge.db"), kSqliteTextLimit);
  EXPECT_NE(text.find("v: small"), std::string::npos);
  EXPECT_EQ(text.find("v: after"), std::string::npos);  // the table ends at the first huge value
  EXPECT_NE(text.find("v: next table"), std::string::npos);
  EXPECT_LT(text.size(), 10000u);
}

// A writer that keeps the database open in WAL mode with automatic
// checkpoints off: what it commits stays in the -wal file, and an open
// transaction whose pages spill out of its one-page cache leaves
// uncommitted frames there too.
struct LiveLogWriter {
  Connection connection;
  // Call this before exec, which uses the handle opened here. The journal mode is stored in the
  // database file, while the other two settings last only as long as this connection.
  bool start(const std::string& path) {
    return sqlite3_open(path.c_str(), &connection.db) == SQLITE_OK &&
           exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; PRAGMA cache_size=1;");
  }
  // Runs several statements in turn and stops at the first that fails; the ones before it keep
  // their effect.
  bool exec(const std::string& sql) {
    return sqlite3_exec(connection.db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  }
};

// Names in a folder.
std::vector<std::string> entriesOf(const std::string& folder) {
  // The order is whatever the iterator gives, so callers look only at the number of names.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(SqliteText, ReadsCommittedRowsOfALiveLogFromAPrivateCopy) {
  TempDir dir;
  // TMPDIR points here during the test, so a private copy that was left behind would be found as
  // an entry in this folder.
  TempDir scratchParent;
  const ScopedEnv tmp("TMPDIR", scratchParent.path().c_str());
  const std::string path = dir / "history.db";
  ASSERT_TRUE(makeSqlite(path, "PRAGMA journal_mode=WAL; CREATE TABLE visits(title);"
                               "INSERT INTO visits VALUES('checkpointed visit');"));
  LiveLogWriter writer;
  ASSERT_TRUE(writer.start(path));
  ASSERT_TRUE(writer.exec("INSERT INTO visits VALUES('committed in the log');"
                          "CREATE TABLE later(note); INSERT INTO later VALUES('a table only the log knows');"));
  // Uncommitted rows, enough of them to spill into the log as frames.
  ASSERT_TRUE(writer.exec("BEGIN; INSERT INTO visits VALUES('uncommitted visit');"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                          " INSERT INTO visits SELECT printf('uncommitted filler %d %.*c', i, 500, 'x') FROM n;"));
  // A -wal file begins with a 32-byte header, so a longer one holds frame data as well.
  ASSERT_GT(fs::file_size(path + "-wal"), 32u);

  const auto before = folderState(dir.path());
  const std::string bytes = readFile(path);
  const std::string logBytes = readFile(path + "-wal");
  const std::string text = sqliteText(native(path), kSqliteTextLimit);
  EXPECT_NE(text.find("title: checkpointed visit"), std::string::npos);
  EXPECT_NE(text.find("title: committed in the log"), std::string::npos);
  EXPECT_NE(text.find("note: a table only the log knows"), std::string::npos);
  // Both the single row and the 200 filler rows start with this word, so one search covers them
  // all.
  EXPECT_EQ(text.find("uncommitted"), std::string::npos);
  // Nothing beside the user's file changed, and the copy is gone.
  EXPECT_EQ(folderState(dir.path()), before);
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_EQ(readFile(path + "-wal"), logBytes);
  EXPECT_TRUE(entriesOf(scratchParent.path()).empty());
  // The writer's transaction was open during the whole read and must still be able to commit.
  ASSERT_TRUE(writer.exec("COMMIT;"));
}

// The bound is 67,108,864 bytes and the blob alone has 70,000,000. Leaving out the log costs the
// newest rows but still gives those in the file. Table blob sorts before t, so its huge value must
// end only that table for the row in t to be found.
TEST(SqliteText, ALogBeyondTheCopyBoundIsLeftOutAndTheFileReadAlone) {
  TempDir dir;
  TempDir scratchParent;
  const ScopedEnv tmp("TMPDIR", scratchParent.path().c_str());
  const std::string path = dir / "big.db";
  // 70 MB in the database itself: with its log above the 64 MiB bound.
  ASSERT_TRUE(makeSqlite(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('in the file');"
                               "CREATE TABLE blob(b); INSERT INTO blob VALUES(zeroblob(70000000));"));
  LiveLogWriter writer;
  ASSERT_TRUE(writer.start(path));
  ASSERT_TRUE(writer.exec("INSERT INTO t VALUES('only in the log');"));
  const auto before = folderState(dir.path());
  const std::string text = sqliteText(native(path), kSqliteTextLimit);
  EXPECT_NE(text.find("v: in the file"), std::string::npos);
  EXPECT_EQ(text.find("only in the log"), std::string::npos);
  EXPECT_EQ(folderState(dir.path()), before);
  EXPECT_TRUE(entriesOf(scratchParent.path()).empty());
}

TEST(SqliteText, DamagedFilesWithALogLeaveNoCopyBehind) {
  struct Case {
    const char* name;
    std::string file;
    std::string log;
  };
  const std::string header("SQLite format 3\0", 16);
  // Each pair fails in its own way: no database header at all, a good header before unusable
  // pages, and a log with no database content beside it.
  const Case cases[] = {
      {"text and a text log", std::string(5000, 't'), std::string(5000, 'l')},
      {"header and a log of zeros", header + std::string(4096, '\xFF'), std::string(4096, '\0')},
      {"empty file, long log", "", std::string(100000, 'w')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TempDir scratchParent;
    const ScopedEnv tmp("TMPDIR", scratchParent.path().c_str());
    writeFile(dir / "x.db", c.file);
    writeFile(dir / "x.db-wal", c.log);
    EXPECT_EQ(sqliteText(native(dir / "x.db"), kSqliteTextLimit), "") << c.name;
    // Exactly the database and its log: no -shm or journal file may have been added beside them.
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u) << c.name;
    EXPECT_TRUE(entriesOf(scratchParent.path()).empty()) << c.name;
  }
}

}  // namespace
