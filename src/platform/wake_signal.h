#pragma once

// A signal that one thread raises to wake another sleeping in a platform
// wait (the change source's): an eventfd on Linux, a manual-reset event on
// Windows. It stays raised until the sleeper clears it, so a raise that
// comes before the sleep is not lost.
//
// Thread-safe: raise from any thread; clear and wait from the one thread
// that sleeps on it.

#include <cstdint>

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // False when the system object could not be made; raise and wait then do
  // nothing (a wait sleeps its whole timeout).
  bool ok() const;
  void raise();
  // Lowers the signal. The sleeper clears it before it looks at what it may
  // have been woken for.
  void clear();
  // Sleeps until the signal is raised or `timeoutMs` milliseconds have
  // passed (-1: no limit). True when it is raised. For waits that have no
  // system object of their own (the tests' change source).
  bool wait(int timeoutMs);
  // The system object, for the platform layer's own waits: the eventfd on
  // POSIX, the event's HANDLE on Windows.
  intptr_t nativeHandle() const { return handle_; }

 private:
  intptr_t handle_;
};
