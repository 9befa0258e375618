// Scans of a tree that the index already holds: files gone from disk leave
// the index, unchanged files are neither read nor written again, and a
// reader sees each file as it was or as it is, never half of each.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "scan/indexer.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_pipeline.h"
#include "rescan_fixture.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string numbered(const char* prefix, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%05d", prefix, i);
  return buffer;
}

// Replaces a file's bytes but gives it back its modification time.
void replaceKeepingTime(const std::string& path, const std::string& content) {
  const fs::file_time_type time = fs::last_write_time(path);
  writeFile(path, content);
  fs::last_write_time(path, time);
}

void moveTimeForward(const std::string& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
}

// Every regular file below `root`, sorted.
std::vector<std::string> filesOnDisk(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void makeTree(const std::string& root) {
  writeFile(root + "/keep.txt", "steady words");
  writeFile(root + "/gone.txt", "vanishing words");
  writeFile(root + "/old-name.txt", "renamed words");
  writeFile(root + "/edit.txt", "first draft");
  writeFile(root + "/sub/deep/lost.txt", "sunken words");
  writeFile(root + "/sub/stays.txt", "nested words");
}

void changeTree(const std::string& root) {
  fs::remove(root + "/gone.txt");
  fs::rename(root + "/old-name.txt", root + "/new-name.txt");
  writeFile(root + "/edit.txt", "second and longer draft");
  fs::remove_all(root + "/sub/deep");
  writeFile(root + "/added.txt", "fresh words");
}

// Two roots, one written with a trailing separator: after the edits, the
// renames and the deletions, the index holds exactly the files on disk.
TEST_F(RescanTest, EditsRenamesAndDeletionsLeaveTheIndexMatchingTheDisk) {
  for (const std::string& root : {systemPath(tree / "plain"), systemPath(tree / "slashed/")}) {
    makeTree(root);
    scan(root);
    EXPECT_EQ(state.indexed.load(), 6) << root;
    changeTree(root);
    scan(root);
    EXPECT_EQ(state.scanned.load(), 5) << root;
    EXPECT_EQ(state.indexed.load(), 5) << root;
    EXPECT_EQ(state.unchanged.load(), 2) << root;  // keep.txt, sub/stays.txt
    EXPECT_EQ(state.removed.load(), 3) << root;    // gone.txt, old-name.txt, sub/deep/lost.txt
  }
  EXPECT_EQ(storedPaths(), filesOnDisk(tree.path()));
  EXPECT_EQ(db.countFiles(), 10);
  for (const char* word : {"vanishing", "first", "sunken", "deep", "old"}) EXPECT_THAT(find(word), IsEmpty()) << word;
  EXPECT_THAT(find("renamed"), UnorderedElementsAre(systemPath(tree / "plain/new-name.txt"), systemPath(tree / "slashed/new-name.txt")));
  EXPECT_THAT(find("longer"), UnorderedElementsAre(systemPath(tree / "plain/edit.txt"), systemPath(tree / "slashed/edit.txt")));
  EXPECT_THAT(find("steady"), UnorderedElementsAre(systemPath(tree / "plain/keep.txt"), systemPath(tree / "slashed/keep.txt")));
}

// An unmounted drive or a mistyped root must not empty the index.
TEST_F(RescanTest, ARootThatCannotBeListedRemovesNothing) {
  writeFile(systemPath(tree / "gone/a.txt"), "alpha");
  writeFile(systemPath(tree / "gone/sub/b.txt"), "bravo");
  scan(systemPath(tree / "gone"));
  ASSERT_EQ(db.countFiles(), 2);
  fs::remove_all(systemPath(tree / "gone"));
  scan(systemPath(tree / "gone"));
  EXPECT_EQ(db.countFiles(), 2);
  writeFile(systemPath(tree / "gone"), "now a file");
  scan(systemPath(tree / "gone"));
  scan(systemPath(tree / "gone/"));
  EXPECT_EQ(db.countFiles(), 2);
  EXPECT_EQ(state.removed.load(), 0);
  EXPECT_THAT(find("bravo"), ElementsAre(systemPath(tree / "gone/sub/b.txt")));
}

TEST_F(RescanTest, ACancelledScanRemovesNothing) {
  writeFile(systemPath(tree / "a/x.txt"), "xray");
  writeFile(systemPath(tree / "b/y.txt"), "yankee");
  writeFile(systemPath(tree / "c/z.txt"), "zulu");
  scan(tree.path());
  fs::remove(systemPath(tree / "a/x.txt"));
  fs::remove(systemPath(tree / "c/z.txt"));
  {
    // The cancel comes while the walk opens folder b.
    ScopedListingFaults faults({[&](const NativeString& path) {
                                  if (path == native(systemPath(tree / "b"))) indexer.cancel();
                                  return false;
                                },
                                false, nullptr});
    scan(tree.path());
  }
  EXPECT_EQ(state.removed.load(), 0);
  EXPECT_EQ(db.countFiles(), 3);
  EXPECT_THAT(find("xray"), ElementsAre(systemPath(tree / "a/x.txt")));

  scan(tree.path());
  EXPECT_EQ(state.removed.load(), 2);
  EXPECT_EQ(storedPaths(), filesOnDisk(tree.path()));
}

// What lies under a folder that could not be listed is kept, deleted or
// not, since the scan could not look; a sibling whose name extends that
// folder's is looked at like any other.
TEST_F(RescanTest, AFolderThatCannotBeListedKeepsItsRows) {
  writeFile(systemPath(tree / "locked/x.txt"), "x");
  writeFile(systemPath(tree / "locked/deep/y.txt"), "x");
  writeFile(systemPath(tree / "locked2/z.txt"), "x");
  writeFile(systemPath(tree / "open/w.txt"), "x");
  writeFile(systemPath(tree / "open/v.txt"), "x");
  scan(tree.path());
  fs::remove(systemPath(tree / "locked/x.txt"));
  fs::remove(systemPath(tree / "locked2/z.txt"));
  fs::remove(systemPath(tree / "open/w.txt"));
  {
    ScopedListingFaults faults({[&](const NativeString& path) { return path == native(systemPath(tree / "locked")); }, false, nullptr});
    scan(tree.path());
  }
  EXPECT_EQ(state.removed.load(), 2);
  EXPECT_THAT(storedPaths(), ElementsAre(systemPath(tree / "locked/deep/y.txt"), systemPath(tree / "locked/x.txt"), systemPath(tree / "open/v.txt")));
}

// A listing that fails part-way handed out only some of its entries: the
// rest may still be on disk, so nothing under that folder is removed. When
// it is the root's own listing, nothing at all is.
TEST_F(RescanTest, AListingCutShortKeepsTheRowsUnderIt) {
  struct Case {
    const char* cutFolder;
    std::vector<std::string> kept;  // relative to the tree
  };
  const Case cases[] = {
      {"half", {"half/a.txt", "half/b.txt", "half/c.txt", "whole/w.txt"}},
      {"", {"half/a.txt", "half/b.txt", "half/c.txt", "whole/v.txt", "whole/w.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutFolder);
    fs::remove_all(tree.path());
    writeFile(systemPath(tree / "half/a.txt"), "x");
    writeFile(systemPath(tree / "half/b.txt"), "x");
    writeFile(systemPath(tree / "half/c.txt"), "x");
    writeFile(systemPath(tree / "whole/v.txt"), "x");
    writeFile(systemPath(tree / "whole/w.txt"), "x");
    scan(tree.path());
    fs::remove(systemPath(tree / "whole/v.txt"));
    const NativeString cut = *c.cutFolder ? native(systemPath(tree / c.cutFolder)) : native(tree.path());
    {
      ScopedListingFaults faults({nullptr, false, [&](const NativeString& path) { return path == cut; }});
      scan(tree.path());
    }
    std::vector<std::string> expected;
    for (const std::string& rel : c.kept) expected.push_back(systemPath(tree / rel));
    EXPECT_EQ(storedPaths(), expected);
  }
}

// A file given new bytes of the same size under its old time is taken as
// unchanged: its stored text is the old one, which shows that it was not
// read, and the writer changed no row at all.
TEST_F(RescanTest, UnchangedFilesAreNeitherReadNorWritten) {
  writeFile(systemPath(tree / "a.txt"), "original words");
  writeFile(systemPath(tree / "sub/b.txt"), "other words");
  scan(tree.path());
  replaceKeepingTime(systemPath(tree / "a.txt"), "replaced words");
  const int64_t before = writes();
  {
    CommitWatch commits(db, state);
    scan(tree.path());
    EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(2));  // the one, empty, transaction
  }
  EXPECT_EQ(writes(), before);
  EXPECT_EQ(state.scanned.load(), 2);
  EXPECT_EQ(state.indexed.load(), 2);
  EXPECT_EQ(state.unchanged.load(), 2);
  EXPECT_EQ(storedText(systemPath(tree / "a.txt")), "original words");
  EXPECT_THAT(find("replaced"), IsEmpty());

  // A newer time is a change: the file is read again.
  moveTimeForward(systemPath(tree / "a.txt"));
  scan(tree.path());
  EXPECT_EQ(state.unchanged.load(), 1);
  EXPECT_EQ(storedText(systemPath(tree / "a.txt")), "replaced words");
  EXPECT_EQ(storedColumn(systemPath(tree / "a.txt"), "modified"),
            std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(fs::last_write_time(systemPath(tree / "a.txt"))).time_since_epoch())
                .count());
}

// A names-only scan stores no text; a later scan with content reading on
// reads the files that have text, and leaves alone those that give none.
TEST_F(RescanTest, ContentReadingSwitchedOnLaterReadsTheText) {
  writeFile(systemPath(tree / "notes.txt"), "hidden treasure");
  writeFile(systemPath(tree / "photo.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
  writeFile(systemPath(tree / "empty.txt"), "");
  scan(tree.path(), /*extractContent=*/false);
  EXPECT_THAT(find("treasure"), IsEmpty());

  scan(tree.path(), /*extractContent=*/true);
  EXPECT_THAT(find("treasure"), ElementsAre(systemPath(tree / "notes.txt")));
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(state.unchanged.load(), 2);  // the picture and the empty file: no text either way

  scan(tree.path(), /*extractContent=*/true);
  EXPECT_EQ(state.unchanged.load(), 3);
}

// An unchanged file keeps the text it has whatever the content option; a
// changed file scanned with content reading off loses its text.
TEST_F(RescanTest, ContentReadingOffKeepsTheTextOfUnchangedFilesOnly) {
  writeFile(systemPath(tree / "a.txt"), "alpha words");
  writeFile(systemPath(tree / "b.txt"), "bravo words");
  scan(tree.path());
  writeFile(systemPath(tree / "b.txt"), "bravo words, revised");
  scan(tree.path(), /*extractContent=*/false);
  EXPECT_EQ(state.unchanged.load(), 1);
  EXPECT_THAT(find("alpha"), ElementsAre(systemPath(tree / "a.txt")));
  EXPECT_THAT(find("bravo"), IsEmpty());
  EXPECT_EQ(storedText(systemPath(tree / "b.txt")), "");
  EXPECT_EQ(storedColumn(systemPath(tree / "b.txt"), "size"), 20);
}

// A tenth of the files deleted and another tenth touched: exactly those are
// removed and refreshed; the rest is counted as indexed without a write.
TEST_F(RescanTest, RemovesAndRefreshesExactlyWhatChanged) {
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    writeFile(systemPath(tree / (numbered("d", i / 100) + "/" + numbered("f", i) + ".txt")), "common " + numbered("w", i));
  }
  scan(tree.path());
  ASSERT_EQ(db.countFiles(), kFiles);
  std::vector<std::string> touched;
  for (int i = 0; i < kFiles; i += 10) {
    const std::string base = systemPath(tree / (numbered("d", i / 100) + "/"));
    fs::remove(base + numbered("f", i) + ".txt");
    touched.push_back(base + numbered("f", i + 5) + ".txt");
    moveTimeForward(touched.back());
  }
  scan(tree.path());
  EXPECT_EQ(state.scanned.load(), kFiles - kFiles / 10);
  EXPECT_EQ(state.indexed.load(), kFiles - kFiles / 10);
  EXPECT_EQ(state.unchanged.load(), kFiles - 2 * (kFiles / 10));
  EXPECT_EQ(state.removed.load(), kFiles / 10);
  EXPECT_EQ(storedPaths(), filesOnDisk(tree.path()));
  EXPECT_EQ(find("common").size(), static_cast<size_t>(kFiles - kFiles / 10));
  const auto diskSeconds = [](const std::string& path) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
  };
  for (const std::string& path : touched) EXPECT_EQ(storedColumn(path, "modified"), diskSeconds(path)) << path;
}

// --- What a reader sees while a rescan writes ---

// One snapshot of the index (one statement): every file with its size and
// text, and any row of one table without its row in the other.
struct Snapshot {
  std::map<std::string, std::pair<int64_t, std::string>> files;
  int halfFiles = 0;
};

Snapshot readSnapshot(sqlite3* reader) {
  Snapshot snapshot;
  const char* sql =
      "SELECT f.path, f.size, fts.content, fts.rowid IS NULL FROM files f LEFT JOIN fts ON fts.rowid = f.id "
      "UNION ALL SELECT path, -1, content, 1 FROM fts WHERE rowid NOT IN (SELECT id FROM files)";
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(reader, sql, -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (sqlite3_column_int(stmt, 3) != 0) {
      ++snapshot.halfFiles;
      continue;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    snapshot.files[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = {sqlite3_column_int64(stmt, 1),
                                                                                  text ? text : ""};
  }
  sqlite3_finalize(stmt);
  return snapshot;
}

// 2500 files: 1200 edited (a new size and text), 1200 deleted, 100 left.
// The rescan's writes fill three transactions: 1000 edits; 200 edits and
// 800 removals; 400 removals. The writer is held before the second and
// before the third commit, where a reader sees edits or removals half
// done; each file is whole, as it was or as it is.
TEST(RescanReader, SeesEachFileAsItWasOrAsItIs) {
  constexpr int kFiles = 2500;
  constexpr int kEdited = 1200;
  constexpr int kDeleted = 1200;
  for (const int holdAt : {2, 3}) {
    TempDir data;
    TempDir tree;
    Database db;
    ASSERT_TRUE(db.open(native(data / "index.sqlite")));
    ScanState state;
    Indexer indexer(db, state);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
      paths.push_back(systemPath(tree / (numbered("d", i / 100) + "/" + numbered("f", i) + ".txt")));
      writeFile(paths.back(), "old " + numbered("w", i));
    }
    indexer.start(optionsFor(tree.path()));
    indexer.join();
    for (int i = 0; i < kEdited; ++i) writeFile(paths[i], "new and longer " + numbered("w", i));
    for (int i = kEdited; i < kEdited + kDeleted; ++i) fs::remove(paths[i]);

    Snapshot held;
    {
      CommitWatch commits(db, state, holdAt);
      indexer.start(optionsFor(tree.path()));
      ASSERT_TRUE(commits.waitUntilHeld());
      held = readSnapshot(db.readerHandle());
      commits.release();
      indexer.join();
    }
    EXPECT_EQ(held.halfFiles, 0) << holdAt;
    int editsSeen = 0;
    int removalsSeen = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::pair<int64_t, std::string> before{10, "old " + numbered("w", i)};
      const std::pair<int64_t, std::string> after{21, "new and longer " + numbered("w", i)};
      const auto it = held.files.find(paths[i]);
      if (i >= kEdited && i < kEdited + kDeleted && it == held.files.end()) {
        ++removalsSeen;
        continue;
      }
      ASSERT_NE(it, held.files.end()) << paths[i];
      if (i < kEdited && it->second == after) {
        ++editsSeen;
      } else {
        EXPECT_EQ(it->second, before) << paths[i];
      }
    }
    EXPECT_EQ(editsSeen, holdAt == 2 ? 1000 : kEdited);
    EXPECT_EQ(removalsSeen, holdAt == 2 ? 0 : 800);

    const Snapshot done = readSnapshot(db.readerHandle());
    EXPECT_EQ(done.halfFiles, 0);
    EXPECT_EQ(done.files.size(), static_cast<size_t>(kFiles - kDeleted));
    EXPECT_EQ(state.removed.load(), kDeleted);
  }
}

}  // namespace
