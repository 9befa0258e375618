#include "app/background_job.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

BackgroundJob::~BackgroundJob() {
  if (thread_.joinable()) thread_.join();
}

bool BackgroundJob::start(Work work, Finish finish) {
  if (busy() || !finish) return false;
  finish_ = std::move(finish);
  // Shared, so that the work is still at hand when no thread could take it.
  // The thread lets go of its copy as soon as the work returns: what the
  // work holds (a password) lives no longer than it runs.
  auto shared = std::make_shared<Work>(std::move(work));
  setRunning(true);
  try {
    thread_ = std::thread([this, shared]() mutable {
      result_ = (*shared)();
      shared.reset();
      setRunning(false);
    });
  } catch (const std::system_error&) {
    result_ = (*shared)();
    setRunning(false);
  }
  return true;
}

void BackgroundJob::awaitWork() {
  std::unique_lock<std::mutex> lock(runningMutex_);
  returned_.wait(lock, [this] { return !running_; });
}

bool BackgroundJob::workRunning() {
  const std::lock_guard<std::mutex> lock(runningMutex_);
  return running_;
}

void BackgroundJob::setRunning(bool running) {
  {
    const std::lock_guard<std::mutex> lock(runningMutex_);
    running_ = running;
  }
  if (!running) returned_.notify_all();
}

bool BackgroundJob::poll() {
  if (!busy() || workRunning()) return false;
  finishNow();
  return true;
}

void BackgroundJob::wait() {
  if (busy()) finishNow();
}

void BackgroundJob::finishNow() {
  if (thread_.joinable()) thread_.join();
  // Cleared before it runs: the finish step may start the next job.
  Finish finish = std::move(finish_);
  finish_ = nullptr;
  finish(result_);
}
