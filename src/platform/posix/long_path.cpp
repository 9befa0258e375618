#include "platform/posix/long_path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every step hands the kernel less than this many bytes (PATH_MAX counts
// the terminating NUL).
constexpr size_t kMaxStep = PATH_MAX - 1;

}  // namespace

void closeDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

ResolvedPath::ResolvedPath(const NativeString& path) : dirFd_(AT_FDCWD), rest_(path.c_str()) {
  if (path.size() <= kMaxStep) return;
  NativeStringView remaining(path);
  while (remaining.size() > kMaxStep) {
    // Cut at the last separator that keeps the leading part within a step.
    size_t cut = remaining.substr(0, kMaxStep + 1).find_last_of('/');
    if (cut == NativeStringView::npos) {
      ok_ = false;
      errno = ENAMETOOLONG;  // one name longer than a step: no file system allows it
      break;
    }
    const std::string step(remaining.substr(0, cut == 0 ? 1 : cut));  // "/" for the root
    const int next = openRetrying(dirFd_, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int savedErrno = errno;
    closeDescriptor(dirFd_);
    dirFd_ = next;
    if (next < 0) {
      ok_ = false;
      errno = savedErrno;
      break;
    }
    remaining.remove_prefix(cut + 1);
    while (!remaining.empty() && remaining.front() == '/') remaining.remove_prefix(1);
  }
  if (!ok_) {
    const int savedErrno = errno;
    closeDescriptor(dirFd_);
    errno = savedErrno;
    dirFd_ = -1;
    rest_ = "";
    return;
  }
  tail_.assign(remaining.empty() ? NativeStringView(".") : remaining);
  rest_ = tail_.c_str();
}

ResolvedPath::~ResolvedPath() { closeDescriptor(dirFd_); }
