// The main screen's parts about watching: the "Watch for changes" box
// beside the scan options, and the watcher's status line (what is
// watched, the changes applied, the watch limit's advice).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/app_fixture.h"
#include "app/app_state.h"
#include "app/index_control.h"
#include "app/lifecycle.h"
#include "app/watch_control.h"
#include "headless.h"
#include "scan/fake_change_source.h"

namespace {

using app_test::AppTest;
using app_test::waitFor;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts each test with one file in the tree and a fake change source, so the test itself decides
// which changes arrive and when.
class WatchStatus : public AppTest {
 protected:
  WatchStatus() : tree_(dir_ / "tree") { writeFile(tree_ + "/a.txt", "alpha words"); }

  void scanAndWatch() {
    ASSERT_TRUE(ensureData());
    setRoot(tree_);
    startScan();
    // The condition runs the frame tasks itself because no frame is drawn during the wait; it
    // holds once the scan has ended and the watcher reports that it is watching.
    ASSERT_TRUE(waitFor([] {
      runFrameTasks(0);
      return !g_state.running && g_watchState.watching.load();
    }));
  }

  const std::string tree_;
  // Declared before installed_, which is built from it: members are destroyed in reverse order, so
  // the source outlives its installation.
  scan_test::FakeChangeSource source_;
  scan_test::ScopedFakeChangeSource installed_{source_};
  HeadlessUi ui_;
};

TEST_F(WatchStatus, TheBoxIsBesideTheScanOptions) {
  ASSERT_TRUE(ensureData());
  const std::string text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("Read text content"));
  EXPECT_THAT(text, HasSubstr("Watch for changes"));
  EXPECT_THAT(text, Not(HasSubstr("Watching")));
}

TEST_F(WatchStatus, TheStatusLineSaysWhatIsWatchedAndTheChangesApplied) {
  scanAndWatch();
  std::string text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("Done  1 scanned"));
  // C2 B7 is the UTF-8 middle dot. The file found by the scan does not count as an applied change.
  EXPECT_THAT(text, HasSubstr("Watching " + tree_ + " \xC2\xB7 0 changes applied"));

  writeFile(tree_ + "/b.txt", "bravo words");
  ChangeEvent made;
  made.kind = ChangeKind::kCreated;
  made.path = tree_ + "/b.txt";
  source_.push(made);
  // Drawing before the counter reaches 1 could still show the old count.
  ASSERT_TRUE(waitFor([] { return g_watchState.applied.load() == 1; }));
  EXPECT_THAT(ui_.frames(), HasSubstr("Watching " + tree_ + " \xC2\xB7 1 change applied"));

  source_.push(scan_test::lost(0, tree_, LossReason::kWatchLimit));
  ASSERT_TRUE(waitFor([] { return g_watchState.limitReached.load(); }));
  text = ui_.frames();
  EXPECT_THAT(text, HasSubstr("fs.inotify.max_user_watches"));

  // The flag is set first, then watchChangesToggled() acts on the change; both the status line and
  // the limit's advice must then be gone.
  g_watchChanges = false;
  watchChangesToggled();
  text = ui_.frames();
  EXPECT_THAT(text, Not(HasSubstr("Watching")));
  EXPECT_THAT(text, Not(HasSubstr("max_user_watches")));
}

}  // namespace
