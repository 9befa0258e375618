// The watcher on real trees with the system's change source (inotify on
// Linux): new, changed, deleted, renamed and moved files and folders reach
// the index; skipped folders and links stay out; a file written many times
// is read once it settles.

#include "scan/watcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "scan/watch_fixtures.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;
using scan_test::HandClock;
using scan_test::waitUntil;
using scan_test::WatcherTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Wine reports no change below a folder that was there before the watch
// began (Windows does); the tests that need one skip there.
constexpr const char* kWineMissesOldFolders = "Wine reports no changes below folders older than the watch";

// Pads the number to four digits, so numbered("img", 7) gives "img0007". snprintf cuts the result
// at 31 characters, which the short prefixes used here never reach.
std::string numbered(const char* prefix, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%04d", prefix, i);
  return buffer;
}

TEST_F(WatcherTest, NewFileIsIndexedWithItsText) {
  scanAndWatch();
  writeFile(at("fresh.txt"), "quokka sighted today");
  ASSERT_TRUE(settled([&] { return !find("quokka").empty(); }));
  EXPECT_THAT(find("quokka"), ElementsAre(at("fresh.txt")));
  EXPECT_EQ(parentOf(at("fresh.txt")), root);
}

TEST_F(WatcherTest, ChangedFileIsReadAgain) {
  writeFile(at("notes.txt"), "first draft");
  scanAndWatch();
  ASSERT_THAT(find("first"), ElementsAre(at("notes.txt")));
  // The new text differs in length too, so the change shows even if both writes fall within one
  // tick of the file's time.
  writeFile(at("notes.txt"), "second version, much longer");
  ASSERT_TRUE(settled([&] { return !find("second").empty(); }));
  EXPECT_THAT(find("first"), IsEmpty());
}

TEST_F(WatcherTest, DeletedFileLeavesTheIndex) {
  writeFile(at("doomed.txt"), "ephemeral words");
  writeFile(at("kept.txt"), "lasting words");
  scanAndWatch();
  fs::remove(at("doomed.txt"));
  ASSERT_TRUE(settled([&] { return find("ephemeral").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("kept.txt")));
}

TEST_F(WatcherTest, RenameWithinAFolderMovesTheRowWithoutReadingTheFile) {
  writeFile(at("draft.txt"), "manuscript words");
  scanAndWatch();
  // Taken before the rename: an equal id afterwards proves that the row was updated, not deleted
  // and inserted again.
  const int64_t id = idOf(at("draft.txt"));
  fs::rename(at("draft.txt"), at("final.txt"));
  ASSERT_TRUE(settled([&] { return idOf(at("final.txt")) != 0; }));
  EXPECT_EQ(idOf(at("final.txt")), id) << "moved in place";
  EXPECT_THAT(storedPaths(), ElementsAre(at("final.txt")));
  EXPECT_THAT(find("manuscript"), ElementsAre(at("final.txt")));
  // The word "final" is not in the text, so this hit comes from the file's name: the searchable
  // path has to move along with the row.
  EXPECT_THAT(find("final"), ElementsAre(at("final.txt")));
  EXPECT_EQ(state.filesRead.load(), 0) << "same size, time and kind: not read again";
}

TEST_F(WatcherTest, RenameToAnotherKindReadsTheFileAsThatKind) {
  writeFile(at("data.bin"), "plain words in a binary name");
  scanAndWatch();
  fs::rename(at("data.bin"), at("data.txt"));
  ASSERT_TRUE(settled([&] { return idOf(at("data.txt")) != 0; }));
  EXPECT_THAT(column("SELECT kind FROM files WHERE path = ?", at("data.txt")), ElementsAre("text"));
  EXPECT_THAT(column("SELECT ext FROM files WHERE path = ?", at("data.txt")), ElementsAre("txt"));
  // Here size and time are unchanged as well, but the new extension changes the kind, and that
  // alone must cause one read.
  EXPECT_EQ(state.filesRead.load(), 1);
}

TEST_F(WatcherTest, MoveBetweenFoldersUpdatesPathAndParent) {
  if (runningUnderWine()) GTEST_SKIP() << kWineMissesOldFolders;
  writeFile(at("inbox/letter.txt"), "correspondence words");
  // The target folder exists before the watch starts, so the move runs between two folders that
  // are both watched from the beginning.
  fs::create_directories(at("archive"));
  scanAndWatch();
  const int64_t id = idOf(at("inbox/letter.txt"));
  fs::rename(at("inbox/letter.txt"), at("archive/letter.txt"));
  ASSERT_TRUE(settled([&] { return idOf(at("archive/letter.txt")) != 0; }));
  EXPECT_EQ(idOf(at("archive/letter.txt")), id);
  EXPECT_EQ(parentOf(at("archive/letter.txt")), at("archive"));
  // One word comes from the new path and the other from the text, so both must belong to the same
  // row. The search for "inbox" below shows that the old path's words are gone.
  EXPECT_THAT(find("archive correspondence"), ElementsAre(at("archive/letter.txt")));
  EXPECT_THAT(find("inbox"), IsEmpty());
}

TEST_F(WatcherTest, RenameOverAnExistingFileReplacesIt) {
  writeFile(at("a.txt"), "newer words");
  writeFile(at("b.txt"), "older words");
  scanAndWatch();
  fs::rename(at("a.txt"), at("b.txt"));
  // Waits for the replaced text to go. Two rows become one here: the row of a.txt takes over a
  // path that another row already holds.
  ASSERT_TRUE(settled([&] { return find("older").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("b.txt")));
  EXPECT_THAT(find("newer"), ElementsAre(at("b.txt")));
}

TEST_F(WatcherTest, FolderMovedInFromOutsideIsIndexed) {
  writeFile(tree / "outside/pack/one.txt", "imported alpha");
  writeFile(tree / "outside/pack/deep/two.txt", "imported beta");
  scanAndWatch();
  // A single rename brings in the whole tree. The files inside are not written, so they give no
  // changes of their own and are found only by walking the folder.
  fs::rename(tree / "outside/pack", at("pack"));
  ASSERT_TRUE(settled([&] { return find("imported").size() == 2; }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("pack/deep/two.txt"), at("pack/one.txt")));
  // Its folders are watched from now on.
  writeFile(at("pack/deep/three.txt"), "imported gamma");
  ASSERT_TRUE(settled([&] { return find("gamma").size() == 1; }));
}

TEST_F(WatcherTest, FolderMovedOutLeavesTheIndex) {
  writeFile(at("leaving/one.txt"), "departing words");
  writeFile(at("leaving/sub/two.txt"), "departing too");
  writeFile(at("staying.txt"), "resident words");
  scanAndWatch();
  fs::create_directories(tree / "elsewhere");
  fs::rename(at("leaving"), tree / "elsewhere/leaving");
  ASSERT_TRUE(settled([&] { return find("departing").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("staying.txt")));
  // Nothing of it is watched any more.
  writeFile(tree / "elsewhere/leaving/three.txt", "departing again");
  // A write in the moved folder should lead to nothing, which can't be waited for. The marker is
  // written after it, and its arrival shows that the watcher has been at work since.
  writeFile(at("marker.txt"), "marker words");
  ASSERT_TRUE(settled([&] { return !find("marker").empty(); }));
  EXPECT_THAT(find("departing"), IsEmpty());
}

TEST_F(WatcherTest, MovedFolderOfManyFilesIsOneChangeAndNothingIsRead) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    // Spreads the files over seven subfolders, sub0000 to sub0006. Image 3 lands in sub0003
    // because 3 % 7 is 3, which is the path checked further down.
    writeFile(at("photos/" + numbered("sub", i % 7) + "/" + numbered("img", i) + ".txt"), "pixel words");
  }
  scanAndWatch();
  const int64_t firstId = idOf(at("photos/sub0000/img0000.txt"));
  fs::rename(at("photos"), at("pictures"));
  // The text holds only "pixel words", so "pictures" can match through the path alone. The wait
  // ends when all 300 rows carry the new folder name.
  ASSERT_TRUE(settled([&] { return find("pictures").size() == kFiles; }));
  EXPECT_THAT(find("photos"), IsEmpty());
  EXPECT_EQ(idOf(at("pictures/sub0000/img0000.txt")), firstId);
  EXPECT_EQ(parentOf(at("pictures/sub0003/img0003.txt")), at("pictures/sub0003"));
  EXPECT_EQ(find("pixel").size(), static_cast<size_t>(kFiles)) << "the text moved with the rows";
  // The 300 rows count as one applied change, and no file is opened. Handling the move file by
  // file would break both checks.
  EXPECT_EQ(state.applied.load(), 1);
  EXPECT_EQ(state.filesRead.load(), 0);
  // The moved folders are watched under their new names.
  if (runningUnderWine()) GTEST_SKIP() << kWineMissesOldFolders;
  writeFile(at("pictures/sub0002/late.txt"), "latecomer words");
  ASSERT_TRUE(settled([&] { return find("latecomer").size() == 1; }));
  EXPECT_THAT(find("latecomer"), ElementsAre(at("pictures/sub0002/late.txt")));
}

TEST_F(WatcherTest, DeletedFolderOfManyFilesLeavesTheIndex) {
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) writeFile(at("bulk/" + numbered("f", i) + ".txt"), "bulk words");
  writeFile(at("other.txt"), "other words");
  scanAndWatch();
  ASSERT_EQ(find("bulk").size(), static_cast<size_t>(kFiles));
  // Deletes the files one after another and the folder last, so the watcher may see any part of
  // this while it is still going on.
  fs::remove_all(at("bulk"));
  ASSERT_TRUE(settled([&] { return find("bulk").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("other.txt")));
}

// Files deleted at once leave together (one removal for many paths); a
// file whose removal fails stays without holding back the others.
TEST_F(WatcherTest, FilesDeletedTogetherLeaveAndOneThatCannotGoStays) {
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) writeFile(at(numbered("loose", i) + ".txt"), "loose words");
  writeFile(at("other.txt"), "other words");
  scanAndWatch();
  ASSERT_EQ(find("loose").size(), static_cast<size_t>(kFiles));
  const std::string stuck = at(numbered("loose", 7) + ".txt");
  // The trigger is temporary and so exists only on the writer connection, where the deletes run.
  // ABORT undoes the whole statement that hit it, so a removal of many paths at once that includes
  // loose0007.txt removes none of them, and the others must still get out.
  const std::string refuse = "CREATE TEMP TRIGGER refuse BEFORE DELETE ON files WHEN old.path = '" + stuck +
                             "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  ASSERT_EQ(sqlite3_exec(db.writerHandle(), refuse.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  for (int i = 0; i < kFiles; ++i) fs::remove(at(numbered("loose", i) + ".txt"));
  // One hit left means that 39 of the 40 rows are gone. The row that stays is the refused one,
  // although its file is no longer on disk.
  ASSERT_TRUE(settled([&] { return find("loose").size() == 1; }));
  EXPECT_THAT(storedPaths(), ElementsAre(stuck, at("other.txt")));
}

TEST_F(WatcherTest, NewFolderFilledAtOnceIsIndexedWhole) {
  scanAndWatch();
  // The files may come before the folder's watch: the folder is walked.
  for (int i = 0; i < 50; ++i) writeFile(at("burst/a/b/" + numbered("n", i) + ".txt"), "burst words");
  ASSERT_TRUE(settled([&] { return find("burst").size() == 50; }));
  // Compared with the disk as a whole: a file found both by the walk and by its own change must
  // still give just one row.
  EXPECT_EQ(storedPaths(), filesOnDisk());
}

TEST_F(WatcherTest, ChangesBelowASkippedFolderAreIgnored) {
  writeFile(at("node_modules/pkg/index.js"), "vendored words");
  scanAndWatch();
  writeFile(at("node_modules/pkg/new.js"), "vendored fresh");
  // Here the skipped folder lies inside a new folder that is not skipped, so the rule has to hold
  // at each level and not just directly below the root.
  writeFile(at("src/.git/objects/x.txt"), "vendored git");
  writeFile(at("marker.txt"), "marker words");
  ASSERT_TRUE(settled([&] { return !find("marker").empty(); }));
  EXPECT_THAT(find("vendored"), IsEmpty());
  EXPECT_THAT(storedPaths(), ElementsAre(at("marker.txt")));
}

TEST_F(WatcherTest, WithoutSkippingTheSameFolderIsWatched) {
  if (runningUnderWine()) GTEST_SKIP() << kWineMissesOldFolders;
  // The folder exists before the watch, while pkg is created afterwards, so the file arrives in a
  // new folder below one that would be skipped by default.
  fs::create_directories(at("node_modules"));
  scanAndWatch(/*skipSystem=*/false);
  writeFile(at("node_modules/pkg/new.js"), "vendored fresh");
  ASSERT_TRUE(settled([&] { return find("vendored").size() == 1; }));
}

TEST_F(WatcherTest, FolderRenamedToASkippedNameLeavesAndBackReturns) {
  writeFile(at("build/out.txt"), "artifact words");
  scanAndWatch();
  // "temp" is a skipped name, so for the index this rename amounts to a removal, though the files
  // are still below the root.
  fs::rename(at("build"), at("temp"));
  ASSERT_TRUE(settled([&] { return find("artifact").empty(); }));
  // Written while the folder is skipped, so this change is ignored. The file can get in only
  // because the rename to "output" has the folder walked, which is why two hits are expected
  // afterwards.
  writeFile(at("temp/more.txt"), "artifact more");
  fs::rename(at("temp"), at("output"));
  ASSERT_TRUE(settled([&] { return find("artifact").size() == 2; }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("output/more.txt"), at("output/out.txt")));
}

TEST_F(WatcherTest, FileWrittenManyTimesIsReadOnceAfterItSettles) {
  HandClock clock;
  scan_test::SeenChanges seen;
  WatchSettings settings;
  // Time stands still until the test advances it, so a slow machine can't let a file settle early.
  settings.clock = [&clock] { return clock.now(); };
  seen.hook(settings);
  watch(options(), settings);
  for (int i = 0; i < 100; ++i) writeFile(at("log.txt"), "revision " + std::to_string(i) + " words");
  placeMarker("marker.txt");
  // The marker is written after the log's hundred revisions, so once its change is seen, the log's
  // changes have been taken in as well.
  ASSERT_TRUE(seen.waitFor(at("marker.txt")));
  EXPECT_THAT(storedPaths(), IsEmpty()) << "nothing is read before it settles";
  // Advances by exactly the quiet time: a file counts as settled when that time is reached, not
  // only when it is exceeded.
  clock.advance(settings.settle.quiet);
  // The watcher can't notice that the hand-driven clock has moved, so it has to be woken to look
  // at the time again.
  watcher->nudge();
  ASSERT_TRUE(settled([&] { return storedPaths().size() == 2; }));
  EXPECT_EQ(state.filesRead.load(), 2) << "the log once, and the marker";
  EXPECT_THAT(find("revision"), ElementsAre(at("log.txt")));
  // The last of the revisions 0 to 99, so the single read came after the final write.
  EXPECT_EQ(textOf(at("log.txt")), "revision 99 words");
}

TEST_F(WatcherTest, FileStillGrowingIsReadAgainWhenItSettles) {
  HandClock clock;
  scan_test::SeenChanges seen;
  WatchSettings settings;
  settings.clock = [&clock] { return clock.now(); };
  seen.hook(settings);
  watch(options(), settings);
  std::string grown = "growing start";
  writeFile(at("grow.txt"), grown);
  placeMarker("marker1.txt");
  ASSERT_TRUE(seen.waitFor(at("marker1.txt")));
  // Still written to shortly before the longest wait has passed...
  clock.advance(settings.settle.longest - settings.settle.quiet / 2);
  grown += " more";
  writeFile(at("grow.txt"), grown);
  placeMarker("marker2.txt");
  ASSERT_TRUE(seen.waitFor(at("marker2.txt")));
  // The file has been written to again just now, so it isn't quiet, and the longest wait is not
  // over yet either. It must not be in the index.
  EXPECT_EQ(idOf(at("grow.txt")), 0);
  // ...it is read once that wait is over, though it was not quiet for long.
  clock.advance(settings.settle.quiet / 2);
  // The two advances add up to exactly the longest wait. With a quiet time of 2 and a longest wait
  // of 10, the clock went to 9 and then to 10: only 1 has passed since the last write, so the
  // longest wait is what triggers the read.
  watcher->nudge();
  // Waits for the text alone: marker2.txt has been quiet for only half the time needed and is
  // still pending, so the watcher is not done yet.
  ASSERT_TRUE(waitUntil([&] { return !find("growing").empty(); }));
  EXPECT_EQ(textOf(at("grow.txt")), grown);
  // Written again: read again once it has been quiet.
  grown += " finished";
  writeFile(at("grow.txt"), grown);
  placeMarker("marker3.txt");
  ASSERT_TRUE(seen.waitFor(at("marker3.txt")));
  clock.advance(settings.settle.quiet);
  watcher->nudge();
  // Four paths are expected: grow.txt and the three markers.
  ASSERT_TRUE(settled([&] { return !find("finished").empty() && storedPaths().size() == 4; }));
  EXPECT_EQ(textOf(at("grow.txt")), grown);
  EXPECT_EQ(state.filesRead.load(), 5) << "the file twice, each marker once";
}

TEST_F(WatcherTest, FileThatBecomesAFolderIsWalked) {
  writeFile(at("thing"), "solitary words");
  scanAndWatch();
  fs::remove(at("thing"));
  // The same path turns from a file into a folder within moments. By the time the watcher looks,
  // the removal may already be hidden by the folder, so the old row must go even though the path
  // exists.
  writeFile(at("thing/inner.txt"), "nested words");
  ASSERT_TRUE(settled([&] { return find("solitary").empty() && !find("nested").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("thing/inner.txt")));
}

TEST_F(WatcherTest, ChangesWhileNotWatchedAreFoundByTheFirstRescan) {
  writeFile(at("before.txt"), "earlier words");
  writeFile(at("edited.txt"), "old words");
  scan(options());
  fs::remove(at("before.txt"));
  writeFile(at("edited.txt"), "edited words, longer");
  writeFile(at("sub/added.txt"), "added words");
  // These changes were made between the scan and the watch, so no event tells of them; only the
  // rescan at the start can find them.
  watch(options(), scan_test::quickSettings(), /*rescanFirst=*/true);
  ASSERT_TRUE(settled([&] { return storedPaths() == filesOnDisk(); }));
  EXPECT_THAT(find("edited"), ElementsAre(at("edited.txt")));
  EXPECT_THAT(find("earlier"), IsEmpty());
}

TEST_F(WatcherTest, HeldWritesWaitForStartWriting) {
  std::atomic<int> seen{0};
  WatchSettings settings = scan_test::quickSettings();
  settings.onChange = [&](const ChangeEvent&) { seen.fetch_add(1); };
  watch(options(), settings, /*rescanFirst=*/false, /*holdWrites=*/true);
  // SQLite counts the rows changed on this connection since it was opened. An equal count later
  // proves that nothing was written at all, which an empty list of paths alone would not.
  const int64_t writesBefore = sqlite3_total_changes64(db.writerHandle());
  writeFile(at("early.txt"), "premature words");
  // Makes sure the change has been taken in before the checks below; otherwise they would pass
  // merely because nothing had arrived yet.
  ASSERT_TRUE(waitUntil([&] { return seen.load() > 0; }));
  EXPECT_THAT(storedPaths(), IsEmpty());
  EXPECT_EQ(sqlite3_total_changes64(db.writerHandle()), writesBefore);
  watcher->startWriting();
  ASSERT_TRUE(settled([&] { return !find("premature").empty(); }));
}

TEST_F(WatcherTest, StopWithChangesPendingReadsAndWritesNothingMore) {
  std::atomic<int> seen{0};
  scan(options());
  WatchSettings settings;
  settings.settle.quiet = std::chrono::hours(1);  // nothing settles in this test
  // The longest wait has to be out of reach too, as it would force a read even of a file that is
  // not quiet.
  settings.settle.longest = std::chrono::hours(2);
  settings.onChange = [&](const ChangeEvent&) { seen.fetch_add(1); };
  watch(options(), settings);
  const int64_t writesBefore = sqlite3_total_changes64(db.writerHandle());
  writeFile(at("pending.txt"), "unsettled words");
  ASSERT_TRUE(waitUntil([&] { return seen.load() > 0; }));
  // Stopping drops the pending change instead of hurrying it through: the counts below must be the
  // same as before the file was written.
  watcher->stop();
  EXPECT_FALSE(watcher->running());
  EXPECT_EQ(state.filesRead.load(), 0);
  EXPECT_EQ(sqlite3_total_changes64(db.writerHandle()), writesBefore);
  EXPECT_THAT(storedPaths(), IsEmpty());
}

TEST_F(WatcherTest, ARootInsideAnotherIsLeftToTheOuterTree) {
  writeFile(at("inner/file.txt"), "nested root words");
  ScanOptions inner = options();
  inner.root = native(at("inner"));
  watcher = std::make_unique<Watcher>(db, state, scan_test::quickSettings());
  // The inner root is listed first on purpose: the outer one must win whatever the order in which
  // they are given.
  ASSERT_TRUE(watcher->start({WatchRoot{inner, false}, WatchRoot{options(), false}}, db.filePath(), false));
  ASSERT_EQ(watcher->roots().size(), 1u);
  EXPECT_EQ(watcher->roots()[0].options.root, native(root));
  // A root below a folder the outer tree skips is a tree of its own.
  Watcher second(db, state);
  ScanOptions vendored = options();
  vendored.root = native(at("node_modules/pkg"));
  // The first watcher is stopped before the second starts, as both use the same database and
  // state.
  watcher->stop();
  ASSERT_TRUE(second.start({WatchRoot{options(), false}, WatchRoot{vendored, false}}, db.filePath(), false));
  // The outer tree skips node_modules and would never reach pkg, so dropping the inner root here
  // would leave its files unwatched.
  EXPECT_EQ(second.roots().size(), 2u);
  second.stop();
}

}  // namespace
