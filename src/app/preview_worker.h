#pragma once

// The preview's reading thread: runs the slow part of a preview (reading a
// PDF or a cloud file's text) off the UI thread, one job at a time. The
// newest job wins: a job asked for replaces one that has not begun, and the
// result of a job that was overtaken while it ran is dropped. A running job
// cannot be stopped half-way; the readers bound their own time.
//
// Thread use: every member function is for the UI thread; the worker's
// thread touches only the members guarded by `mutex_` and runs the jobs,
// which must not touch anything of the UI thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class PreviewWorker {
 public:
  using Job = std::function<std::string()>;

  PreviewWorker() = default;
  ~PreviewWorker();  // stop()
  PreviewWorker(const PreviewWorker&) = delete;
  PreviewWorker& operator=(const PreviewWorker&) = delete;

  // Asks for `job` to run; returns its generation (increasing). The thread
  // starts on the first request; when it cannot be started the job runs
  // here, before this returns.
  uint64_t request(Job job);
  // Drops the job not yet begun and the result of the one running.
  void cancel();
  // Moves the newest job's text into `text` once, with its generation;
  // false when it has not finished (or was cancelled).
  bool takeResult(uint64_t& generation, std::string& text);
  // True while the newest job has neither finished nor been cancelled.
  bool busy() const;
  // Blocks until busy() is false. For tests and scripted runs.
  void waitUntilIdle() const;
  // Cancels, waits for a running job to end and ends the thread. Safe at
  // any time, also twice; the next request starts a new thread.
  void stop();

 private:
  bool startThread();
  void run();

  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_:
  bool quit_ = false;
  uint64_t newest_ = 0;  // generation of the newest request (or cancel)
  bool pending_ = false;  // newest_ waits for the thread
  Job pendingJob_;
  bool running_ = false;  // the thread is inside a job
  uint64_t runningGeneration_ = 0;
  bool haveResult_ = false;
  uint64_t resultGeneration_ = 0;
  std::string result_;
};
