// The preview's reading thread: the newest job wins, an overtaken job's
// text is never handed back, and stopping waits for a running job.

#include "app/preview_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "support/gate.h"

namespace {

class Ran {
 public:
  void add(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    names_.insert(name);
  }
  std::set<std::string> names() {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> names_;
};

TEST(PreviewWorker, TheNewestJobWinsAndJobsOvertakenBeforeTheyBeganNeverRun) {
  PreviewWorker worker;
  Gate gate;
  Ran ran;
  worker.request([&] {
    ran.add("first");
    gate.pass();
    return std::string("first text");
  });
  gate.awaitArrival();
  worker.request([&] {
    ran.add("second");
    return std::string("second text");
  });
  const uint64_t third = worker.request([&] {
    ran.add("third");
    return std::string("third text");
  });
  EXPECT_TRUE(worker.busy());
  uint64_t generation = 0;
  std::string text;
  EXPECT_FALSE(worker.takeResult(generation, text));
  gate.open();
  worker.waitUntilIdle();
  EXPECT_FALSE(worker.busy());
  ASSERT_TRUE(worker.takeResult(generation, text));
  EXPECT_EQ(generation, third);
  EXPECT_EQ(text, "third text");
  EXPECT_FALSE(worker.takeResult(generation, text));  // once
  EXPECT_EQ(ran.names(), (std::set<std::string>{"first", "third"}));
}

TEST(PreviewWorker, ACancelDropsTheRunningJobsText) {
  PreviewWorker worker;
  Gate gate;
  worker.request([&] {
    gate.pass();
    return std::string("late text");
  });
  gate.awaitArrival();
  worker.cancel();
  EXPECT_FALSE(worker.busy());
  gate.open();
  worker.waitUntilIdle();
  uint64_t generation = 0;
  std::string text;
  EXPECT_FALSE(worker.takeResult(generation, text));
}

TEST(PreviewWorker, StopWaitsForTheRunningJobAndALaterRequestStartsAgain) {
  PreviewWorker worker;
  Gate gate;
  std::atomic<bool> finished{false};
  worker.request([&] {
    gate.pass();
    finished = true;
    return std::string();
  });
  gate.awaitArrival();
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.open();
  });
  worker.stop();
  EXPECT_TRUE(finished);
  opener.join();
  worker.stop();  // twice is harmless

  const uint64_t again = worker.request([] { return std::string("again"); });
  worker.waitUntilIdle();
  uint64_t generation = 0;
  std::string text;
  ASSERT_TRUE(worker.takeResult(generation, text));
  EXPECT_EQ(generation, again);
  EXPECT_EQ(text, "again");
}

// Requests, cancels and polls as fast as a UI thread can, while jobs run:
// whatever is handed back is the newest job's text, and the last request
// is always answered.
TEST(PreviewWorker, RapidRequestsAlwaysEndWithTheNewestText) {
  PreviewWorker worker;
  constexpr int kRequests = 2000;
  uint64_t newest = 0;
  std::string newestText;
  bool newestTaken = false;  // the last request's text may be handed back inside the loop
  for (int i = 0; i < kRequests; ++i) {
    const std::string expected = "text " + std::to_string(i);
    if (i % 97 == 0) worker.cancel();
    newest = worker.request([expected] { return expected; });
    newestText = expected;
    newestTaken = false;
    uint64_t generation = 0;
    std::string text;
    if (worker.takeResult(generation, text)) {
      EXPECT_EQ(generation, newest);
      EXPECT_EQ(text, newestText);
      newestTaken = true;
    }
  }
  worker.waitUntilIdle();
  uint64_t generation = 0;
  std::string text;
  if (newestTaken) {
    EXPECT_FALSE(worker.takeResult(generation, text)) << "a text handed back twice";
    return;
  }
  ASSERT_TRUE(worker.takeResult(generation, text));
  EXPECT_EQ(generation, newest);
  EXPECT_EQ(text, newestText);
}

}  // namespace
