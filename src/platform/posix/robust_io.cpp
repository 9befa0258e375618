#include "platform/posix/robust_io.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One read or write request at most this large: the kernel caps a single
// transfer near 2 GiB anyway, and smaller requests keep each call short.
constexpr size_t kTransferChunk = size_t{8} << 20;

// Transfers `size` bytes through `step(done, want)` (one read or write of
// at most `want` bytes at `done`): the count done, stopping early when a
// step gives 0; -1 when one fails.
template <typename Step>
int64_t transferFully(size_t size, Step step) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = retryInterrupted([&] { return step(done, std::min(size - done, kTransferChunk)); });
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

int openRetrying(int dirFd, const char* path, int flags, mode_t mode) {
  return retryInterrupted([&] { return ::openat(dirFd, path, flags, mode); });
}

int64_t readFully(int fd, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  return transferFully(size, [&](size_t done, size_t want) { return ::read(fd, bytes + done, want); });
}

int64_t readFullyAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  return transferFully(size, [&](size_t done, size_t want) {
    return ::pread(fd, bytes + done, want, static_cast<off_t>(offset + done));
  });
}

bool writeFully(int fd, const void* bytes, size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  return transferFully(size, [&](size_t done, size_t want) { return ::write(fd, data + done, want); }) ==
         static_cast<int64_t>(size);
}
