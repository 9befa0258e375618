#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

// A bounded queue between the stages of a scan. Every blocking wait lasts at
// most 100 ms and then looks at the scan's cancel flag again, so a cancel
// reaches a blocked producer or consumer without any notification.
//
// Thread-safe: `mutex_` guards `items_` and `closed_`.
template <typename T>
class BlockingQueue {
 public:
  static constexpr std::chrono::milliseconds kWaitSlice{100};

  BlockingQueue(size_t capacity, const std::atomic<bool>* cancelFlag)
      : capacity_(capacity), cancelFlag_(cancelFlag) {}
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Moves `item` in, waiting while the queue is full. False (the item is
  // dropped) when the queue is closed or the scan is cancelled.
  bool push(T item) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return false;
    while (!cancelled() && items_.size() >= capacity_) {
      cv_.wait_for(lock, kWaitSlice);
      if (closed_) return false;
    }
    if (closed_ || cancelled()) return false;
    items_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }

  // Moves the oldest item into `out`, waiting while the queue is empty and
  // open. False when the scan is cancelled (even with items left), or when
  // the queue is closed and drained.
  bool pop(T& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_ && !cancelled() && items_.empty()) cv_.wait_for(lock, kWaitSlice);
    if (cancelled() || items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    cv_.notify_all();
    return true;
  }

  // No push succeeds afterwards; waiting consumers drain what is left.
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  bool cancelled() const { return cancelFlag_ && cancelFlag_->load(); }

  const size_t capacity_;
  const std::atomic<bool>* const cancelFlag_;
  std::deque<T> items_;  // GUARDED_BY(mutex_)
  std::mutex mutex_;
  std::condition_variable cv_;
  bool closed_ = false;  // GUARDED_BY(mutex_)
};
