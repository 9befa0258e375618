#pragma once

// A gate that threads of a test wait at until the test opens it: holds a
// background job at a known point while the test looks at what the UI
// thread does meanwhile.

#include <condition_variable>
#include <mutex>

class Gate {
 public:
  // Lets every waiting and future passer through.
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  // Waits until the gate is open.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Blocks until a thread has come to the gate.
  void awaitArrival() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return arrived_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int arrived_ = 0;
};
