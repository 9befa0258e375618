/*
 * Runs one preview job at a time on a lazily started thread and hands back only the newest result.
 * Each request or cancel raises newest_, and a job's text counts only while its own generation
 * still equals that number. This is how a running job is overtaken without being interrupted. The
 * mutex guards the shared state but is released while a job runs, so the UI thread can go on
 * asking, cancelling and polling.
 */
#include "app/preview_worker.h"

#include <system_error>
#include <utility>

PreviewWorker::~PreviewWorker() { stop(); }

uint64_t PreviewWorker::request(Job job) {
  if (!thread_.joinable() && !startThread()) {
    // No thread: the job runs here, which only makes this preview slow.
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      generation = ++newest_;
      pending_ = false;
      pendingJob_ = nullptr;
    }
    std::string text = job();
    // The result is filed as the thread would have filed it, so takeResult finds it on the next
    // poll.
    std::lock_guard<std::mutex> lock(mutex_);
    resultGeneration_ = generation;
    result_ = std::move(text);
    haveResult_ = true;
    return generation;
  }
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++newest_;
    haveResult_ = false;
    result_.clear();
    pending_ = true;
    pendingJob_ = std::move(job);
  }
  changed_.notify_all();
  return generation;
}

bool PreviewWorker::startThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() leaves quit_ set, and a new thread that still saw it would end at once.
    quit_ = false;
  }
  try {
    thread_ = std::thread(&PreviewWorker::run, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void PreviewWorker::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Raising the number without a new job leaves a running job with an outdated generation, so its
  // text is dropped when it ends.
  ++newest_;
  pending_ = false;
  pendingJob_ = nullptr;
  haveResult_ = false;
  result_.clear();
  changed_.notify_all();
}

bool PreviewWorker::takeResult(uint64_t& generation, std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!haveResult_ || resultGeneration_ != newest_) return false;
  haveResult_ = false;
  generation = resultGeneration_;
  text = std::move(result_);
  result_.clear();
  return true;
}

bool PreviewWorker::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A running job that was overtaken does not count, so this can be false while the thread is
  // still working.
  return pending_ || (running_ && runningGeneration_ == newest_);
}

void PreviewWorker::waitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_ && !(running_ && runningGeneration_ == newest_); });
}

void PreviewWorker::stop() {
  cancel();
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  // Joined without holding the mutex, because run() must lock it again to finish. Afterwards
  // thread_ is no longer joinable, which makes a second stop() return early and the next request
  // start a thread.
  thread_.join();
}

void PreviewWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) break;
    Job job = std::move(pendingJob_);
    pendingJob_ = nullptr;
    pending_ = false;
    // Read under the same lock that took the job, so the number belongs to that job.
    const uint64_t generation = newest_;
    running_ = true;
    runningGeneration_ = generation;
    lock.unlock();

    std::string text = job();
    job = nullptr;  // whatever the job holds is let go of on this thread, unlocked

    lock.lock();
    running_ = false;
    if (generation == newest_) {
      resultGeneration_ = generation;
      result_ = std::move(text);
      haveResult_ = true;
    }
    // Wakes waitUntilIdle, whose condition may have become true even if the text was dropped.
    changed_.notify_all();
  }
}
