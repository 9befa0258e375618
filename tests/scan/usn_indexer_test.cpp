// The NTFS enumeration inside a whole scan: Indexer with workers and writer
// over a scripted volume, and the fall-back to the directory walk.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "platform/fs.h"
#include "scan/indexer.h"
#include "scan/usn_enumeration.h"
#include "support/test_files.h"
#include "usn_fake_volume.h"

namespace {

using namespace usn_test;

struct Row {
  std::string name;
  std::string parent;
  std::string ext;
  std::string kind;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t created = 0;
  std::string content;
};

// Every stored file by path, read through the database's reader connection.
std::map<std::string, Row> storedFiles(Database& db) {
  std::map<std::string, Row> rows;
  sqlite3_stmt* stmt = nullptr;
  const char* sql = "SELECT id, path, name, parent, ext, kind, size, modified, created FROM files";
  if (sqlite3_prepare_v2(db.readerHandle(), sql, -1, &stmt, nullptr) != SQLITE_OK) return rows;
  auto text = [stmt](int column) {
    const unsigned char* p = sqlite3_column_text(stmt, column);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
  };
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    Row row{text(2), text(3), text(4), text(5), sqlite3_column_int64(stmt, 6), sqlite3_column_int64(stmt, 7),
            sqlite3_column_int64(stmt, 8), db.content(sqlite3_column_int64(stmt, 0))};
    rows[text(1)] = row;
  }
  sqlite3_finalize(stmt);
  return rows;
}

int64_t mtimeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

class UsnIndexerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(tempDir / "data/index.sqlite")); }

  void scan(const std::string& root) {
    ScanOptions options;
    options.root = root;
    options.skipSystem = true;
    options.useUsn = true;
    Indexer indexer(db, state);
    indexer.start(options);
    indexer.join();
  }

  // The scans run with the temporary folder as current folder: the log
  // lands there, and a Windows path such as "D:\Data\notes.txt" names a
  // file of that very name in it, so the workers can read what the table
  // lists.
  TempDir tempDir;
  ScopedCurrentDir cwd{tempDir.path()};
  Database db;
  ScanState state;
  FakeVolume volume;
};

TEST_F(UsnIndexerTest, TheTableFeedsWorkersAndWriter) {
  writeFile(tempDir / "D:\\Data\\notes.txt", "zebra quartz\n");
  writeFile(tempDir / "D:\\Data\\Sub\\report.md", "# Quarterly figures\n");
  writeFile(tempDir / "D:\\Other\\x.txt", "outside the root\n");
  volume.reads = {
      reply(encodeReply(0x100, std::vector<Entry>{dir(ref(30), ref(kRoot), u"Data"),
                                                  file(ref(31), ref(30), u"notes.txt"),
                                                  dir(ref(32), ref(30), u"Sub")})),
      reply(encodeReply(0x200, std::vector<Entry>{file(ref(33), ref(32), u"report.md"),
                                                  file(ref(34), ref(30), u"gone.txt"),  // not on disk
                                                  dir(ref(35), ref(kRoot), u"Other"),
                                                  file(ref(36), ref(35), u"x.txt"),
                                                  dir(ref(37), ref(30), u"node_modules"),
                                                  file(ref(38), ref(37), u"m.js")})),
      failure(kNtfsErrorHandleEof),
  };
  {
    ScopedFakeVolume scoped(volume);
    scan("D:\\Data");
  }

  EXPECT_EQ(state.scanned, 3);
  EXPECT_EQ(state.indexed, 3);
  EXPECT_FALSE(state.running);
  EXPECT_NE(state.finishedAt, 0);
  EXPECT_EQ(state.copyMessage(), "NTFS USN D:\\");
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "usn nodes=9 filter=D:\\Data\\ useFilter=1",
                            "usn filter skip D:\\Other\\x.txt",
                            "usn ok records=9 nodes=9 resolved=5 resolveFailed=0 filterSkipped=1 "
                            "blockedSkipped=1 emitted=3",
                        }));

  const std::map<std::string, Row> rows = storedFiles(db);
  ASSERT_EQ(rows.size(), 3u);
  // Size and times come from the file itself (needsStat), and its text is
  // read.
  const Row& notes = rows.at("D:\\Data\\notes.txt");
  EXPECT_EQ(notes.name, "notes.txt");
  EXPECT_EQ(notes.parent, "D:\\Data");
  EXPECT_EQ(notes.ext, "txt");
  EXPECT_EQ(notes.kind, "text");
  EXPECT_EQ(notes.size, 13);
  EXPECT_EQ(notes.modified, mtimeOf(tempDir / "D:\\Data\\notes.txt"));
  EXPECT_NE(notes.content.find("zebra quartz"), std::string::npos);

  const Row& report = rows.at("D:\\Data\\Sub\\report.md");
  EXPECT_EQ(report.parent, "D:\\Data\\Sub");
  EXPECT_EQ(report.size, 20);
  EXPECT_NE(report.content.find("Quarterly"), std::string::npos);

  // A file the workers cannot read keeps what the table said: no size, so
  // no text, and the record's time stamp.
  const Row& gone = rows.at("D:\\Data\\gone.txt");
  EXPECT_EQ(gone.size, 0);
  EXPECT_EQ(gone.modified, kUnix2021);
  EXPECT_EQ(gone.content, "");

  const std::vector<SearchHit> hits = db.search("zebra", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path, "D:\\Data\\notes.txt");
}

TEST_F(UsnIndexerTest, AVolumeThatCannotBeOpenedLeavesTheScanToTheWalk) {
  // The walk lists "D:\Data" as this platform sees it: a folder of that
  // name in the current folder.
  writeFile(tempDir / "D:\\Data/walked.txt", "found by the walk\n");
  volume.openError = kNtfsErrorAccessDenied;
  volume.reads = oneReply({dir(ref(30), ref(kRoot), u"Data"), file(ref(31), ref(30), u"table.txt")});
  {
    ScopedFakeVolume scoped(volume);
    scan("D:\\Data");
  }
  EXPECT_EQ(logLines(), (std::vector<std::string>{"usn open failed err=5"}));
  EXPECT_TRUE(volume.requests.empty());
  const std::map<std::string, Row> rows = storedFiles(db);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.begin()->second.name, "walked.txt");
  EXPECT_EQ(state.indexed, 1);
}

TEST_F(UsnIndexerTest, AReadFailureLeavesTheScanToTheWalk) {
  writeFile(tempDir / "D:\\Data/walked.txt", "found by the walk\n");
  volume.reads = {failure(kNtfsErrorAccessDenied)};
  {
    ScopedFakeVolume scoped(volume);
    scan("D:\\Data");
  }
  EXPECT_EQ(logLines(), (std::vector<std::string>{"usn enum failed err=5"}));
  EXPECT_EQ(volume.closes, 1);
  ASSERT_EQ(storedFiles(db).size(), 1u);
}

TEST_F(UsnIndexerTest, OnThisPlatformTheWalkRunsWithoutALogLine) {
  writeFile(tempDir / "tree/a.txt", "alpha\n");
  writeFile(tempDir / "tree/sub/b.txt", "beta\n");
  scan(tempDir / "tree");
  EXPECT_EQ(state.indexed, 2);
  EXPECT_EQ(storedFiles(db).size(), 2u);
  EXPECT_FALSE(pathExists(tempDir / "tarnwick.log"));
}

}  // namespace
