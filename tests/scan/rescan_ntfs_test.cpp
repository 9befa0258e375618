// Rescans fed by the NTFS enumeration, over a scripted volume: the table
// gives no size, so the workers compare what they read from the file; rows
// of files the table no longer lists are removed only after a whole read.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "index/database.h"
#include "scan/indexer.h"
#include "support/test_files.h"
#include "usn_fake_volume.h"

namespace {

namespace fs = std::filesystem;
using namespace usn_test;

class NtfsRescanTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(tempDir / "data/index.sqlite")); }

  // One scan of "D:\Data" over a volume whose table lists `entries`,
  // served as `reads` when given.
  void scan(const std::vector<Entry>& entries, std::vector<Read> reads = {}) {
    volume.reads = reads.empty() ? oneReply(entries) : std::move(reads);
    volume.requests.clear();
    volume.closes = 0;
    ScopedFakeVolume scoped(volume);
    ScanOptions options;
    options.root = "D:\\Data";
    options.useUsn = true;
    Indexer indexer(db, state);
    indexer.start(options);
    indexer.join();
  }

  std::string storedText(const std::string& path) {
    for (const SearchHit& hit : db.search("notes", 10)) {
      if (hit.path == path) return db.content(hit.id);
    }
    return "<none>";
  }

  // As in the scans of the NTFS enumeration's own tests, a Windows path such
  // as "D:\Data\notes.txt" names a file of that very name in the current
  // folder, so the workers can read what the table lists.
  TempDir tempDir;
  ScopedCurrentDir cwd{tempDir.path()};
  Database db;
  ScanState state;
  FakeVolume volume;
};

TEST_F(NtfsRescanTest, UnchangedFilesAreNotReadAgainAndGoneFilesAreRemoved) {
  const std::string notes = tempDir / "D:\\Data\\notes.txt";
  writeFile(notes, "zebra quartz\n");
  writeFile(tempDir / "D:\\Data\\old.txt", "walrus\n");
  const Entry folder = dir(ref(30), ref(kRoot), u"Data");
  const Entry notesEntry = file(ref(31), ref(30), u"notes.txt");
  scan({folder, notesEntry, file(ref(32), ref(30), u"old.txt")});
  ASSERT_EQ(state.indexed.load(), 2);

  // Same size, same time: taken as unchanged, so the old text stays.
  const fs::file_time_type time = fs::last_write_time(notes);
  writeFile(notes, "zebra quokka\n");
  fs::last_write_time(notes, time);
  // old.txt is gone from disk and from the table.
  fs::remove(tempDir / "D:\\Data\\old.txt");
  scan({folder, notesEntry});
  EXPECT_EQ(state.scanned.load(), 1);
  EXPECT_EQ(state.indexed.load(), 1);
  EXPECT_EQ(state.unchanged.load(), 1);
  EXPECT_EQ(storedText("D:\\Data\\notes.txt"), "zebra quartz\n");
  EXPECT_EQ(state.removed.load(), 1);
  EXPECT_EQ(db.countFiles(), 1);

  // A newer time is a change: read again.
  fs::last_write_time(notes, time + std::chrono::seconds(10));
  scan({folder, notesEntry});
  EXPECT_EQ(state.unchanged.load(), 0);
  EXPECT_EQ(storedText("D:\\Data\\notes.txt"), "zebra quokka\n");
}

// A table read only in part (a failed call after some replies), or one
// with a file whose path cannot be built, cannot tell a gone file from one
// it did not show: nothing is removed after it.
TEST_F(NtfsRescanTest, NothingIsRemovedAfterAnIncompleteTable) {
  writeFile(tempDir / "D:\\Data\\a.txt", "alpha\n");
  writeFile(tempDir / "D:\\Data\\b.txt", "bravo\n");
  const Entry folder = dir(ref(30), ref(kRoot), u"Data");
  const Entry a = file(ref(31), ref(30), u"a.txt");
  const Entry b = file(ref(32), ref(30), u"b.txt");
  const Entry orphan = file(ref(33), ref(99), u"orphan.txt");  // its folder is not in the table

  struct Case {
    const char* what;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"a read failed after the first reply", {reply(encodeReply(0x10000, {folder, a})), failure(5)}},
      {"a path could not be built", oneReply({folder, a, orphan})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scan({folder, a, b});
    ASSERT_EQ(db.countFiles(), 2);
    scan({}, c.reads);
    EXPECT_EQ(state.removed.load(), 0);
    EXPECT_EQ(db.countFiles(), 2);
  }
  scan({folder, a});
  EXPECT_EQ(state.removed.load(), 1);
  EXPECT_EQ(db.countFiles(), 1);
}

}  // namespace
