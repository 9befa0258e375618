#pragma once

// Test helpers that only POSIX systems have.

#include <sys/stat.h>

// Runs the scope with another umask, so that file modes show what the code
// asked for and not what the default umask happens to take away.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};
