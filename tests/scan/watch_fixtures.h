#pragma once

// Helpers of the watcher's tests: an index, a tree to watch, a scan of it,
// a watcher over it, and what the index holds.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "scan/indexer.h"
#include "scan/scan_fixtures.h"
#include "scan/watch_state.h"
#include "scan/watcher.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace scan_test {

// Long enough for anything that must happen; reached only on a fault.
inline constexpr auto kPatience = std::chrono::seconds(60);

template <typename Condition>
bool waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Short settle times: the tests wait for what must happen, never on time.
inline WatchSettings quickSettings() {
  WatchSettings settings;
  settings.settle.quiet = std::chrono::milliseconds(20);
  settings.settle.longest = std::chrono::milliseconds(500);
  return settings;
}

// A clock the test moves by hand; the watcher reads it from its thread.
class HandClock {
 public:
  WatchClock::time_point now() const { return WatchClock::time_point(WatchClock::duration(ticks_.load())); }
  void advance(std::chrono::milliseconds by) { ticks_.fetch_add(std::chrono::duration_cast<WatchClock::duration>(by).count()); }

 private:
  std::atomic<WatchClock::rep> ticks_{WatchClock::duration(std::chrono::hours(1)).count()};
};

// The paths of the changes a watcher took in, as its onChange hook sees
// them: a test moves a marker file in last (placeMarker) and waits until
// the marker is seen, and so knows that everything before it was seen too
// (the changes of one watched folder come in order).
class SeenChanges {
 public:
  void hook(WatchSettings& settings) {
    settings.onChange = [this](const ChangeEvent& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      paths_.insert(nativeToUtf8(event.path));
    };
  }
  bool waitFor(const std::string& path) {
    return waitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      return paths_.count(path) != 0;
    });
  }

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;  // GUARDED_BY(mutex_)
};

class WatchTest : public ::testing::Test {
 protected:
  WatchTest() : root(systemPath(tree.path() + "/root")) { std::filesystem::create_directories(root); }
  void SetUp() override { ASSERT_TRUE(db.open(native(data / "index.sqlite"))); }
  void TearDown() override {
    if (watcher) watcher->stop();
  }

  ScanOptions options(bool skipSystem = true) {
    ScanOptions o = optionsFor(root);
    o.skipSystem = skipSystem;
    return o;
  }

  void scan(const ScanOptions& o) {
    ScanState scanState;
    Indexer indexer(db, scanState);
    indexer.start(o);
    indexer.join();
  }

  // Starts watching the root (with `o`), once its source is open.
  void watch(const ScanOptions& o, WatchSettings settings = quickSettings(), bool rescanFirst = false,
             bool holdWrites = false) {
    watcher = std::make_unique<Watcher>(db, state, std::move(settings));
    ASSERT_TRUE(watcher->start({WatchRoot{o, rescanFirst}}, db.filePath(), holdWrites));
    ASSERT_TRUE(waitUntil([&] { return state.ready.load(); }));
  }

  void scanAndWatch(bool skipSystem = true) {
    scan(options(skipSystem));
    watch(options(skipSystem));
  }

  // Waits until `condition` holds and the watcher has nothing left to do.
  template <typename Condition>
  bool settled(Condition condition) {
    return waitUntil([&] { return condition() && state.idle.load(); });
  }

  // Every stored path under the tree, sorted (byte order).
  std::vector<std::string> storedPaths() { return column("SELECT path FROM files ORDER BY path"); }

  std::vector<std::string> column(const std::string& sql, const std::string& parameter = "") {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.readerHandle(), sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      if (!parameter.empty()) sqlite3_bind_text(stmt, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(text ? text : "");
      }
    }
    sqlite3_finalize(stmt);
    return out;
  }

  int64_t idOf(const std::string& path) {
    const std::vector<std::string> ids = column("SELECT id FROM files WHERE path = ?", path);
    return ids.empty() ? 0 : std::stoll(ids[0]);
  }
  std::string parentOf(const std::string& path) {
    const std::vector<std::string> parents = column("SELECT parent FROM files WHERE path = ?", path);
    return parents.empty() ? std::string() : parents[0];
  }
  std::string textOf(const std::string& path) { return db.content(idOf(path)); }

  // Paths of the files that match `query`, sorted.
  std::vector<std::string> find(const std::string& query) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, -1)) out.push_back(hit.path);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every regular file below the root, sorted: what the index should hold.
  std::vector<std::string> filesOnDisk() {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (it->is_symlink()) {
        it.disable_recursion_pending();
      } else if (it->is_regular_file()) {
        out.push_back(it->path().string());
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string at(const std::string& relative) const { return systemPath(root + "/" + relative); }

  // Brings a small file into the tree as one change: written outside and
  // moved in. A file written in place comes as several changes (created,
  // modified, closed), and the system may hand the later ones over after
  // the first is seen, stamped with a hand clock the test has moved on.
  void placeMarker(const std::string& relative) {
    const std::string outside = data.path() + "/marker-staging";
    writeFile(outside, "m");
    std::filesystem::rename(outside, at(relative));
  }

  TempDir data;
  TempDir tree;
  const std::string root;
  Database db;
  WatchState state;
  std::unique_ptr<Watcher> watcher;  // last, so it is stopped and destroyed first
};

// The watcher's tests on real trees (one fixture class for the tests of
// every file).
class WatcherTest : public WatchTest {};

}  // namespace scan_test
