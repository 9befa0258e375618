#include "scan/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kPrompt = std::chrono::seconds(10);

TEST(BlockingQueue, HandsItemsOverInOrderAcrossThreads) {
  std::atomic<bool> cancel{false};
  BlockingQueue<std::string> queue(8, &cancel);
  constexpr int kItems = 5000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(queue.push(std::to_string(i)));
    queue.close();
  });
  std::vector<std::string> got;
  std::string item;
  while (queue.pop(item)) got.push_back(item);
  producer.join();
  ASSERT_EQ(got.size(), static_cast<size_t>(kItems));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(got[i], std::to_string(i));
}

TEST(BlockingQueue, AClosedQueueRefusesPushesAndDrains) {
  std::atomic<bool> cancel{false};
  BlockingQueue<int> queue(4, &cancel);
  EXPECT_TRUE(queue.push(1));
  queue.close();
  EXPECT_FALSE(queue.push(2));
  int out = 0;
  EXPECT_TRUE(queue.pop(out));
  EXPECT_EQ(out, 1);
  EXPECT_FALSE(queue.pop(out));
}

// Nobody notifies on a cancel: the timed waits must notice it.
TEST(BlockingQueue, ACancelReleasesABlockedPushAndPop) {
  std::atomic<bool> cancel{false};
  BlockingQueue<int> full(1, &cancel);
  BlockingQueue<int> empty(1, &cancel);
  ASSERT_TRUE(full.push(1));
  std::atomic<int> returned{0};
  std::thread pusher([&] {
    EXPECT_FALSE(full.push(2));
    ++returned;
  });
  std::thread popper([&] {
    int out = 0;
    EXPECT_FALSE(empty.pop(out));
    ++returned;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(returned.load(), 0);
  const auto cancelled = std::chrono::steady_clock::now();
  cancel = true;
  pusher.join();
  popper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPrompt);
  int out = 0;
  EXPECT_FALSE(full.pop(out));  // items left behind are not handed out after a cancel
}

}  // namespace
