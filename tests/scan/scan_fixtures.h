#pragma once

// Helpers shared by the scanner's tests: collecting a walk's candidates,
// building trees on disk, and watching (and holding) the writer's commits.

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "index/database.h"
#include "platform/dir_list.h"
#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/directory_walk.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"
#include "support/test_files.h"

namespace scan_test {

// Room for every candidate of a test tree, so a walk never waits.
inline constexpr size_t kRoomyQueue = 1 << 20;

inline ScanOptions optionsFor(const std::string& root) {
  ScanOptions options;
  options.root = native(root);
  options.useUsn = false;
  return options;
}

// Everything a walk pushes, by full path (UTF-8).
inline std::map<std::string, Candidate> walkAll(const ScanOptions& options, ScanState& state) {
  BlockingQueue<Candidate> queue(kRoomyQueue, &state.cancelRequested);
  walkDirectory(options, queue, state);
  queue.close();
  std::map<std::string, Candidate> out;
  Candidate candidate;
  while (queue.pop(candidate)) out[nativeToUtf8(candidate.path)] = std::move(candidate);
  return out;
}

inline std::map<std::string, Candidate> walkAll(const std::string& root, bool skipSystem = true) {
  ScanState state;
  ScanOptions options = optionsFor(root);
  options.skipSystem = skipSystem;
  return walkAll(options, state);
}

// The paths of a walk's candidates, sorted.
inline std::vector<std::string> paths(const std::map<std::string, Candidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& [path, candidate] : candidates) out.push_back(path);
  return out;
}

// Installs listing faults for the scope (no listing may be opening meanwhile).
struct ScopedListingFaults {
  explicit ScopedListingFaults(DirectoryListingFaults faults) { setDirectoryListingFaults(std::move(faults)); }
  ~ScopedListingFaults() { setDirectoryListingFaults(DirectoryListingFaults()); }
  ScopedListingFaults(const ScopedListingFaults&) = delete;
  ScopedListingFaults& operator=(const ScopedListingFaults&) = delete;
};

// Counts the commits of a database's writer connection and records
// state.indexed at each one; optionally holds the writer thread inside
// commit number `holdAt` until release() (or destruction).
class CommitWatch {
 public:
  CommitWatch(Database& db, const ScanState& state, int holdAt = 0)
      : db_(db), state_(state), holdAt_(holdAt) {
    sqlite3_commit_hook(db_.writerHandle(), &CommitWatch::onCommit, this);
  }
  ~CommitWatch() {
    release();
    sqlite3_commit_hook(db_.writerHandle(), nullptr, nullptr);
  }
  CommitWatch(const CommitWatch&) = delete;
  CommitWatch& operator=(const CommitWatch&) = delete;

  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }
  // True once the writer is held (within `timeout`).
  bool waitUntilHeld(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return held_; });
  }
  std::vector<int64_t> indexedAtCommits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return indexedAtCommits_;
  }

 private:
  static int onCommit(void* self) {
    auto* watch = static_cast<CommitWatch*>(self);
    std::unique_lock<std::mutex> lock(watch->mutex_);
    watch->indexedAtCommits_.push_back(watch->state_.indexed.load());
    if (static_cast<int>(watch->indexedAtCommits_.size()) == watch->holdAt_) {
      watch->held_ = true;
      watch->cv_.notify_all();
      watch->cv_.wait(lock, [watch] { return watch->released_; });
    }
    return 0;  // let the commit go on
  }

  Database& db_;
  const ScanState& state_;
  const int holdAt_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int64_t> indexedAtCommits_;  // GUARDED_BY(mutex_)
  bool held_ = false;                      // GUARDED_BY(mutex_)
  bool released_ = false;                  // GUARDED_BY(mutex_)
};

}  // namespace scan_test
