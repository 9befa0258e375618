#include "platform/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace {

std::atomic<FileStepHook> g_stepHook{nullptr};

// True when the test hook (if any) lets `step` happen.
bool stepAllowed(FileStep step, const NativeString& path, const NativeString& target = NativeString()) {
  const FileStepHook hook = g_stepHook.load(std::memory_order_acquire);
  return hook == nullptr || hook(step, path, target);
}

// One read or write request at most this large: the kernel caps a single
// transfer near 2 GiB anyway, and smaller requests keep each call short.
constexpr size_t kTransferChunk = size_t{8} << 20;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; true when the kernel reported no error. Not retried on
  // EINTR: on Linux the descriptor is released even then.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Erases bytes that may be secret before the buffer is given up.
void wipeAndClear(std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
  bytes.clear();
}

// Reads exactly `size` bytes into `buffer`; false on an error or an early end
// of the file.
bool readExactly(int fd, uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, std::min(size - done, kTransferChunk));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// True when the descriptor is at the end of its file.
bool atEndOfFile(int fd) {
  uint8_t probe = 0;
  ssize_t got = -1;
  do {
    got = ::read(fd, &probe, 1);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

// Writes all of `bytes`, retrying short writes; a hook-refused write stores
// only the first half, as a crash in the middle would.
bool writeAll(int fd, std::span<const uint8_t> bytes, const NativeString& path) {
  const bool allowed = stepAllowed(FileStep::kWrite, path);
  const size_t want = allowed ? bytes.size() : bytes.size() / 2;
  size_t done = 0;
  while (done < want) {
    const ssize_t put = ::write(fd, bytes.data() + done, std::min(want - done, kTransferChunk));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return allowed;
}

bool syncRetrying(int fd) {
  int rc = -1;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

WholeFileRead readWholeFile(const NativeString& path, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  if (!stepAllowed(FileStep::kRead, path)) return WholeFileRead::kFailed;
  // O_NONBLOCK: a FIFO planted at the path must not block the open.
  Descriptor fd(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return errno == ENOENT ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return WholeFileRead::kFailed;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > limit || size > std::numeric_limits<size_t>::max() / 2) return WholeFileRead::kTooLarge;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    out.clear();
    return WholeFileRead::kFailed;
  }
  // A file that shrinks or grows while it is read is being written by
  // someone: its bytes are no consistent whole.
  if (!readExactly(fd.get(), out.data(), out.size()) || !atEndOfFile(fd.get())) {
    wipeAndClear(out);
    return WholeFileRead::kFailed;
  }
  return WholeFileRead::kOk;
}

bool writePrivateFile(const NativeString& path, std::span<const uint8_t> bytes) {
  if (!stepAllowed(FileStep::kCreate, path)) return false;
  // O_EXCL with mode 0600: the file is ours and private from its first
  // instant, and an existing file or link at the path is never written
  // through.
  Descriptor fd(openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (fd.get() < 0) return false;
  bool ok = ::fchmod(fd.get(), 0600) == 0;  // exactly 0600, whatever the umask
  ok = ok && writeAll(fd.get(), bytes, path);
  ok = ok && stepAllowed(FileStep::kFlush, path) && syncRetrying(fd.get());
  const bool closeAllowed = stepAllowed(FileStep::kClose, path);
  const bool closed = fd.close();
  if (ok && closeAllowed && closed) return true;
  removePrivateFile(path);
  return false;
}

bool renameFile(const NativeString& from, const NativeString& to) {
  if (!stepAllowed(FileStep::kRename, from, to)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removePrivateFile(const NativeString& path) {
  if (!stepAllowed(FileStep::kRemove, path)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool syncDirectory(const NativeString& path) {
  if (!stepAllowed(FileStep::kSyncDirectory, path)) return false;
  Descriptor fd(openRetrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && syncRetrying(fd.get());
}

void setFileStepHook(FileStepHook hook) { g_stepHook.store(hook, std::memory_order_release); }
