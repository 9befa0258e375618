#pragma once

// Decrypted segments handed from the thread that opens them to a thread of
// their own that writes them, in order, so that writing the plain index
// overlaps reading and decrypting the next segments. A few buffers of
// secret pages go round between the two; the decrypting side waits for a
// free one, the writing side for a filled one. Without a second thread (none
// could be made) each segment is written at once on the caller's thread.
//
// For one caller thread: acquire, fill, submit; then finish.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/secure_memory.h"

class SegmentPipe {
 public:
  // Takes the next bytes in order; false when they could not be written.
  using Sink = std::function<bool(std::span<const uint8_t>)>;

  // `slots` buffers of `slotBytes` each (at least one).
  SegmentPipe(size_t slotBytes, size_t slots, Sink sink);
  // Stops the writer; what was submitted and not yet written is dropped.
  ~SegmentPipe();
  SegmentPipe(const SegmentPipe&) = delete;
  SegmentPipe& operator=(const SegmentPipe&) = delete;

  // False when the buffers could not be had.
  bool ok() const { return !slots_.empty(); }
  // A free buffer to fill, waiting for one; empty when a write has failed
  // (nothing more will be written).
  std::span<uint8_t> acquire();
  // The first `length` bytes of the buffer acquire() gave are next.
  void submit(size_t length);
  // Waits until every submitted segment is written; true when all were.
  bool finish();

 private:
  void run();
  bool write(size_t slot);

  std::vector<SecretPages> slots_;
  std::vector<size_t> lengths_;
  Sink sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<size_t> filled_;  // slots submitted, in order
  std::deque<size_t> free_;    // slots the caller may fill
  size_t acquired_ = SIZE_MAX;  // the slot the caller fills now
  bool failed_ = false;
  bool stopping_ = false;
  std::thread writer_;
};
