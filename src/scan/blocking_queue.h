#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// A bounded queue between the stages of a scan. Every blocking wait lasts at
// most 100 ms and then looks at the scan's cancel flag again, so a cancel
// reaches a blocked producer or consumer without any notification.
//
// Thread-safe: `mutex_` guards `items_`, `closed_` and the waiter counts.
template <typename T>
class BlockingQueue {
 public:
  static constexpr std::chrono::milliseconds kWaitSlice{100};
  // Items that wake a sleeping consumer (at most a quarter of the queue).
  static constexpr size_t kWakeBatch = 64;

  // Holds at most `capacity` items. With `weigh`, also at most `byteBudget`
  // bytes as `weigh` counts them, except that one item is always let in
  // alone, however heavy, so that nothing waits for ever.
  using Weigher = size_t (*)(const T& item);
  BlockingQueue(size_t capacity, const std::atomic<bool>* cancelFlag, Weigher weigh = nullptr,
                size_t byteBudget = 0)
      : capacity_(capacity),
        cancelFlag_(cancelFlag),
        weigh_(weigh),
        byteBudget_(byteBudget),
        wakeBatch_(std::max<size_t>(1, std::min(kWakeBatch, capacity / 4))) {}
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Moves `item` in, waiting while the queue is full. False (the item is
  // dropped) when the queue is closed or the scan is cancelled.
  bool push(T item) {
    const size_t bytes = weigh_ ? weigh_(item) : 0;
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return false;
    while (!cancelled() && !hasRoomFor(bytes)) {
      ++waitingPushers_;
      notFull_.wait_for(lock, kWaitSlice);
      --waitingPushers_;
      if (closed_) return false;
    }
    if (closed_ || cancelled()) return false;
    items_.push_back(std::move(item));
    bytes_ += bytes;
    // Sleeping consumers are woken for a batch of items, not for each one:
    // a wake-up costs more than handing an item over. They are woken at
    // once when a producer waits for room (the byte budget may fill the
    // queue with fewer items than a batch); otherwise items wait at most
    // a wait slice.
    const bool wake = waitingPoppers_ > 0 && (items_.size() >= wakeBatch_ || waitingPushers_ > 0);
    lock.unlock();
    if (wake) notEmpty_.notify_all();
    return true;
  }

  // Moves the oldest item into `out`, waiting while the queue is empty and
  // open. False when the scan is cancelled (even with items left), or when
  // the queue is closed and drained.
  bool pop(T& out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitForItems(lock)) return false;
    out = takeOldest();
    letGo(lock);
    return true;
  }

  // Like pop, but moves up to `most` of the oldest items into `out` (which
  // it clears first), all under one lock: a consumer whose work per item is
  // short takes a run of them instead of locking the queue for each.
  bool popSome(std::vector<T>& out, size_t most) {
    out.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitForItems(lock)) return false;
    while (out.size() < most && !items_.empty()) out.push_back(takeOldest());
    letGo(lock);
    return true;
  }

  // No push succeeds afterwards; waiting consumers drain what is left.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

 private:
  // Waits while the queue is empty and open; true when there is an item
  // to take (and no cancel).
  bool waitForItems(std::unique_lock<std::mutex>& lock) {
    while (!closed_ && !cancelled() && items_.empty()) {
      ++waitingPoppers_;
      notEmpty_.wait_for(lock, kWaitSlice);
      --waitingPoppers_;
    }
    return !cancelled() && !items_.empty();
  }

  // The oldest item (there is one), moved out. Under the lock.
  T takeOldest() {
    T item = std::move(items_.front());
    items_.pop_front();
    if (weigh_) bytes_ -= weigh_(item);
    return item;
  }

  // Lets `lock` go after items were taken. As consumers are by push,
  // waiting producers are woken for a batch: once there is room for one (or
  // the queue is empty, which any item may enter).
  void letGo(std::unique_lock<std::mutex>& lock) {
    const bool wake = waitingPushers_ > 0 && (items_.empty() || (items_.size() + wakeBatch_ <= capacity_ &&
                                                                  (!weigh_ || bytes_ <= byteBudget_ / 4 * 3)));
    lock.unlock();
    if (wake) notFull_.notify_all();
  }

  bool cancelled() const { return cancelFlag_ && cancelFlag_->load(); }
  bool hasRoomFor(size_t bytes) const {
    if (items_.size() >= capacity_) return false;
    return !weigh_ || items_.empty() || (bytes <= byteBudget_ && bytes_ <= byteBudget_ - bytes);
  }

  const size_t capacity_;
  const std::atomic<bool>* const cancelFlag_;
  const Weigher weigh_;
  const size_t byteBudget_;
  const size_t wakeBatch_;
  size_t bytes_ = 0;  // GUARDED_BY(mutex_): the items' weight
  std::deque<T> items_;  // GUARDED_BY(mutex_)
  std::mutex mutex_;
  std::condition_variable notEmpty_;  // a consumer may go on
  std::condition_variable notFull_;   // a producer may go on
  bool closed_ = false;               // GUARDED_BY(mutex_)
  int waitingPushers_ = 0;            // GUARDED_BY(mutex_)
  int waitingPoppers_ = 0;            // GUARDED_BY(mutex_)
};
