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

// popSome takes what is there, in order, up to its limit, and frees room
// for a producer that waits; like pop, it waits for an item, and ends on a
// closed and drained queue or a cancel.
TEST(BlockingQueue, PopSomeTakesARunInOrder) {
  std::atomic<bool> cancel{false};
  BlockingQueue<int> queue(3, &cancel);
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(queue.push(i));
  std::thread producer([&] { EXPECT_TRUE(queue.push(4)); });  // waits for room
  std::vector<int> some{99};
  ASSERT_TRUE(queue.popSome(some, 2));
  EXPECT_EQ(some, (std::vector<int>{1, 2}));
  producer.join();
  ASSERT_TRUE(queue.popSome(some, 10));
  EXPECT_EQ(some, (std::vector<int>{3, 4}));

  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(queue.push(5));
    queue.close();
  });
  ASSERT_TRUE(queue.popSome(some, 10));  // waits for the item
  EXPECT_EQ(some, (std::vector<int>{5}));
  late.join();
  EXPECT_FALSE(queue.popSome(some, 10));  // closed and drained
  EXPECT_TRUE(some.empty());

  BlockingQueue<int> cancelled(3, &cancel);
  ASSERT_TRUE(cancelled.push(1));
  cancel = true;
  EXPECT_FALSE(cancelled.popSome(some, 10));  // even with an item left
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

// Consumers are woken for batches of items; one item alone, fewer than a
// batch and with no close to follow, still reaches a sleeping consumer.
TEST(BlockingQueue, ALoneItemReachesASleepingConsumer) {
  std::atomic<bool> cancel{false};
  BlockingQueue<int> queue(4096, &cancel);
  std::atomic<int> got{0};
  std::thread consumer([&] {
    int out = 0;
    if (queue.pop(out)) got = out;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // asleep by now
  const auto pushed = std::chrono::steady_clock::now();
  ASSERT_TRUE(queue.push(7));
  consumer.join();
  EXPECT_EQ(got.load(), 7);
  EXPECT_LT(std::chrono::steady_clock::now() - pushed, kPrompt);
}

size_t lengthOf(const std::string& item) { return item.size(); }

// A weighed queue holds at most its byte budget, except one item alone of
// any weight; a push waiting for room goes on once enough was taken out.
TEST(BlockingQueue, AByteBudgetBoundsWhatWaits) {
  std::atomic<bool> cancel{false};
  BlockingQueue<std::string> queue(100, &cancel, lengthOf, 10);
  ASSERT_TRUE(queue.push(std::string(6, 'a')));
  ASSERT_TRUE(queue.push(std::string(4, 'b')));  // exactly the budget
  std::atomic<bool> pushed{false};
  std::thread pusher([&] {
    EXPECT_TRUE(queue.push(std::string(5, 'c')));
    pushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(pushed.load());
  std::string out;
  ASSERT_TRUE(queue.pop(out));  // 6 bytes out: 4 + 5 fit
  EXPECT_EQ(out, std::string(6, 'a'));
  pusher.join();
  EXPECT_TRUE(pushed.load());
  ASSERT_TRUE(queue.pop(out));
  ASSERT_TRUE(queue.pop(out));
  EXPECT_EQ(out, std::string(5, 'c'));
  // Empty again: an item over the whole budget still goes in, alone.
  ASSERT_TRUE(queue.push(std::string(50, 'd')));
  ASSERT_TRUE(queue.pop(out));
  EXPECT_EQ(out.size(), 50u);
}

// Many producers and consumers on a small queue: every item arrives once.
TEST(BlockingQueue, ManyProducersAndConsumersLoseNothing) {
  std::atomic<bool> cancel{false};
  BlockingQueue<std::string> queue(4, &cancel, lengthOf, 64);
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr int kEach = 3000;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(queue.push(std::to_string(p * kEach + i)));
    });
  }
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      std::string item;
      while (queue.pop(item)) {
        sum += std::stol(item);
        ++count;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  queue.close();
  for (std::thread& t : consumers) t.join();
  constexpr long kTotal = static_cast<long>(kProducers) * kEach;
  EXPECT_EQ(count.load(), kTotal);
  EXPECT_EQ(sum.load(), kTotal * (kTotal - 1) / 2);
}

}  // namespace
