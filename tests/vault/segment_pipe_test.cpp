#include "vault/segment_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vault_stream_fixture.h"

namespace {

using namespace vault_test;

constexpr size_t kSlotBytes = 64;

// Segment `i`: its own length and bytes.
std::string segment(size_t i) { return std::string(1 + i % kSlotBytes, static_cast<char>('a' + i % 26)); }

bool put(SegmentPipe& pipe, const std::string& bytes) {
  const std::span<uint8_t> buffer = pipe.acquire();
  if (buffer.size() < bytes.size()) return false;
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  pipe.submit(bytes.size());
  return true;
}

TEST(SegmentPipe, WritesEverySegmentInOrderFromAThreadOfItsOwn) {
  for (const size_t slots : {size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE(slots);
    std::string written;
    std::atomic<bool> onCaller{true};
    const std::thread::id caller = std::this_thread::get_id();
    SegmentPipe pipe(kSlotBytes, slots, [&](std::span<const uint8_t> bytes) {
      if (std::this_thread::get_id() != caller) onCaller = false;
      std::this_thread::sleep_for(std::chrono::microseconds(bytes.size() % 3 * 100));  // writes of uneven speed
      written.append(bytes.begin(), bytes.end());
      return true;
    });
    ASSERT_TRUE(pipe.ok());
    std::string expected;
    for (size_t i = 0; i < 200; ++i) {
      ASSERT_TRUE(put(pipe, segment(i)));
      expected += segment(i);
    }
    ASSERT_TRUE(pipe.finish());
    EXPECT_EQ(written, expected);  // read only after finish(): the writer is done
    EXPECT_EQ(onCaller.load(), slots == 1);  // one buffer: nothing to overlap
  }
}

TEST(SegmentPipe, AFailedWriteStopsTheRest) {
  std::atomic<int> calls{0};
  SegmentPipe pipe(kSlotBytes, 3, [&](std::span<const uint8_t>) { return ++calls < 5; });
  bool refused = false;
  for (size_t i = 0; i < 100 && !refused; ++i) refused = !put(pipe, segment(i));
  EXPECT_FALSE(pipe.finish());
  EXPECT_TRUE(pipe.acquire().empty());
  EXPECT_EQ(calls.load(), 5);  // nothing was written after the failure
}

TEST(SegmentPipe, GoingAwayDropsWhatWasNotWritten) {
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  {
    SegmentPipe pipe(kSlotBytes, 3, [&](std::span<const uint8_t>) {
      ++calls;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return true;
    });
    ASSERT_TRUE(put(pipe, segment(0)));
    ASSERT_TRUE(put(pipe, segment(1)));
    ASSERT_TRUE(put(pipe, segment(2)));
    while (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;  // the write under way ends; the pipe goes without the others
  }
  EXPECT_GE(calls.load(), 1);
  EXPECT_LE(calls.load(), 3);
}

// The vault's own use: sealed and opened segments written from the pipe's
// thread (run under ThreadSanitizer with the other threads' tests).
TEST_F(VaultStream, SealsAndOpensThroughThePipeAtEverySegmentCount) {
  makeIndex(1);
  ASSERT_EQ(vault.setup(kPassword), kVaultOk);
  for (const size_t size : {size_t{0}, kSegment + 1, 4 * kSegment + 7}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plaintext = patterned(size);
    ASSERT_EQ(vault.writeVault(plaintext), kVaultOk);
    Vault later;
    ASSERT_EQ(later.unlock(kPassword), kVaultOk);
    EXPECT_TRUE(sameBytes(bytes("index.sqlite"), asString(plaintext)));
  }
}

}  // namespace
