// Coalescing of changes: a path changed many times is looked at once, when
// it has been quiet (or has waited its longest); moves keep their order
// and carry what waits along; lost changes become rescans that cover one
// another; a flood past capacity becomes a rescan of its tree.

#include "scan/pending_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fixed start that all times are counted from; the tests pass the time in, so none of them
// sleeps or reads a clock.
const WatchClock::time_point t0 = WatchClock::time_point(1h);

// The tree index keeps its default, so a test with a second tree has to set it. newPath matters
// for moves only.
ChangeEvent event(ChangeKind kind, const std::string& path, const std::string& newPath = "") {
  ChangeEvent e;
  e.kind = kind;
  e.path = native(path);
  e.newPath = native(newPath);
  return e;
}

// With these values a check is due 500 ms after the last change of its path, but no later than
// 5000 ms after the first.
SettleTimes times() {
  SettleTimes t;
  t.quiet = 500ms;
  t.longest = 5000ms;
  return t;
}

// Takes the due checks out of `pending`, so a second call returns only what is still waiting. The
// order of takeDue is kept.
std::vector<std::string> duePaths(PendingChanges& pending, WatchClock::time_point now, size_t limit = 100) {
  std::vector<PathCheck> checks;
  pending.takeDue(now, limit, checks);
  std::vector<std::string> out;
  for (const PathCheck& check : checks) out.push_back(nativeToUtf8(check.path));
  return out;
}

// The last of the 100 changes comes at 990 ms and restarts the quiet time, which makes the check
// due at 1490 ms. It is handed out at exactly that time and not 1 ms earlier.
TEST(PendingChanges, ManyChangesAreOneCheckDueWhenQuiet) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  for (int i = 0; i < 100; ++i) pending.add(event(ChangeKind::kModified, "/r/log.txt"), t0 + i * 10ms);
  EXPECT_EQ(pending.checkCount(), 1u);
  WatchClock::time_point due;
  ASSERT_TRUE(pending.nextDue(due));
  EXPECT_EQ(due, t0 + 990ms + 500ms);
  EXPECT_THAT(duePaths(pending, t0 + 1489ms), IsEmpty());
  EXPECT_THAT(duePaths(pending, t0 + 1490ms), ElementsAre("/r/log.txt"));
  EXPECT_TRUE(pending.empty());
}

// Changes come every 100 ms up to 6000 ms, so the quiet time alone would give 6500 ms; the first
// change plus the longest wait gives 5000 ms and wins. Changes after that limit do not move it
// while the check has not been taken.
TEST(PendingChanges, APathNeverQuietIsDueAfterItsLongestWait) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  for (int i = 0; i <= 60; ++i) pending.add(event(ChangeKind::kModified, "/r/busy.log"), t0 + i * 100ms);
  WatchClock::time_point due;
  ASSERT_TRUE(pending.nextDue(due));
  EXPECT_EQ(due, t0 + 5000ms);
  EXPECT_THAT(duePaths(pending, t0 + 6000ms), ElementsAre("/r/busy.log"));
  // Changed again afterwards: a new wait from then on.
  pending.add(event(ChangeKind::kModified, "/r/busy.log"), t0 + 6100ms);
  // Taking the check forgot its first change, so the quiet time counts again: 6100 + 500 ms.
  ASSERT_TRUE(pending.nextDue(due));
  EXPECT_EQ(due, t0 + 6600ms);
}

// The checks are due at 500 ms (c), 520 ms (b) and 530 ms (a), an order that is neither that of
// adding nor that of the names. What the limit cuts off stays for the next call.
TEST(PendingChanges, DueChecksComeEarliestFirstAndAtMostTheLimit) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  pending.add(event(ChangeKind::kModified, "/r/b"), t0 + 20ms);
  pending.add(event(ChangeKind::kModified, "/r/a"), t0 + 30ms);
  pending.add(event(ChangeKind::kModified, "/r/c"), t0);
  EXPECT_THAT(duePaths(pending, t0 + 1s, 2), ElementsAre("/r/c", "/r/b"));
  EXPECT_THAT(duePaths(pending, t0 + 1s, 2), ElementsAre("/r/a"));
}

// Changes of one path share one check, and walkFolder stays set once a change asks for it: /r/c is
// modified first and created afterwards. A removal sets it as well, so only /r/m goes without.
TEST(PendingChanges, OnlyAnArrivalWalksAFolder) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  pending.add(event(ChangeKind::kModified, "/r/m"), t0);
  pending.add(event(ChangeKind::kModified, "/r/c"), t0);
  pending.add(event(ChangeKind::kCreated, "/r/c"), t0);
  pending.add(event(ChangeKind::kRemoved, "/r/d"), t0);
  std::vector<PathCheck> checks;
  pending.takeDue(t0 + 1s, 10, checks);
  ASSERT_EQ(checks.size(), 3u);
  for (const PathCheck& check : checks) EXPECT_EQ(check.walkFolder, nativeToUtf8(check.path) != "/r/m") << nativeToUtf8(check.path);
}

// Waiting checks are renamed when the move is added; otherwise they would look at paths that no
// longer exist. /r/dir-2 only shares the beginning of the name and keeps its path.
TEST(PendingChanges, AMoveCarriesWhatWaitsAtItsOldPlace) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  pending.add(event(ChangeKind::kModified, "/r/dir/a.txt"), t0);
  pending.add(event(ChangeKind::kModified, "/r/dir/sub/b.txt"), t0);
  pending.add(event(ChangeKind::kModified, "/r/dir-2/c.txt"), t0);
  pending.add(event(ChangeKind::kModified, "/r/dir"), t0);
  pending.add(event(ChangeKind::kMoved, "/r/dir", "/r/new"), t0 + 10ms);
  // A move is there to be taken at once, without a quiet time.
  EXPECT_TRUE(pending.hasUrgent());
  PathMove move;
  ASSERT_TRUE(pending.takeMove(move));
  EXPECT_EQ(nativeToUtf8(move.from), "/r/dir");
  EXPECT_EQ(nativeToUtf8(move.to), "/r/new");
  std::vector<std::string> due = duePaths(pending, t0 + 1s);
  // Sorted because checks from the same moment are due together, and their order is not what is
  // tested.
  std::sort(due.begin(), due.end());
  EXPECT_THAT(due, ElementsAre("/r/dir-2/c.txt", "/r/new", "/r/new/a.txt", "/r/new/sub/b.txt"));
}

// The second move takes what the first one brought to /r/b, and the third fills the place the
// first one left. In another order they would move the wrong files.
TEST(PendingChanges, MovesKeepTheirOrder) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  pending.add(event(ChangeKind::kMoved, "/r/a", "/r/b"), t0);
  pending.add(event(ChangeKind::kMoved, "/r/b", "/r/c"), t0);
  pending.add(event(ChangeKind::kMoved, "/r/x", "/r/a"), t0);
  std::vector<std::string> order;
  PathMove move;
  while (pending.takeMove(move)) order.push_back(nativeToUtf8(move.from) + ">" + nativeToUtf8(move.to));
  EXPECT_THAT(order, ElementsAre("/r/a>/r/b", "/r/b>/r/c", "/r/x>/r/a"));
}

// In byte order /r/f-x sorts between /r/f and /r/f/a, so the paths below a folder do not follow it
// in one unbroken run.
TEST(PendingChanges, AWalkDropsWhatWaitsAtAndBelowItsFolderOnly) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  for (const char* path : {"/r/f", "/r/f/a", "/r/f/b/c", "/r/f2", "/r/f-x", "/r/g"}) {
    pending.add(event(ChangeKind::kModified, path), t0);
  }
  pending.dropUnder(TW_NATIVE("/r/f"));
  std::vector<std::string> due = duePaths(pending, t0 + 1s);
  std::sort(due.begin(), due.end());
  EXPECT_THAT(due, ElementsAre("/r/f-x", "/r/f2", "/r/g"));
}

// A lost event asks for a rescan of its path just as addRescan does. Before /r/a arrives, /r/a/b
// and /r/a/c wait side by side; it then replaces both. The rescan of /s belongs to the other tree
// and stays.
TEST(PendingChanges, LostChangesBecomeRescansThatCoverOneAnother) {
  PendingChanges pending(times(), {TW_NATIVE("/r"), TW_NATIVE("/s")});
  ChangeEvent lost = event(ChangeKind::kLost, "/r/a/b");
  pending.add(lost, t0);
  pending.addRescan(0, TW_NATIVE("/r/a/c"));
  pending.addRescan(0, TW_NATIVE("/r/a/b/deeper"));  // covered by /r/a/b
  pending.addRescan(0, TW_NATIVE("/r/a"));           // covers both
  pending.addRescan(1, TW_NATIVE("/s"));
  EXPECT_TRUE(pending.hasUrgent());
  std::vector<std::string> folders;
  for (const FolderRescan& rescan : pending.takeRescans()) folders.push_back(nativeToUtf8(rescan.folder));
  EXPECT_THAT(folders, ElementsAre("/r/a", "/s"));
  EXPECT_TRUE(pending.empty());
}

TEST(PendingChanges, AFloodPastCapacityBecomesARescanOfItsTree) {
  PendingChanges pending(times(), {TW_NATIVE("/r"), TW_NATIVE("/s")}, /*capacity=*/3);
  ChangeEvent inS = event(ChangeKind::kModified, "/s/other");
  // The index of /s in the list of roots given above.
  inS.tree = 1;
  pending.add(inS, t0);
  ChangeEvent inR = event(ChangeKind::kModified, "");
  for (const char* path : {"/r/1", "/r/2", "/r/3"}) {
    inR.path = native(path);
    pending.add(inR, t0);
  }
  // With /s/other, /r/1 and /r/2 the capacity of 3 is used up, so /r/3 turns the waiting checks of
  // /r into one rescan of its root.
  std::vector<FolderRescan> rescans = pending.takeRescans();
  ASSERT_EQ(rescans.size(), 1u);
  EXPECT_EQ(nativeToUtf8(rescans[0].folder), "/r");
  EXPECT_THAT(duePaths(pending, t0 + 1s), ElementsAre("/s/other")) << "the other tree keeps its own";
}

// The rescan gets its new path when the move is added, before anyone takes that move; the old
// folder could no longer be listed.
TEST(PendingChanges, APendingRescanFollowsAMoveOfItsFolder) {
  PendingChanges pending(times(), {TW_NATIVE("/r")});
  pending.addRescan(0, TW_NATIVE("/r/old/part"));
  pending.add(event(ChangeKind::kMoved, "/r/old", "/r/new"), t0);
  std::vector<FolderRescan> rescans = pending.takeRescans();
  ASSERT_EQ(rescans.size(), 1u);
  EXPECT_EQ(nativeToUtf8(rescans[0].folder), "/r/new/part");
}

struct UnderCase {
  const char* path;
  const char* folder;
  bool under;
};

// A folder may end in a separator or be the root itself. An empty folder name contains nothing,
// rather than everything.
TEST(PendingChanges, AtOrUnderIsAboutWholeNames) {
  const UnderCase cases[] = {
      {"/data", "/data", true},       {"/data/x", "/data", true},   {"/data/x/y", "/data", true},
      {"/data2/x", "/data", false},   {"/dat", "/data", false},     {"/data-x", "/data", false},
      {"/data/x", "/data/", true},    {"/x", "/", true},            {"/data", "", false},
  };
  for (const UnderCase& c : cases) EXPECT_EQ(isAtOrUnder(native(c.path), native(c.folder)), c.under) << c.path << " in " << c.folder;
}

}  // namespace
