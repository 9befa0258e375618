#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int kSteps = 10;
constexpr int kLowestNice = 19;

}  // namespace

void lowerThreadPriority() {
  // On Linux a thread id names one thread for getpriority/setpriority: the
  // process's other threads keep their nice value.
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, thread);
  if (nice == -1 && errno != 0) return;
  ::setpriority(PRIO_PROCESS, thread, std::min(nice + kSteps, kLowestNice));
}
