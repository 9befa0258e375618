#pragma once

// POSIX-internal: system calls that are retried when a signal interrupts
// them (EINTR), and whole transfers made of as many short reads or writes
// as the kernel needs. Every loop of that kind in the platform layer goes
// through here.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Makes `call` (a system call returning -1 with errno on failure) again
// while it fails with EINTR; its last result.
template <typename Call>
auto retryInterrupted(Call call) -> decltype(call()) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// openat(2) (with `mode` for a file it creates), retried on EINTR; -1 with
// errno on failure. `dirFd` AT_FDCWD for a path relative to the current
// folder or absolute.
int openRetrying(int dirFd, const char* path, int flags, mode_t mode = 0);

// Reads `size` bytes into `buffer`, in as many reads as it takes: the number
// read, less only when the file ends first; -1 on an error.
int64_t readFully(int fd, void* buffer, size_t size);

// The same from `offset` of the file (pread), leaving its position alone.
int64_t readFullyAt(int fd, uint64_t offset, void* buffer, size_t size);

// Writes all `size` bytes; false when a write fails or writes nothing.
bool writeFully(int fd, const void* bytes, size_t size);
