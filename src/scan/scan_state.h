#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

// What the state's message says while the full-text table is completed.
inline constexpr const char* kCompletingTextMessage = "Completing the full-text index\xE2\x80\xA6";

// Progress of the current or last scan, shared between the scan's threads
// (writers) and the UI (reader). The atomics are read without a lock;
// `mutex` guards `message` only: writers replace it whole under the lock and
// readers copy it under the lock.
struct ScanState {
  std::atomic<int64_t> scanned{0};   // candidates handed to the workers
  std::atomic<int64_t> indexed{0};   // records the writer stored, unchanged files included
  // Of `indexed`, the files found as the index held them (same size and
  // time): neither read nor written again.
  std::atomic<int64_t> unchanged{0};
  // Rows of files gone from disk that the writer removed after the walk.
  std::atomic<int64_t> removed{0};
  std::atomic<bool> running{false};
  // Every file's `files` row is stored (names are searchable); the scan is
  // completing the full-text table behind them.
  std::atomic<bool> completingText{false};
  std::atomic<bool> cancelRequested{false};
  std::atomic<int64_t> startedAt{0};   // Unix seconds, wall clock
  std::atomic<int64_t> finishedAt{0};  // 0 while none has ended since start

  std::mutex mutex;
  std::string message;  // GUARDED_BY(mutex): what the scan is doing now

  void setMessage(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    message = std::move(text);
  }
  std::string copyMessage() {
    std::lock_guard<std::mutex> lock(mutex);
    return message;
  }
  // Every field back to its first value, as before any scan. Only while no
  // scan runs.
  void clear() {
    scanned = 0;
    indexed = 0;
    unchanged = 0;
    removed = 0;
    running = false;
    completingText = false;
    cancelRequested = false;
    startedAt = 0;
    finishedAt = 0;
    setMessage(std::string());
  }
};
