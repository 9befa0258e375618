// Watching from the desktop program: a scanned root is watched once its
// scan has ended, the box turns it off and on, an opened index rescans and
// watches the roots it remembers, a reset forgets them, a locking vault
// stops the watcher before anything is read or written, and the preview's
// write-back goes through the watcher's own thread.

#include "app/watch_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/lifecycle.h"
#include "app/preview.h"
#include "app/search_actions.h"
#include "app/vault_actions.h"
#include "app_fixture.h"
#include "index/index_roots.h"
#include "scan/fake_change_source.h"

namespace {

namespace fs = std::filesystem;
using app_test::AppTest;
using app_test::waitFor;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kVaultPassword = "correct horse";

class WatchControl : public AppTest {
 protected:
  // dir_ belongs to the base class, which is built first, so it can be used to initialise tree_.
  WatchControl() : tree_(dir_ / "tree") {
    fs::create_directories(tree_);
    WatchSettings settings;
    // A change settles after 20 ms of quiet, or 500 ms at the longest, which keeps the tests
    // quick. The settings are made before a test opens its index and so before a watcher starts.
    settings.settle.quiet = std::chrono::milliseconds(20);
    settings.settle.longest = std::chrono::milliseconds(500);
    setWatchSettings(settings);
  }

  // The frame loop's housekeeping, as often as a test polls.
  static void frame() { runFrameTasks(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()); }

  // Scans tree_ and returns once the scan has ended and the watcher is both watching and idle. A
  // file written after that can reach the index only through the watcher, unless the test starts
  // another scan.
  void scanTree() {
    ASSERT_TRUE(ensureData());
    setRoot(tree_);
    startScan();
    ASSERT_TRUE(waitFor([] {
      frame();
      return !g_state.running && g_watchState.watching.load() && g_watchState.idle.load();
    }));
  }

  // Asks the database directly, leaving the search box and g_results alone.
  bool found(const std::string& word) { return !g_db.search(word, 10).empty(); }
  // Runs the frame tasks between looks, as the program's own loop would, and gives false if the
  // word has not turned up when waitFor() gives up.
  bool indexed(const std::string& word) {
    return waitFor([&] {
      frame();
      return found(word);
    });
  }

  std::string at(const std::string& relative) const { return tree_ + "/" + relative; }

  const std::string tree_;
};

TEST_F(WatchControl, AScannedRootIsWatchedOnceItsScanHasEnded) {
  writeFile(at("first.txt"), "opening words");
  scanTree();
  // One scanned root, one remembered root: this list is what a later opening of the index goes by.
  EXPECT_THAT(rememberedRoots(g_db), ::testing::SizeIs(1));
  writeFile(at("later.txt"), "subsequent words");
  ASSERT_TRUE(indexed("subsequent"));
  // \xC2\xB7 is the middle dot in UTF-8. The count covers later.txt alone; first.txt came in with
  // the scan.
  EXPECT_EQ(watchStatusText(), "Watching " + tree_ + " \xC2\xB7 1 change applied");
  // The header follows.
  ASSERT_TRUE(waitFor([] {
    frame();
    return g_indexStatus.fileCount == 2;
  }));
}

TEST_F(WatchControl, ChangesDuringTheScanWaitForItsEnd) {
  // Enough files to keep the scan busy while during.txt is written.
  for (int i = 0; i < 2000; ++i) writeFile(at("bulk/f" + std::to_string(i) + ".txt"), "bulk words");
  ASSERT_TRUE(ensureData());
  setRoot(tree_);
  startScan();
  // Waits for ready and not for watching, because the file has to be written while the scan may
  // still be running.
  ASSERT_TRUE(waitFor([] { return g_watchState.ready.load(); }));
  writeFile(at("during.txt"), "concurrent words");
  // A fast machine may have ended the scan by now, so the status text is checked only while it
  // runs. The file must be indexed either way.
  if (g_state.running) {
    EXPECT_THAT(watchStatusText(), HasSubstr("changes wait for the scan"));
  }
  ASSERT_TRUE(indexed("concurrent"));
}

TEST_F(WatchControl, TheBoxTurnsWatchingOffAndOn) {
  writeFile(at("a.txt"), "alpha words");
  scanTree();
  g_watchChanges = false;
  // The flag is changed first and the function called second, as a checkbox does it; the function
  // acts on the new value.
  watchChangesToggled();
  // Checked without waiting: the watcher has stopped by the time the call returns.
  EXPECT_FALSE(g_watchState.running.load());
  EXPECT_EQ(watchStatusText(), "");
  // One deletion and one new file, both unseen by a watcher, so the rescan has to find each kind
  // of change.
  fs::remove(at("a.txt"));
  writeFile(at("b.txt"), "bravo words");
  // Back on: what changed meanwhile is found by the rescan.
  g_watchChanges = true;
  watchChangesToggled();
  ASSERT_TRUE(indexed("bravo"));
  // Waited for on its own, since the old entry may go later than the new one arrives.
  ASSERT_TRUE(waitFor([&] {
    frame();
    return !found("alpha");
  }));
}

TEST_F(WatchControl, AnOpenedIndexRescansItsRootsAndWatchesThem) {
  writeFile(at("kept.txt"), "kept words");
  writeFile(at("gone.txt"), "vanished words");
  scanTree();
  closeData();
  // While the program was closed.
  fs::remove(at("gone.txt"));
  writeFile(at("added.txt"), "arrival words");
  // No setRoot() or startScan() follows: opening the index is enough to rescan the roots stored in
  // it.
  ASSERT_TRUE(ensureData());
  ASSERT_TRUE(indexed("arrival"));
  ASSERT_TRUE(waitFor([&] {
    frame();
    return !found("vanished");
  }));
  // Written after the rescan has done its part, so this one tests the watch.
  writeFile(at("next.txt"), "following words");
  ASSERT_TRUE(indexed("following"));
  // The rescan removes what has vanished without losing the file that did not change.
  EXPECT_TRUE(found("kept"));
}

TEST_F(WatchControl, NothingIsWatchedWithTheBoxClearedWhenTheIndexOpens) {
  writeFile(at("a.txt"), "alpha words");
  scanTree();
  closeData();
  // Cleared before ensureData(), because opening the index is the moment that would start the
  // watcher.
  g_watchChanges = false;
  ASSERT_TRUE(ensureData());
  EXPECT_FALSE(g_watchState.running.load());
}

TEST_F(WatchControl, ResetIndexForgetsTheRoots) {
  writeFile(at("a.txt"), "alpha words");
  scanTree();
  // A vault is set up first because resetVault() is the reset being tested.
  copyToBuffer(kVaultPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  copyToBuffer(kVaultPassword, g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  setVaultPassword();
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.enabled);
  EXPECT_TRUE(g_watchState.running.load()) << "reopened after the setup: watched again";
  resetVault();
  EXPECT_THAT(rememberedRoots(g_db), IsEmpty());
  EXPECT_FALSE(g_watchState.running.load());
  EXPECT_EQ(g_db.countFiles(), 0);
}

// Opens of files in a folder, as the kernel reports them to a watch of
// our own (the tests run as root: permissions would stop nothing).
class OpenObserver {
 public:
  // IN_NONBLOCK lets touched() stop when no events are left; a blocking read would hang in the
  // very case the test hopes for, that nothing was opened.
  explicit OpenObserver(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A watch on a folder reports its direct entries by name; inotify does not descend into
    // subfolders.
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY);
  }
  ~OpenObserver() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  OpenObserver(const OpenObserver&) = delete;
  OpenObserver& operator=(const OpenObserver&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Names of the entries touched since the last call.
  std::set<std::string> touched() {
    std::set<std::string> names;
    // Aligned because events are read in place through a cast. 4096 bytes hold at least one event
    // with the longest file name; read() fails if the next event does not fit.
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    // Reads until the queue is empty, when the non-blocking read gives -1.
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Events on the folder itself carry no name and are left out, so merely listing the folder
        // does not count as touching a file.
        if (event->len > 0) names.insert(event->name);
        // Events vary in length: the fixed header is followed by len bytes of padded name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

TEST_F(WatchControl, ALockingVaultStopsTheWatcherBeforeAnythingIsReadOrWritten) {
  // Atomic because onChange may be called on the watcher's thread while the test polls here.
  std::atomic<int> taken{0};
  WatchSettings settings;
  settings.settle.quiet = std::chrono::hours(1);  // the change stays pending
  settings.settle.longest = std::chrono::hours(2);
  settings.onChange = [&](const ChangeEvent&) { taken.fetch_add(1); };
  setWatchSettings(settings);
  writeFile(at("old.txt"), "older words");
  copyToBuffer(kVaultPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  copyToBuffer(kVaultPassword, g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  ASSERT_TRUE(ensureData());
  setVaultPassword();
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.enabled);
  setRoot(tree_);
  startScan();
  ASSERT_TRUE(waitFor([] {
    frame();
    return !g_state.running && g_watchState.watching.load();
  }));
  writeFile(at("pending.txt"), "unsettled words");
  // The lock must find a change the watcher already knows of; without this wait the test could
  // pass with nothing pending.
  ASSERT_TRUE(waitFor([&] { return taken.load() > 0; }));
  // Created after pending.txt was written, so the test's own opening and writing of that file is
  // not among the events.
  OpenObserver observer(tree_);
  ASSERT_TRUE(observer.ok());

  lockVault();
  waitForVaultWork();
  ASSERT_FALSE(g_vaultScreen.unlocked);
  EXPECT_FALSE(g_watchState.running.load());
  EXPECT_EQ(g_watchState.filesRead.load(), 0);
  EXPECT_EQ(dataFiles(), (std::set<std::string>{"vault.bin"})) << "no plain index left to write to";
  EXPECT_THAT(observer.touched(), IsEmpty()) << "no file of the tree was opened";
}

// Every statement run on the writer connection, with its thread.
class WriterThreads {
 public:
  // SQLite passes this object's address back to the callback, so the object must stay where it is;
  // that is why copying is deleted. A connection has one trace callback at a time, and this
  // replaces any earlier one.
  explicit WriterThreads(sqlite3* writer) : writer_(writer) {
    sqlite3_trace_v2(writer_, SQLITE_TRACE_STMT, &WriterThreads::onStatement, this);
  }
  // Takes the callback off before the object goes. The connection has to outlive this object.
  ~WriterThreads() { sqlite3_trace_v2(writer_, 0, nullptr, nullptr); }
  WriterThreads(const WriterThreads&) = delete;
  WriterThreads& operator=(const WriterThreads&) = delete;

  bool ranOn(std::thread::id thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.count(thread) != 0;
  }

 private:
  // SQLite calls this on the thread that runs the statement, so the current thread id is the one
  // wanted. The lock is needed because ranOn() may be called from another thread meanwhile.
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

TEST_F(WatchControl, ThePreviewsWriteBackGoesThroughTheWatcher) {
  writeFile(at("doc.pdf"), "not really a pdf");
  scanTree();
  PreviewSeam sources;
  // With the seam in place the preview gets fixed text for doc.pdf, so the test needs neither a
  // PDF library nor a valid PDF.
  sources.pdfLibraryUsable = [] { return true; };
  sources.extract = [](const NativeString&, const NativeString&, const std::string&, int64_t, uint64_t) {
    return std::string("freshly read pdf words");
  };
  ScopedSeam seam(previewSeam(), sources);
  // Attached after the scan, so earlier statements on the writer are not counted.
  WriterThreads writerThreads(g_db.writerHandle());
  typeQuery("doc");
  searchEdited();
  waitForSearch();
  // The search selects the first hit by itself, and that selection is what brings up the preview.
  ASSERT_EQ(g_results.selected, 0);
  waitForPreview();
  EXPECT_EQ(g_preview.text, "freshly read pdf words");
  // indexed() also searches from this thread, so the check below holds only while searches stay
  // off the writer connection.
  ASSERT_TRUE(indexed("freshly"));
  EXPECT_FALSE(writerThreads.ranOn(std::this_thread::get_id())) << "the UI thread never used the writer";
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(WatchControl, TheWatchLimitIsSaidOnceInTheLogAndOnTheStatusLine) {
  scan_test::FakeChangeSource source;
  // Installed before scanTree(), so that the watcher started there listens to the fake source.
  scan_test::ScopedFakeChangeSource installed(source);
  writeFile(at("a.txt"), "alpha words");
  scanTree();
  EXPECT_EQ(watchNoticeText(), "");
  // Two losses for the same reason, one for the root and one for a folder in it, must still give a
  // single line in the log.
  source.push(scan_test::lost(0, tree_, LossReason::kWatchLimit));
  source.push(scan_test::lost(0, tree_ + "/sub", LossReason::kWatchLimit));
  ASSERT_TRUE(waitFor([] {
    frame();
    return !watchNoticeText().empty() && g_watchState.idle.load();
  }));
  EXPECT_EQ(watchNoticeText(), watchLimitAdvice());
  // Scanned and watched again: the limit again, the log no more.
  startScan();
  ASSERT_TRUE(waitFor([] {
    frame();
    return !g_state.running && g_watchState.watching.load();
  }));
  source.push(scan_test::lost(0, tree_, LossReason::kWatchLimit));
  ASSERT_TRUE(waitFor([] {
    frame();
    return !watchNoticeText().empty();
  }));
  // One more frame, to give a second log line the chance to appear before the lines are counted.
  frame();
  EXPECT_EQ(occurrences(logText(), watchLimitAdvice() + "\n"), 1u) << logText();
  stopWatching();  // before the fake source it waits on goes
}

TEST_F(WatchControl, WithoutAWatcherTheWriteBackIsStoredAtOnce) {
  writeFile(at("doc.pdf"), "not really a pdf");
  scanTree();
  g_watchChanges = false;
  watchChangesToggled();
  const int64_t id = g_db.search("doc", 10).at(0).id;
  // Read back on the next line without waiting: with no watcher running, the text is stored before
  // the call returns.
  writeBackContent(id, "stored directly");
  EXPECT_EQ(g_db.content(id), "stored directly");
}

}  // namespace
