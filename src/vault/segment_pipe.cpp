/*
 * Passes a fixed set of buffers between one filling thread and one writing thread. A slot index
 * moves from free_ to acquired_ to filled_ and back under mutex_, while the bytes are filled and
 * written outside the lock. One failed write sets failed_ for good, so later acquire() and
 * finish() calls report failure. Check ok() before acquire(), which without buffers would wait
 * forever.
 */
#include "vault/segment_pipe.h"

#include <system_error>
#include <utility>

SegmentPipe::SegmentPipe(size_t slotBytes, size_t slots, Sink sink) : sink_(std::move(sink)) {
  for (size_t i = 0; i < slots; ++i) {
    SecretPages pages(slotBytes);
    if (pages.bytes().size() != slotBytes) break;
    slots_.push_back(std::move(pages));
    free_.push_back(i);
  }
  if (slots > 0 && slots_.size() != slots) {
    slots_.clear();  // not ok(): every buffer or none
    free_.clear();
    return;
  }
  lengths_.assign(slots_.size(), 0);
  if (slots_.size() < 2) return;  // nothing to overlap: written on submit
  try {
    writer_ = std::thread(&SegmentPipe::run, this);
  } catch (const std::system_error&) {
    // Written on submit instead.
  }
}

SegmentPipe::~SegmentPipe() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // run() still uses the mutex, queues and slots, so it must end before they are destroyed.
  if (writer_.joinable()) writer_.join();
}

std::span<uint8_t> SegmentPipe::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return {};
  acquired_ = free_.front();
  free_.pop_front();
  return slots_[acquired_].bytes();
}

void SegmentPipe::submit(size_t length) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (acquired_ == SIZE_MAX) return;
  // Clearing acquired_ turns a second submit() without a new acquire() into a no-op.
  const size_t slot = std::exchange(acquired_, SIZE_MAX);
  lengths_[slot] = length;
  if (!writer_.joinable()) {
    // No writer thread: this thread writes, and the slot is free again.
    lock.unlock();
    const bool written = write(slot);
    lock.lock();
    failed_ = failed_ || !written;
    free_.push_back(slot);
    return;
  }
  filled_.push_back(slot);
  changed_.notify_all();
}

bool SegmentPipe::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || filled_.empty(); });
  return !failed_ && ok();
}

bool SegmentPipe::write(size_t slot) { return sink_(slots_[slot].bytes().first(lengths_[slot])); }

void SegmentPipe::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !filled_.empty(); });
    // Stopping wins over a non-empty queue; only finish() waits for it to drain.
    if (stopping_ || failed_) return;
    // Stays at the front while unlocked: submit() only appends.
    const size_t slot = filled_.front();
    lock.unlock();
    const bool written = write(slot);
    lock.lock();
    // Taken off the queue only once written: finish() waits for it.
    filled_.pop_front();
    if (!written) {
      failed_ = true;
      filled_.clear();
    } else {
      free_.push_back(slot);
    }
    changed_.notify_all();
  }
}
