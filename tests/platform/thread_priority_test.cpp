#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

int niceOf(pid_t thread) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); }

TEST(LowerThreadPriority, LowersTheCallingThreadAlone) {
  const pid_t main = ::gettid();
  const int mainBefore = niceOf(main);
  int before = 0;
  int after = 0;
  int again = 0;
  std::thread worker([&] {
    before = niceOf(::gettid());
    lowerThreadPriority();
    after = niceOf(::gettid());
    lowerThreadPriority();  // never past the lowest
    lowerThreadPriority();
    again = niceOf(::gettid());
  });
  worker.join();
  EXPECT_EQ(before, mainBefore);  // a new thread starts at the process's value
  EXPECT_EQ(after, std::min(before + 10, 19));
  EXPECT_EQ(again, 19);
  EXPECT_EQ(niceOf(main), mainBefore);  // the caller's neighbours keep theirs
}

}  // namespace
