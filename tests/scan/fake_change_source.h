#pragma once

// A scripted change source for the watcher's tests: the test pushes the
// events the system would report (an overflow, a folder past the watch
// limit) and the watcher's next wait returns them. Installed for the scope
// of a ScopedFakeChangeSource.

#include <atomic>
#include <deque>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "common/test_seam.h"
#include "platform/change_source.h"
#include "platform/wake_signal.h"
#include "scan/watcher.h"
#include "support/test_files.h"

namespace scan_test {

class FakeChangeSource {
 public:
  ChangeSourceAccess access() {
    ChangeSourceAccess access;
    access.open = [this](std::span<const WatchedTree> trees, const std::atomic<bool>&, WakeSignal& wake) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_ = &wake;
      trees_.assign(trees.begin(), trees.end());
      ++opens_;
      return static_cast<ChangeSourceHandle>(this);
    };
    access.wait = [this](ChangeSourceHandle, std::vector<ChangeEvent>& out, int timeoutMs) {
      WakeSignal* wake = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (takeInto(out)) return true;
        wake = wake_;
      }
      // push raises the watcher's own wake signal.
      if (timeoutMs != 0) wake->wait(timeoutMs);
      std::lock_guard<std::mutex> lock(mutex_);
      takeInto(out);
      return true;
    };
    access.close = [this](ChangeSourceHandle) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_ = nullptr;
      ++closes_;
    };
    return access;
  }

  // Delivers `event` with the next wait (also one already waiting).
  void push(ChangeEvent event) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(event));
    if (wake_) wake_->raise();
  }

  int opens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
  }
  int closes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closes_;
  }
  std::vector<WatchedTree> trees() {
    std::lock_guard<std::mutex> lock(mutex_);
    return trees_;
  }

 private:
  bool takeInto(std::vector<ChangeEvent>& out) {
    if (queue_.empty()) return false;
    for (ChangeEvent& event : queue_) out.push_back(std::move(event));
    queue_.clear();
    return true;
  }

  std::mutex mutex_;
  std::deque<ChangeEvent> queue_;   // GUARDED_BY(mutex_)
  WakeSignal* wake_ = nullptr;      // GUARDED_BY(mutex_)
  std::vector<WatchedTree> trees_;  // GUARDED_BY(mutex_)
  int opens_ = 0;                   // GUARDED_BY(mutex_)
  int closes_ = 0;                  // GUARDED_BY(mutex_)
};

// The fake as the change source of every watcher started in the scope.
struct ScopedFakeChangeSource {
  explicit ScopedFakeChangeSource(FakeChangeSource& source) : seam(watcherSeam(), {source.access()}) {}
  ScopedSeam<WatcherSeam> seam;
};

inline ChangeEvent lost(size_t tree, const std::string& folder, LossReason reason) {
  ChangeEvent event;
  event.kind = ChangeKind::kLost;
  event.tree = tree;
  event.path = native(folder);
  event.isFolder = true;
  event.reason = reason;
  return event;
}

}  // namespace scan_test
