// Rescans fed by the NTFS enumeration, over a scripted volume: the table
// gives no size, so the workers compare what they read from the file, and
// nothing is removed after it.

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

  // One scan of "D:\Data" over a volume whose table lists `entries`.
  void scan(const std::vector<Entry>& entries) {
    volume.reads = oneReply(entries);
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

TEST_F(NtfsRescanTest, UnchangedFilesAreNotReadAgainAndNothingIsRemoved) {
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
  // The table may have been read in part: no row is removed after it.
  EXPECT_EQ(state.removed.load(), 0);
  EXPECT_EQ(db.countFiles(), 2);

  // A newer time is a change: read again.
  fs::last_write_time(notes, time + std::chrono::seconds(10));
  scan({folder, notesEntry});
  EXPECT_EQ(state.unchanged.load(), 0);
  EXPECT_EQ(storedText("D:\\Data\\notes.txt"), "zebra quokka\n");
}

}  // namespace
