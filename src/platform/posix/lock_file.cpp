#include "platform/lock_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/env.h"
#include "platform/posix/robust_io.h"

namespace {

constexpr const char* kLockFileName = "index.lock";

// How often a waiting acquire tries again.
constexpr auto kRetryInterval = std::chrono::milliseconds(10);

int openLockFile(const NativeString& path) {
  // O_NOFOLLOW and mode 0600: a link planted at the path is refused and
  // the file is never readable by others. O_CLOEXEC: a child started
  // through "open with" must not keep the lock after we let go of it.
  const int fd =
      openRetrying(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  // A file left readable by others (by an older program) is tightened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One non-blocking attempt; true when taken.
bool tryLock(int fd, LockKind kind) {
  const int operation = (kind == LockKind::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  return retryInterrupted([&] { return ::flock(fd, operation); }) == 0;
}

}  // namespace

FileLock::~FileLock() { release(); }

bool FileLock::acquire(const NativeString& path, LockKind kind, int waitMilliseconds) {
  release();
  heldElsewhere_ = false;
  const int fd = openLockFile(path);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (!tryLock(fd, kind)) {
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      heldElsewhere_ = errno == EWOULDBLOCK;
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  handle_ = fd;
  return true;
}

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  // Closing the only descriptor of the open file drops its lock.
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

NativeString indexLockPath() { return joinPath(dataFolder(), kLockFileName); }
