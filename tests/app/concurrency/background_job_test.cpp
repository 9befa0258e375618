// The thread behind the vault's long operations: the work runs away from
// the owner's thread, its result is applied on the owner's thread only when
// asked, one job at a time, and what the work holds goes when it returns.

#include "app/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/gate.h"

namespace {

TEST(BackgroundJob, TheWorkRunsElsewhereAndItsResultIsAppliedOnlyWhereAsked) {
  BackgroundJob job;
  Gate gate;
  const std::thread::id owner = std::this_thread::get_id();
  std::thread::id workedOn;
  std::thread::id finishedOn;
  std::vector<int> results;
  ASSERT_TRUE(job.start(
      [&] {
        workedOn = std::this_thread::get_id();
        gate.pass();
        return 7;
      },
      [&](int result) {
        finishedOn = std::this_thread::get_id();
        results.push_back(result);
      }));
  gate.awaitArrival();
  EXPECT_TRUE(job.busy());
  EXPECT_FALSE(job.poll());  // held at the gate: nothing to apply yet
  EXPECT_FALSE(job.start([] { return 1; }, [&](int result) { results.push_back(result); }));  // one at a time
  gate.open();
  job.wait();
  EXPECT_FALSE(job.busy());
  EXPECT_NE(workedOn, owner);
  EXPECT_EQ(finishedOn, owner);
  EXPECT_EQ(results, std::vector<int>{7});
  EXPECT_FALSE(job.poll());  // applied once
  job.wait();                // and not again
  EXPECT_EQ(results, std::vector<int>{7});
}

TEST(BackgroundJob, PollAppliesTheResultOnceTheWorkIsDone) {
  BackgroundJob job;
  int applied = 0;
  ASSERT_TRUE(job.start([] { return 3; }, [&](int result) { applied += result; }));
  while (!job.poll()) std::this_thread::yield();
  EXPECT_EQ(applied, 3);
  EXPECT_FALSE(job.busy());
}

TEST(BackgroundJob, WhatTheWorkHoldsGoesWhenItReturnsAndTheFinishStepMayStartTheNext) {
  BackgroundJob job;
  auto secret = std::make_shared<int>(42);
  const std::weak_ptr<int> watch = secret;
  bool heldAtFinish = true;
  std::vector<int> results;
  ASSERT_TRUE(job.start([secret = std::move(secret)] { return *secret; },
                        [&](int result) {
                          heldAtFinish = !watch.expired();
                          results.push_back(result);
                          job.start([] { return 2; }, [&](int next) { results.push_back(next); });
                        }));
  job.wait();
  EXPECT_FALSE(heldAtFinish);
  EXPECT_TRUE(job.busy());  // the job the finish step started
  job.wait();
  EXPECT_EQ(results, (std::vector<int>{42, 2}));
}

// The next vault operation's own thread waits for the clean-up of the last
// lock: it goes on once the work has returned, while the finish step still
// waits for the owner.
TEST(BackgroundJob, AnotherThreadWaitsForTheWorkButNotForItsFinishStep) {
  BackgroundJob job;
  job.awaitWork();  // nothing runs: at once
  Gate gate;
  std::atomic<bool> workReturned{false};
  std::vector<int> results;
  ASSERT_TRUE(job.start(
      [&] {
        gate.pass();
        workReturned.store(true);
        return 5;
      },
      [&](int result) { results.push_back(result); }));
  gate.awaitArrival();
  std::atomic<bool> waited{false};
  std::atomic<bool> sawReturned{false};
  std::thread next([&] {
    job.awaitWork();
    sawReturned.store(workReturned.load());
    waited.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(waited.load());  // held while the work is at the gate
  gate.open();
  next.join();
  EXPECT_TRUE(sawReturned.load());
  EXPECT_TRUE(results.empty());  // the finish step is the owner's
  EXPECT_TRUE(job.busy());
  job.wait();
  EXPECT_EQ(results, std::vector<int>{5});
  job.awaitWork();  // done: at once
}

}  // namespace
