// The watcher with a scripted change source: changes the system lost (a
// queue overflow, folders past the watch limit) are found by rescans, and
// text handed over from other threads is written by the watcher's own
// thread, never inside or beside its transactions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scan/fake_change_source.h"
#include "scan/watch_fixtures.h"
#include "scan/watcher_faults_fixture.h"

namespace {

namespace fs = std::filesystem;
using scan_test::FakeChangeSource;
using scan_test::lost;
using scan_test::ScopedFakeChangeSource;
using scan_test::waitUntil;
using scan_test::WatcherFaults;
using scan_test::WatchTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builds a modification event by hand for the scripted source. Only the kind and the path are set,
// the path converted by native; the other fields keep their defaults.
ChangeEvent modified(const std::string& path) {
  ChangeEvent event;
  event.kind = ChangeKind::kModified;
  event.path = native(path);
  return event;
}

TEST_F(WatcherFaults, TheSourceWatchesTheRootWithTheSkipRules) {
  scanAndWatch();
  ASSERT_EQ(source.opens(), 1);
  const std::vector<WatchedTree> trees = source.trees();
  // Fatal on failure, because the lines below index trees[0].
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(trees[0].root, native(root));
  ASSERT_TRUE(trees[0].skipFolder);
  EXPECT_TRUE(trees[0].skipFolder(TW_NATIVE("node_modules")));
  // The capital G checks that the skip rules ignore case: ".Git" is skipped just as ".git" would
  // be.
  EXPECT_TRUE(trees[0].skipFolder(TW_NATIVE(".Git")));
  EXPECT_FALSE(trees[0].skipFolder(TW_NATIVE("src")));
  watcher->stop();
  EXPECT_EQ(source.closes(), 1);
}

TEST_F(WatcherFaults, OverflowRescansTheTreeAndNothingIsLost) {
  writeFile(at("kept.txt"), "steady words");
  writeFile(at("edited.txt"), "draft words");
  writeFile(at("sub/gone.txt"), "vanishing words");
  scanAndWatch();
  // Changes whose events the system dropped.
  writeFile(at("edited.txt"), "revised words, longer than before");
  // With the edit above and the new file below, the single loss at the root has to cover three
  // kinds of change: new content, a removal, and a file in a folder that did not exist at the
  // scan.
  fs::remove(at("sub/gone.txt"));
  writeFile(at("sub/deeper/new.txt"), "unannounced words");
  source.push(lost(0, root, LossReason::kOverflow));
  ASSERT_TRUE(settled([&] { return storedPaths() == filesOnDisk(); }));
  // The path comparison above can't prove this one: edited.txt is in the index before and after
  // the rescan, so only its new text shows that it was read again.
  EXPECT_THAT(find("revised"), ElementsAre(at("edited.txt")));
  EXPECT_THAT(find("unannounced"), ElementsAre(at("sub/deeper/new.txt")));
  EXPECT_THAT(find("vanishing"), IsEmpty());
  EXPECT_FALSE(state.limitReached.load()) << "an overflow is no watch limit";
}

TEST_F(WatcherFaults, OverflowWithChangesWaitingLosesNoneOfThem) {
  writeFile(at("a.txt"), "alpha words");
  scanAndWatch();
  writeFile(at("a.txt"), "alpha changed words");
  writeFile(at("b.txt"), "beta words");
  // The loss is pushed between two ordinary changes, so one change is queued ahead of it and one
  // behind. Neither may be dropped when the rescan is taken up.
  source.push(modified(at("a.txt")));
  source.push(lost(0, root, LossReason::kOverflow));
  source.push(modified(at("b.txt")));
  ASSERT_TRUE(settled([&] { return storedPaths() == filesOnDisk(); }));
  EXPECT_THAT(find("changed"), ElementsAre(at("a.txt")));
  EXPECT_THAT(find("beta"), ElementsAre(at("b.txt")));
}

TEST_F(WatcherFaults, AChangeOutsideTheTreeOrBelowASkippedFolderIsIgnored) {
  writeFile(tree / "outside.txt", "stranger words");
  writeFile(at("node_modules/x.txt"), "vendored words");
  scanAndWatch();
  // Both events are pushed straight into the source, past any filtering a real source would do
  // with skipFolder, so it is the watcher itself that has to turn them down.
  source.push(modified(tree / "outside.txt"));
  source.push(modified(at("node_modules/x.txt")));
  writeFile(at("marker.txt"), "marker words");
  // Ignored changes leave no trace to wait for; the marker, pushed last, gives the wait something
  // to see.
  source.push(modified(at("marker.txt")));
  ASSERT_TRUE(settled([&] { return !find("marker").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("marker.txt")));
}

TEST_F(WatcherFaults, TheRootGoneRemovesNothing) {
  writeFile(at("a.txt"), "alpha words");
  scan(options());
  std::atomic<int> taken{0};
  WatchSettings settings = scan_test::quickSettings();
  // The index is expected to stay as it is, so the test needs another sign that its events
  // arrived. It counts them: the removal and the loss make 2.
  settings.onChange = [&](const ChangeEvent&) { taken.fetch_add(1); };
  watch(options(), settings);
  // The root moves to a sibling name, so its old path is missing while the files still exist
  // elsewhere. A missing root must not be read as "all files deleted".
  fs::rename(root, tree / "moved-away");
  ChangeEvent gone;
  gone.kind = ChangeKind::kRemoved;
  gone.path = native(root);
  gone.isFolder = true;
  source.push(gone);
  // A rescan of a root that is missing removes nothing either.
  source.push(lost(0, root, LossReason::kOverflow));
  // Taken in (idle turns false first), then applied.
  ASSERT_TRUE(settled([&] { return taken.load() == 2; }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("a.txt")));
}

// Every statement the writer connection runs, with the thread it ran on.
class WriterThreads {
 public:
  explicit WriterThreads(sqlite3* writer) : writer_(writer) {
    // SQLite keeps the pointer to this object and calls onStatement as each statement starts to
    // run. The object must therefore stay at one address, which is why copying is deleted.
    sqlite3_trace_v2(writer_, SQLITE_TRACE_STMT, &WriterThreads::onStatement, this);
  }
  // An empty mask and a null callback end the tracing, so the connection holds no pointer to a
  // destroyed object. The connection must still be open here.
  ~WriterThreads() { sqlite3_trace_v2(writer_, 0, nullptr, nullptr); }
  WriterThreads(const WriterThreads&) = delete;
  WriterThreads& operator=(const WriterThreads&) = delete;

  // Returns a copy made under the lock, since statements may still be running on another thread.
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  // SQLite calls this on the thread that runs the statement, so the current thread's id is the one
  // to record. The set keeps each id once, however many statements follow.
  static int onStatement(unsigned, void* self, void*, void*) {
    auto* watch = static_cast<WriterThreads*>(self);
    std::lock_guard<std::mutex> lock(watch->mutex_);
    watch->threads_.insert(std::this_thread::get_id());
    return 0;
  }

  sqlite3* writer_;
  std::mutex mutex_;
  std::set<std::thread::id> threads_;  // GUARDED_BY(mutex_)
};

TEST_F(WatcherFaults, TextPostedFromOtherThreadsIsWrittenByTheWatcherAlone) {
  constexpr int kFiles = 300;
  // Two separate groups of files: the busy ones are rewritten on disk, the quiet ones only get
  // posted text. No reread of a changed file can then overwrite what was posted.
  const auto busy = [&](int i) { return at("busy/f" + std::to_string(i) + ".txt"); };
  const auto quiet = [&](int i) { return at("quiet/f" + std::to_string(i) + ".txt"); };
  for (int i = 0; i < kFiles; ++i) {
    writeFile(busy(i), "first words");
    writeFile(quiet(i), "first words");
  }
  scanAndWatch();
  std::vector<int64_t> ids;
  for (int i = 0; i < kFiles; ++i) ids.push_back(idOf(quiet(i)));
  // Attached only after the scan and the id lookups, so the statements of the set-up are not
  // counted.
  WriterThreads writerThreads(db.writerHandle());
  // The watcher is busy with transactions of its own meanwhile.
  for (int i = 0; i < kFiles; ++i) {
    writeFile(busy(i), "rewritten words number " + std::to_string(i));
    source.push(modified(busy(i)));
  }
  std::vector<std::thread> posters;
  for (int half = 0; half < 2; ++half) {
    // The half is captured by value because the loop variable changes while the thread runs. Half
    // 0 posts 0, 2, ... 298 and half 1 posts 1, 3, ... 299, so each id is posted once, from one of
    // two competing threads.
    posters.emplace_back([&, half] {
      for (int i = half; i < kFiles; i += 2) watcher->postContent(ids[i], "posted text " + std::to_string(i));
    });
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(settled([&] { return find("rewritten").size() == kFiles && find("posted").size() == kFiles; }));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(db.content(ids[i]), "posted text " + std::to_string(i));
  const std::set<std::thread::id> threads = writerThreads.threads();
  EXPECT_EQ(threads.size(), 1u) << "one thread, the watcher's, used the writer";
  // The size alone would also be 1 if this test's thread had done all the writing; this rules that
  // out.
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(WatcherFaults, PostedTextIsStoredEvenWhenNothingCanBeWatched) {
  writeFile(at("a.txt"), "alpha words");
  scan(options());
  ChangeSourceAccess failing = source.access();
  // Only open is replaced, and it reports failure with a null handle; the rest of the access still
  // comes from the scripted source.
  failing.open = [](std::span<const WatchedTree>, const std::atomic<bool>&, WakeSignal&) {
    return static_cast<ChangeSourceHandle>(nullptr);
  };
  ScopedSeam seam(watcherSeam(), {failing});
  watch(options());
  EXPECT_FALSE(state.watching.load());
  // The row exists from the scan, so the posted text has an id to go to. Its storage shows that
  // the writing thread runs even though watching is false.
  watcher->postContent(idOf(at("a.txt")), "handed over");
  ASSERT_TRUE(waitUntil([&] { return !find("handed").empty(); }));
}

}  // namespace
