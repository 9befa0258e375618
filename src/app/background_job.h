#pragma once

// One piece of work at a time on a thread of its own, with a step that
// applies its result on the thread that owns the job (the UI thread), so
// that the window keeps drawing while the work lasts: the vault encrypting
// or decrypting an index of gigabytes takes seconds. The owner starts the
// work, asks each frame whether it is done (poll), and may wait for it; the
// finish step runs there, never on the worker. While the job is busy the
// owner leaves alone whatever the work uses.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundJob {
 public:
  using Work = std::function<int()>;
  using Finish = std::function<void(int)>;

  BackgroundJob() = default;
  // Waits for work still under way; its finish step is dropped.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts `work` on a thread of its own; `finish` runs later with its
  // result, in poll() or wait(). False, and nothing started, while an
  // earlier job has not finished. Where no thread can be started the work
  // runs at once in the caller; its finish step still waits for poll().
  bool start(Work work, Finish finish);
  // From start() until the finish step has run.
  bool busy() const { return static_cast<bool>(finish_); }
  // When the work is done, runs the finish step: true when it did.
  bool poll();
  // Waits for the work and runs the finish step; nothing when not busy.
  void wait();
  // From any thread: waits until the work started last has returned; at
  // once when none runs. Its finish step still waits for poll() or wait()
  // on the owner's thread. For work that must not overlap this job's (a
  // clean-up that the next operation's own thread waits for).
  void awaitWork();

 private:
  void finishNow();
  bool workRunning();
  void setRunning(bool running);

  std::thread thread_;
  std::mutex runningMutex_;
  std::condition_variable returned_;
  bool running_ = false;  // the work has not returned yet (under runningMutex_)
  int result_ = 0;  // written by the work before running_ turns false, read after it
  Finish finish_;
};
