#pragma once

// Test helpers that only POSIX systems have.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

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

// Descriptors of this process still open on a deleted file that was at
// `path` (Linux: the links of /proc/self/fd).
inline int openDeletedFiles(const std::filesystem::path& path) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() == path.string() + " (deleted)") ++count;
  }
  return count;
}
