/*
 * Runs the directory walk on small real trees and compares the candidates it hands over, its
 * counters and its report with what was put on disk. The walk pushes candidates into a bounded
 * queue that shares the cancel flag of the ScanState, so a cancel reaches both the walk and a push
 * waiting for room. Simple cases collect everything through walkAll; the streaming and cancel
 * cases run walkDirectory against a queue of their own. Folders that cannot be listed are
 * simulated by a predicate in ScopedFaults, which is given each path as the walk opens it.
 */
#include "scan/directory_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_list.h"
#include "scan/scan_fixtures.h"
#include "support/system_paths.h"
#include "support/test_files.h"
#include "support/wine.h"

namespace {

namespace fs = std::filesystem;
using scan_test::optionsFor;
using scan_test::paths;
using scan_test::walkAll;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

using ScopedFaults = scan_test::ScopedListingFaults;

TEST(DirectoryWalk, FillsEachCandidateFromTheListing) {
  TempDir dir;
  writeFile(systemPath(dir / "Report.PDF"), "12345");
  writeFile(systemPath(dir / "sub/deeper/notes.md"), "abc");
  const auto found = walkAll(dir.path());
  // An assertion rather than an expectation, because the at() calls below throw when a path is
  // missing.
  ASSERT_THAT(paths(found), UnorderedElementsAre(systemPath(dir / "Report.PDF"), systemPath(dir / "sub/deeper/notes.md")));

  const Candidate& top = found.at(systemPath(dir / "Report.PDF"));
  EXPECT_EQ(nativeToUtf8(top.name), "Report.PDF");
  EXPECT_EQ(nativeToUtf8(top.parent), dir.path());
  EXPECT_EQ(nativeToUtf8(top.ext), "pdf");
  EXPECT_EQ(top.size, 5);
  struct stat st {};
  // The listing's time is compared with what stat reports for the same file, in whole seconds.
  ASSERT_EQ(::stat((systemPath(dir / "Report.PDF")).c_str(), &st), 0);
  EXPECT_EQ(top.modified, st.st_mtime);
  EXPECT_FALSE(top.needsStat);
  EXPECT_FALSE(top.cloud);

  const Candidate& nested = found.at(systemPath(dir / "sub/deeper/notes.md"));
  EXPECT_EQ(nativeToUtf8(nested.parent), systemPath(dir / "sub/deeper"));
  EXPECT_EQ(nativeToUtf8(nested.ext), "md");
}

TEST(DirectoryWalk, KeepsTheRootAsWrittenAndAddsOneSeparator) {
  TempDir dir;
  writeFile(systemPath(dir / "a.txt"), "x");
  writeFile(systemPath(dir / "sub/b.txt"), "x");
  // The root already ends in a separator, so joining must not add a second: the file is
  // root/a.txt, not root//a.txt. Below the root, a parent carries no trailing separator.
  const std::string withSlash = systemPath(dir.path() + "/");
  const auto found = walkAll(withSlash);
  ASSERT_THAT(paths(found), UnorderedElementsAre(withSlash + "a.txt", systemPath(withSlash + "sub/b.txt")));
  EXPECT_EQ(nativeToUtf8(found.at(withSlash + "a.txt").parent), withSlash);  // the root string unchanged
  EXPECT_EQ(nativeToUtf8(found.at(systemPath(withSlash + "sub/b.txt")).parent), withSlash + "sub");

  // A relative root stays relative.
  ScopedCurrentDir here(dir.path());
  EXPECT_THAT(paths(walkAll("sub")), ElementsAre(systemPath("sub/b.txt")));
}

TEST(DirectoryWalk, SkipsSystemFoldersBelowTheRootOnlyWhenAsked) {
  TempDir dir;
  writeFile(systemPath(dir / "Temp/keep.txt"), "x");  // the root's own name never counts
  const std::string root = systemPath(dir / "Temp");
  // The three folders to skip lie at different depths, and two differ in case from their usual
  // spelling, so names are matched at every level and without regard to case. Only whole names
  // count: temp.old and temps are kept.
  writeFile(root + "/Node_Modules/lib.js", "x");
  writeFile(root + "/a/.git/config", "x");
  writeFile(root + "/a/b/WINDOWS/sys.ini", "x");
  writeFile(root + "/temp.old/kept.txt", "x");
  writeFile(root + "/a/temps/kept.txt", "x");
  EXPECT_THAT(paths(walkAll(root, /*skipSystem=*/true)),
              UnorderedElementsAre(systemPath(root + "/keep.txt"), systemPath(root + "/temp.old/kept.txt"),
                                   systemPath(root + "/a/temps/kept.txt")));
  // Without skipping, all six files come back: the three kept above and one from each system
  // folder.
  EXPECT_EQ(walkAll(root, /*skipSystem=*/false).size(), 6u);
}

TEST(DirectoryWalk, RootsThatCannotBeListedGiveNothing) {
  TempDir dir;
  writeFile(systemPath(dir / "file.txt"), "x");
  const std::string roots[] = {systemPath(dir / "missing"), systemPath(dir / "file.txt"), systemPath(dir / "file.txt/below"), ""};
  for (const std::string& root : roots) {
    // A fresh state for each root, so the counter and the message can only come from this walk.
    ScanState state;
    EXPECT_THAT(walkAll(optionsFor(root), state), IsEmpty()) << root;
    EXPECT_EQ(state.scanned.load(), 0);
    EXPECT_EQ(state.copyMessage(), root);  // the walk still said what it tried
  }
}

TEST(DirectoryWalk, PassesOverFoldersThatCannotBeListed) {
  TempDir dir;
  writeFile(systemPath(dir / "a/one.txt"), "x");
  writeFile(systemPath(dir / "b/two.txt"), "x");
  writeFile(systemPath(dir / "b/c/three.txt"), "x");
  writeFile(systemPath(dir / "top.txt"), "x");
  {
    // The predicate returns true for the folder whose listing is to fail. Since b is never listed,
    // b/c is not discovered either, and three.txt goes missing along with two.txt.
    ScopedFaults faults({[&](const NativeString& path) { return path == native(systemPath(dir / "b")); }, false, nullptr});
    EXPECT_THAT(paths(walkAll(dir.path())), UnorderedElementsAre(systemPath(dir / "top.txt"), systemPath(dir / "a/one.txt")));
  }
  {
    ScopedFaults faults({[&](const NativeString& path) { return path == native(dir.path()); }, false, nullptr});
    EXPECT_THAT(walkAll(dir.path()), IsEmpty());
  }
}

// What a walk reports decides what a rescan may remove: the folders it could
// not list (as it spelled them), whether the root was listed, whether it ran
// to its end.
WalkReport walkReporting(const std::string& root, ScanState& state) {
  // Nothing takes from this queue while the walk runs on the same thread, so its capacity must
  // exceed the number of candidates; otherwise a push would wait for room that never comes.
  BlockingQueue<Candidate> queue(scan_test::kRoomyQueue, &state.cancelRequested);
  WalkReport report;
  walkDirectory(optionsFor(root), queue, state, report);
  return report;
}

TEST(DirectoryWalkReport, NamesTheFoldersItCouldNotList) {
  TempDir dir;
  writeFile(systemPath(dir / "a/one.txt"), "x");
  writeFile(systemPath(dir / "b/two.txt"), "x");
  writeFile(systemPath(dir / "b/c/three.txt"), "x");
  writeFile(systemPath(dir / "d/e/four.txt"), "x");
  // One failing folder lies directly below the root and one a level deeper. b/c is not expected in
  // the report, because the walk never learns of it.
  ScopedFaults faults({[&](const NativeString& path) { return path == native(systemPath(dir / "b")) || path == native(systemPath(dir / "d/e")); }, false, nullptr});
  // Both spellings of the root must report the same folder paths, with a single separator after
  // the root.
  for (const std::string& root : {dir.path(), systemPath(dir.path() + "/")}) {
    ScanState state;
    const WalkReport report = walkReporting(root, state);
    EXPECT_TRUE(report.finished) << root;
    EXPECT_TRUE(report.rootListed);
    EXPECT_FALSE(report.unlistedOverflow);
    EXPECT_THAT(report.unlistedFolders, UnorderedElementsAre(native(systemPath(dir / "b")), native(systemPath(dir / "d/e"))))
        << root;
  }
}

TEST(DirectoryWalkReport, ARootThatCannotBeListedIsNotCountedAsListed) {
  TempDir dir;
  writeFile(systemPath(dir / "file.txt"), "x");
  for (const std::string& root : {systemPath(dir / "missing"), systemPath(dir / "file.txt"), std::string()}) {
    ScanState state;
    const WalkReport report = walkReporting(root, state);
    // A failed root shows only in rootListed; it is not added to the unlisted folders, so a caller
    // has to check both.
    EXPECT_FALSE(report.rootListed) << root;
    EXPECT_THAT(report.unlistedFolders, IsEmpty()) << root;
  }
  ScanState state;
  EXPECT_TRUE(walkReporting(dir.path(), state).rootListed);
}

TEST(DirectoryWalkReport, ACancelledWalkIsNotFinished) {
  TempDir dir;
  writeFile(systemPath(dir / "a/one.txt"), "x");
  writeFile(systemPath(dir / "b/two.txt"), "x");
  ScanState state;
  // The cancel comes while the walk opens its first subfolder.
  ScopedFaults faults({[&](const NativeString& path) {
                         // The root is let through, so it counts as listed; the first other path
                         // sets the flag. Returning false means no listing is made to fail, so the
                         // unfinished report is due to the cancel alone.
                         if (path != native(dir.path())) state.cancelRequested = true;
                         return false;
                       },
                       false, nullptr});
  const WalkReport report = walkReporting(dir.path(), state);
  EXPECT_TRUE(report.rootListed);
  EXPECT_FALSE(report.finished);
}

TEST(DirectoryWalk, HandlesVeryDeepTreesWithoutRecursion) {
  if (runningUnderWine()) GTEST_SKIP() << "Wine takes minutes for 1,500 nested folders; the walk is the same code on every system";
  // Removing many folders is slow on some disks; a tmpfs, where there is
  // one, keeps this quick.
  std::optional<ScopedEnv> tmp;
  // Set before the TempDir is constructed. Being declared earlier, it is also destroyed later, so
  // the variable still holds while the tree is removed.
  if (fs::is_directory("/dev/shm")) tmp.emplace("TMPDIR", "/dev/shm");
  TempDir dir;
  constexpr int kDepth = 1500;  // far deeper than a recursive walk's stack would like
  std::string deep = dir.path();
  // Each level adds only two bytes, about 3,000 in all, so full paths still fit within PATH_MAX
  // and the depth alone is tested.
  for (int i = 0; i < kDepth; ++i) {
    deep += "/d";
    fs::create_directory(deep);
  }
  writeFile(deep + "/bottom.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(systemPath(deep + "/bottom.txt")));
}

// A huge folder streams through a small queue: the walk waits for the
// consumer instead of gathering the folder in memory.
TEST(DirectoryWalk, StreamsAHugeFolderThroughABoundedQueue) {
  if (runningUnderWine()) GTEST_SKIP() << "Wine takes over a minute for 20,000 files; the walk is the same code on every system";
  TempDir dir;
  constexpr int kFiles = 20000;
  fs::create_directory(systemPath(dir / "big"));
  for (int i = 0; i < kFiles; ++i) writeFile(systemPath(dir / ("big/f" + std::to_string(i))), "");
  ScanState state;
  // 16 places for 20,000 files, so the walk can only finish if the consumer keeps taking; the
  // thread must be running before walkDirectory is called.
  BlockingQueue<Candidate> queue(16, &state.cancelRequested);
  std::atomic<int> consumed{0};
  std::thread consumer([&] {
    Candidate candidate;
    while (queue.pop(candidate)) ++consumed;
  });
  walkDirectory(optionsFor(dir.path()), queue, state);
  // Closing makes pop return false once the queue is drained, which ends the consumer's loop and
  // lets join return. It must not come before the walk is over, as a closed queue refuses pushes.
  queue.close();
  consumer.join();
  EXPECT_EQ(consumed.load(), kFiles);
  // Only files are counted: the folder big adds nothing to the total.
  EXPECT_EQ(state.scanned.load(), kFiles);
}

TEST(DirectoryWalk, ACancelBeforeTheWalkListsNothing) {
  TempDir dir;
  writeFile(systemPath(dir / "a.txt"), "x");
  ScanState state;
  // The queue watches this same flag, so it is set before either the queue or the walk exists.
  state.cancelRequested = true;
  BlockingQueue<Candidate> queue(16, &state.cancelRequested);
  walkDirectory(optionsFor(dir.path()), queue, state);
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.copyMessage(), "");
}

// The consumer cancels after taking a few candidates of a large folder;
// the walk stops within an entry (or a refused push) of that.
TEST(DirectoryWalk, ACancelDuringALargeFolderStopsItPromptly) {
  TempDir dir;
  constexpr int kFiles = 2000;
  constexpr int kTakenBeforeCancel = 10;
  constexpr size_t kCapacity = 4;
  for (int i = 0; i < kFiles; ++i) writeFile(systemPath(dir / ("f" + std::to_string(i))), "");
  ScanState state;
  BlockingQueue<Candidate> queue(kCapacity, &state.cancelRequested);
  std::thread consumer([&] {
    Candidate candidate;
    // The count is tested before pop, so exactly ten candidates are taken and an eleventh is never
    // waited for.
    for (int taken = 0; taken < kTakenBeforeCancel && queue.pop(candidate); ++taken) {
    }
    // From here on nobody makes room in the queue. A walk waiting in push is released by this flag
    // alone, as the queue is not closed.
    state.cancelRequested = true;
  });
  const auto started = std::chrono::steady_clock::now();
  walkDirectory(optionsFor(dir.path()), queue, state);
  // Taken before the join, so only the walk itself is timed.
  const auto elapsed = std::chrono::steady_clock::now() - started;
  consumer.join();
  // Ten taken, four waiting in the queue and one whose push was refused make at most 15 of the
  // 2,000 files.
  EXPECT_LE(state.scanned.load(), kTakenBeforeCancel + static_cast<int>(kCapacity) + 1);
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

}  // namespace
