#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// What a watcher is doing, shared between its thread (the writer) and
// whoever shows it (the UI, the command line). The atomics are read without
// a lock; `mutex` guards `notice` only.
struct WatchState {
  std::atomic<bool> running{false};     // a watcher's thread is alive
  std::atomic<bool> ready{false};       // its change source was opened (or failed to open)
  std::atomic<bool> watching{false};    // its change source is open: changes are seen
  std::atomic<bool> rescanning{false};  // it is looking at a whole tree or folder again
  // Nothing it was told of waits to be applied: it sleeps until the next
  // change (false from the moment a change is taken in).
  std::atomic<bool> idle{false};
  // Changes it applied to the index: each file stored or removed, and each
  // move (a moved folder is one change, whatever it holds).
  std::atomic<int64_t> applied{0};
  // Files it read and stored on its own (rescans aside).
  std::atomic<int64_t> filesRead{0};
  // The per-user limit of watches was reached (set once, with `notice`).
  std::atomic<bool> limitReached{false};

  std::mutex mutex;
  std::string notice;  // GUARDED_BY(mutex): what to tell the user about it

  void setNotice(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    notice = std::move(text);
  }
  std::string copyNotice() {
    std::lock_guard<std::mutex> lock(mutex);
    return notice;
  }
};
