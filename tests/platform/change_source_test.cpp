// The system's change source (inotify) on real trees: what it reports for
// files and folders made, written, deleted, renamed and moved, which
// folders it watches (new ones too, moved ones under their new names,
// none through a link or below a skipped folder), and that a raised wake
// signal ends a wait.

#include "platform/change_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/wake_signal.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// Long enough for any change to be reported; reached only on a fault.
constexpr auto kPatience = std::chrono::seconds(30);

// The fields of a ChangeEvent that the tests compare. In the expected values newPath is empty
// except for a move.
struct Seen {
  ChangeKind kind;
  std::string path;
  std::string newPath;
  bool operator==(const Seen& other) const {
    return kind == other.kind && path == other.path && newPath == other.newPath;
  }
};

// GoogleTest finds this by its name and prints the kind's number and the paths when a check fails,
// instead of raw bytes.
void PrintTo(const Seen& seen, std::ostream* out) {
  *out << static_cast<int>(seen.kind) << " " << seen.path << (seen.newPath.empty() ? "" : " -> ") << seen.newPath;
}

class ChangeSourceTest : public ::testing::Test {
 protected:
  // The watched root is a folder inside the temporary one, so tests can put files beside it,
  // outside the watch, and rename across the border. It has to exist before open().
  ChangeSourceTest() : root(dir.path() + "/root") { fs::create_directories(root); }
  // Runs before the members are destroyed, so `stop` and `wake`, which were given to the source,
  // still exist when it is closed. A test that never got a handle has nothing to close.
  ~ChangeSourceTest() override {
    if (handle) access.close(handle);
  }

  // Tests lay out their starting files before this call; changes made afterwards are what they
  // wait for. Without `skip` no folder is left out.
  void open(std::function<bool(NativeStringView)> skip = {}) {
    std::vector<WatchedTree> trees{{root, std::move(skip)}};
    handle = access.open(trees, stop, wake);
    ASSERT_NE(handle, nullptr);
  }

  // Waits until a change like `wanted` is reported; everything reported
  // meanwhile is kept in `seen`.
  bool waitFor(const Seen& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Looks through everything reported so far, so a change that arrived during an earlier wait
    // counts at once. The same change happening a second time can therefore not be waited for.
    while (std::find(seen.begin(), seen.end(), wanted) == seen.end()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::vector<ChangeEvent> events;
      // The short timeout brings the loop back to the deadline check even when nothing is
      // reported.
      if (!access.wait(handle, events, 100)) return false;
      for (const ChangeEvent& event : events) {
        seen.push_back({event.kind, event.path, event.newPath});
        if (event.kind == ChangeKind::kLost) lostCount++;
      }
    }
    return true;
  }

  std::string at(const std::string& relative) const { return root + "/" + relative; }

  // `root` is made from dir.path(), so `dir` must stay declared before it.
  TempDir dir;
  const std::string root;
  ChangeSourceAccess access = systemChangeSource();
  std::atomic<bool> stop{false};
  WakeSignal wake;
  ChangeSourceHandle handle = nullptr;
  std::vector<Seen> seen;
  int lostCount = 0;
};

TEST_F(ChangeSourceTest, FilesMadeWrittenAndDeleted) {
  open();
  writeFile(at("a.txt"), "one");
  // Each change is awaited before the next is made, so the source cannot see several at once and
  // report them as fewer.
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("a.txt"), ""}));
  writeFile(at("a.txt"), "two");
  ASSERT_TRUE(waitFor({ChangeKind::kModified, at("a.txt"), ""}));
  fs::remove(at("a.txt"));
  ASSERT_TRUE(waitFor({ChangeKind::kRemoved, at("a.txt"), ""}));
  fs::last_write_time(root, fs::file_time_type::clock::now());  // a folder's own times: nothing to report
  EXPECT_EQ(lostCount, 0);
}

TEST_F(ChangeSourceTest, ARenameIsOneMoveAndSoIsAMoveBetweenFolders) {
  writeFile(at("a/x.txt"), "x");
  fs::create_directories(at("b"));
  open();
  // inotify reports a rename as two halves, one for the old name and one for the new. The source
  // has to join them into one kMoved, also when the halves come from two folders as below.
  fs::rename(at("a/x.txt"), at("a/y.txt"));
  ASSERT_TRUE(waitFor({ChangeKind::kMoved, at("a/x.txt"), at("a/y.txt")}));
  fs::rename(at("a/y.txt"), at("b/y.txt"));
  ASSERT_TRUE(waitFor({ChangeKind::kMoved, at("a/y.txt"), at("b/y.txt")}));
  // An old name reported as removed would mean the halves were not joined.
  EXPECT_THAT(seen, Not(Contains(Seen{ChangeKind::kRemoved, at("a/x.txt"), ""})));
}

TEST_F(ChangeSourceTest, NewFoldersAreWatchedAndMovedOnesUnderTheirNewNames) {
  open();
  // `deeper` may exist before `new` is being watched, so only `new` is waited for. The file
  // written next shows that the inner folder was picked up as well.
  fs::create_directories(at("new/deeper"));
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("new"), ""}));
  writeFile(at("new/deeper/f.txt"), "f");
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("new/deeper/f.txt"), ""}));
  fs::rename(at("new"), at("renamed"));
  ASSERT_TRUE(waitFor({ChangeKind::kMoved, at("new"), at("renamed")}));
  // An inotify watch stays with the folder itself and not with its path. A file two levels down
  // checks that the folders inside the moved one are reported under the new name too.
  writeFile(at("renamed/deeper/g.txt"), "g");
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("renamed/deeper/g.txt"), ""}));
}

TEST_F(ChangeSourceTest, MovedInIsNewAndMovedOutIsGoneAndNoLongerWatched) {
  writeFile(dir / "outside/in/sub/a.txt", "a");
  writeFile(at("leaving/sub/b.txt"), "b");
  open();
  // Only the arriving half of this rename happens in a watched folder, so there is no old name to
  // report and it counts as a creation. Moving `leaving` out gives only the departing half, a
  // removal.
  fs::rename(dir / "outside/in", at("in"));
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("in"), ""}));
  writeFile(at("in/sub/c.txt"), "c");  // its folders are watched now
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("in/sub/c.txt"), ""}));
  fs::rename(at("leaving"), dir / "outside/leaving");
  ASSERT_TRUE(waitFor({ChangeKind::kRemoved, at("leaving"), ""}));
  writeFile(dir / "outside/leaving/sub/d.txt", "d");
  // Written after d.txt, so once the marker is reported, a report of d.txt would already be in
  // `seen`. This gives the check for silence an end without a fixed sleep.
  writeFile(at("marker.txt"), "m");
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("marker.txt"), ""}));
  for (const Seen& s : seen) EXPECT_EQ(s.path.find("d.txt"), std::string::npos) << s.path;
}

TEST_F(ChangeSourceTest, SkippedFoldersAndLinksAreNotWatched) {
  writeFile(at("node_modules/pkg/a.js"), "a");
  writeFile(dir / "outside/b.txt", "b");
  // The function is given a folder's bare name, not its path.
  open([](NativeStringView name) { return name == "node_modules"; });
  fs::create_directory_symlink(dir / "outside", at("link"));
  // The link itself is a new entry in the root and is reported; what changes behind it is not.
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("link"), ""}));
  writeFile(at("node_modules/pkg/c.js"), "c");
  writeFile(dir / "outside/d.txt", "d");
  fs::create_directories(at("node_modules/new"));
  writeFile(at("marker.txt"), "m");
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("marker.txt"), ""}));
  for (const Seen& s : seen) {
    EXPECT_EQ(s.path.find("node_modules"), std::string::npos) << s.path;
    EXPECT_EQ(s.path.find("d.txt"), std::string::npos) << s.path;
  }
}

TEST_F(ChangeSourceTest, RenamedToASkippedNameIsGoneAndBackIsNew) {
  writeFile(at("build/out.txt"), "o");
  open([](NativeStringView name) { return name == "temp"; });
  // The folder is still below the root, but under a name that is skipped, so it is reported as
  // removed and not as moved.
  fs::rename(at("build"), at("temp"));
  ASSERT_TRUE(waitFor({ChangeKind::kRemoved, at("build"), ""}));
  writeFile(at("temp/ignored.txt"), "i");
  fs::rename(at("temp"), at("output"));
  // The source let go of the folder while it was skipped, so its return is a creation. ignored.txt
  // comes back with it but is not reported by name.
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("output"), ""}));
  writeFile(at("output/seen.txt"), "s");
  ASSERT_TRUE(waitFor({ChangeKind::kCreated, at("output/seen.txt"), ""}));
  for (const Seen& s : seen) EXPECT_EQ(s.path.find("ignored"), std::string::npos) << s.path;
}

TEST_F(ChangeSourceTest, ARaisedWakeSignalEndsAWait) {
  open();
  // The raise may come before the wait begins or during it. Both end the wait, because the signal
  // stays raised until it is cleared.
  std::thread raiser([this] { wake.raise(); });
  std::vector<ChangeEvent> events;
  EXPECT_TRUE(access.wait(handle, events, -1));  // would sleep for ever without the raise
  raiser.join();
  // A wait can succeed without any change, so a caller must be ready for an empty list.
  EXPECT_TRUE(events.empty());
}

TEST_F(ChangeSourceTest, OpeningStopsWhenAskedTo) {
  for (int i = 0; i < 20; ++i) fs::create_directories(at("d" + std::to_string(i)));
  // Set before the call, so opening gives up and returns null. `handle` is left null and the
  // destructor closes nothing.
  stop = true;
  std::vector<WatchedTree> trees{{root, {}}};
  EXPECT_EQ(access.open(trees, stop, wake), nullptr);
}

TEST_F(ChangeSourceTest, AMissingRootGivesASourceWithNothingToReport) {
  std::vector<WatchedTree> trees{{dir / "missing", {}}};
  handle = access.open(trees, stop, wake);
  // A root that does not exist is no failure: the source opens, and a wait with timeout 0 returns
  // at once with nothing.
  ASSERT_NE(handle, nullptr);
  std::vector<ChangeEvent> events;
  EXPECT_TRUE(access.wait(handle, events, 0));
  EXPECT_TRUE(events.empty());
}

TEST_F(ChangeSourceTest, TheWatchLimitAdviceNamesTheLimitAndHowToRaiseIt) {
  const std::string advice = watchLimitAdvice();
  EXPECT_THAT(advice, ::testing::HasSubstr("fs.inotify.max_user_watches"));
  EXPECT_THAT(advice, ::testing::HasSubstr("sudo sysctl fs.inotify.max_user_watches="));
}

TEST(WakeSignal, StaysRaisedUntilCleared) {
  WakeSignal wake;
  ASSERT_TRUE(wake.ok());
  EXPECT_FALSE(wake.wait(0));
  wake.raise();
  wake.raise();
  EXPECT_TRUE(wake.wait(0));
  // Waiting does not use the signal up; if it did, this wait without a timeout would never return.
  // A single clear() then undoes both raises.
  EXPECT_TRUE(wake.wait(-1));
  wake.clear();
  EXPECT_FALSE(wake.wait(0));
}

}  // namespace
