/*
 * Polls in short sleeps, first for a process id in a file, then for that process to end. waitpid
 * works on children alone, so a grandchild can be awaited here only if it was orphaned while a
 * ScopedSubreaper was in force.
 */
#include "support/orphans.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

// Hang guards, not timing goals: a sanitizer build on a busy machine.
constexpr auto kHangGuard = std::chrono::seconds(60);
constexpr auto kPollSlice = std::chrono::milliseconds(10);

}  // namespace

ScopedSubreaper::ScopedSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

ScopedSubreaper::~ScopedSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

pid_t awaitPidFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    pid_t pid = -1;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(kPollSlice);
  }
  return -1;
}

int awaitEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    // An interrupted call is tried again; another error, such as ECHILD for a process already
    // reaped, ends the wait without a kill.
    if (got < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(kPollSlice);
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return -1;
}

bool stillRunning(pid_t pid) {
  int status = 0;
  // Zero means not ended. If it has ended, this call reaps it and drops its status, so a later
  // awaitEnd gives -1.
  return ::waitpid(pid, &status, WNOHANG) == 0;
}
