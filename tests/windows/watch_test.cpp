// Watching on Windows: the ReadDirectoryChangesW source (recursive on its
// root, overlapped, woken by the wake signal, skipped folders dropped), and
// a watcher over it keeping an index in step with a tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "platform/change_source.h"
#include "platform/wake_signal.h"
#include "scan/indexer.h"
#include "scan/skip_rules.h"
#include "scan/watcher.h"
#include "windows_fixture.h"

namespace {

// Long enough for any change to be reported; reached only on a fault.
constexpr auto kPatience = std::chrono::seconds(30);

// `path` with Windows separators, as the source joins its paths.
std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

template <typename Condition>
bool waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class WindowsChangeSource : public ::testing::Test {
 protected:
  WindowsChangeSource() : root(backslashed(dir.path())) {}
  ~WindowsChangeSource() override {
    if (handle) access.close(handle);
  }

  void open() {
    std::vector<WatchedTree> trees{
        {native(root), [](NativeStringView name) { return shouldSkipDirectory(name, /*skipSystem=*/true); }}};
    handle = access.open(trees, stop, wake);
    ASSERT_NE(handle, nullptr);
  }

  // Waits until a change of `kind` at `path` (and `newPath`) is reported.
  bool waitFor(ChangeKind kind, const std::string& path, const std::string& newPath = "") {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      for (const ChangeEvent& event : seen) {
        if (event.kind == kind && nativeToUtf8(event.path) == path && nativeToUtf8(event.newPath) == newPath) {
          return true;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        for (const ChangeEvent& event : seen) {
          ADD_FAILURE() << "seen " << static_cast<int>(event.kind) << " " << nativeToUtf8(event.path) << " -> "
                        << nativeToUtf8(event.newPath);
        }
        return false;
      }
      std::vector<ChangeEvent> events;
      if (!access.wait(handle, events, 100)) return false;
      seen.insert(seen.end(), events.begin(), events.end());
    }
  }

  std::string at(const std::string& relative) const { return backslashed(root + "/" + relative); }

  TempDir dir;
  const std::string root;
  ChangeSourceAccess access = systemChangeSource();
  std::atomic<bool> stop{false};
  WakeSignal wake;
  ChangeSourceHandle handle = nullptr;
  std::vector<ChangeEvent> seen;
};

// Wine reports the changes below folders made after the watch began, not
// below folders that were there before (Windows reports both): the test
// works in folders it makes.
TEST_F(WindowsChangeSource, ReportsFilesMadeWrittenRenamedAndDeletedInTheWholeTree) {
  open();
  std::filesystem::create_directories(std::filesystem::u8path(at("sub/deeper")));
  ASSERT_TRUE(waitFor(ChangeKind::kCreated, at("sub")));
  writeFile(at("sub/deeper/new.txt"), "one");
  ASSERT_TRUE(waitFor(ChangeKind::kCreated, at("sub/deeper/new.txt")));
  writeFile(at("sub/deeper/new.txt"), "two and more");
  ASSERT_TRUE(waitFor(ChangeKind::kModified, at("sub/deeper/new.txt")));
  std::filesystem::rename(std::filesystem::u8path(at("sub/deeper/new.txt")),
                          std::filesystem::u8path(at("sub/deeper/renamed.txt")));
  ASSERT_TRUE(waitFor(ChangeKind::kMoved, at("sub/deeper/new.txt"), at("sub/deeper/renamed.txt")));
  std::filesystem::remove(std::filesystem::u8path(at("sub/deeper/renamed.txt")));
  ASSERT_TRUE(waitFor(ChangeKind::kRemoved, at("sub/deeper/renamed.txt")));
}

TEST_F(WindowsChangeSource, ChangesBelowASkippedFolderAreDropped) {
  open();
  std::filesystem::create_directories(std::filesystem::u8path(at("node_modules/pkg")));
  writeFile(at("node_modules/pkg/b.js"), "b");
  writeFile(at("marker.txt"), "m");
  ASSERT_TRUE(waitFor(ChangeKind::kCreated, at("marker.txt")));
  for (const ChangeEvent& event : seen) {
    EXPECT_EQ(nativeToUtf8(event.path).find("pkg"), std::string::npos) << nativeToUtf8(event.path);
  }
}

TEST_F(WindowsChangeSource, ARaisedWakeSignalEndsAWait) {
  open();
  std::thread raiser([this] { wake.raise(); });
  std::vector<ChangeEvent> events;
  EXPECT_TRUE(access.wait(handle, events, -1));
  raiser.join();
}

TEST_F(WindowsChangeSource, AMissingRootGivesNothingToReport) {
  std::vector<WatchedTree> trees{{native(at("missing")), {}}};
  handle = access.open(trees, stop, wake);
  ASSERT_NE(handle, nullptr);
  std::vector<ChangeEvent> events;
  EXPECT_TRUE(access.wait(handle, events, 0));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(watchLimitAdvice(), "") << "no limit of watches on Windows";
}

TEST(WindowsWatcher, KeepsTheIndexInStepWithTheTree) {
  TempDir data;
  TempDir dir;
  const std::string root = backslashed(dir.path());
  writeFile(root + "\\draft.txt", "manuscript words");
  Database db;
  ASSERT_TRUE(db.open(native(data / "index.sqlite")));
  ScanOptions options;
  options.root = native(root);
  options.useUsn = false;
  {
    ScanState state;
    Indexer indexer(db, state);
    indexer.start(options);
    indexer.join();
  }
  WatchState state;
  WatchSettings settings;
  settings.settle.quiet = std::chrono::milliseconds(20);
  Watcher watcher(db, state, settings);
  ASSERT_TRUE(watcher.start({WatchRoot{options, false}}, db.filePath(), false));
  ASSERT_TRUE(waitUntil([&] { return state.ready.load(); }));
  ASSERT_TRUE(state.watching.load());

  const auto finds = [&](const std::string& word) {
    std::vector<std::string> paths;
    for (const SearchHit& hit : db.search(word, -1)) paths.push_back(hit.path);
    return paths;
  };
  writeFile(root + "\\fresh.txt", "quokka words");
  ASSERT_TRUE(waitUntil([&] { return finds("quokka").size() == 1; }));
  EXPECT_EQ(finds("quokka")[0], root + "\\fresh.txt");
  // A folder made now, with a file in it: walked and indexed.
  writeFile(root + "\\docs\\nested.txt", "wombat words");
  ASSERT_TRUE(waitUntil([&] { return finds("wombat").size() == 1; }));
  EXPECT_EQ(finds("wombat")[0], root + "\\docs\\nested.txt");
  const int64_t id = db.search("manuscript", 1).at(0).id;
  // The new folder's file may have come in through the walk of the folder
  // (not counted as read on its own) or through its own change: the count
  // is taken once everything told so far was applied.
  ASSERT_TRUE(waitUntil([&] { return state.idle.load(); }));
  const int64_t readBefore = state.filesRead.load();
  std::filesystem::rename(std::filesystem::u8path(root + "\\draft.txt"),
                          std::filesystem::u8path(root + "\\final.txt"));
  ASSERT_TRUE(waitUntil([&] { return finds("final").size() == 1 && state.idle.load(); }));
  EXPECT_EQ(db.search("final", 1).at(0).id, id) << "moved in place";
  EXPECT_EQ(state.filesRead.load(), readBefore) << "the renamed file was not read again";
  std::filesystem::remove(std::filesystem::u8path(root + "\\fresh.txt"));
  ASSERT_TRUE(waitUntil([&] { return finds("quokka").empty(); }));
  watcher.stop();
}

}  // namespace
