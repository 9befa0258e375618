#include "platform/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Opens for reading without following a final link and without blocking on
// a FIFO; asks not to update the access time and falls back when the kernel
// refuses that (O_NOATIME needs ownership of the file).
int openForReading(const NativeString& path) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), kFlags | O_NOATIME);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EPERM) {
    do {
      fd = ::open(path.c_str(), kFlags);
    } while (fd < 0 && errno == EINTR);
  }
  return fd;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// One read request at most this large, so a huge budget never asks for a
// huge single transfer.
constexpr size_t kReadChunk = 1 << 20;

}  // namespace

bool readFilePrefix(const NativeString& path, uint64_t budget, std::string& out) {
  out.clear();
  FileDescriptor fd(openForReading(path));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Size the buffer from what the file holds now, but never trust it: the
  // file may grow or shrink while it is read.
  const uint64_t expected = std::min<uint64_t>(budget, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)));
  out.reserve(static_cast<size_t>(expected));
  while (out.size() < budget) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(budget - out.size(), kReadChunk));
    const size_t old = out.size();
    out.resize(old + want);
    const ssize_t got = ::read(fd.get(), out.data() + old, want);
    if (got < 0) {
      out.resize(old);
      if (errno == EINTR) continue;
      out.clear();
      return false;
    }
    out.resize(old + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return true;
}

bool statFile(const NativeString& path, FileInfo& out) {
  out = FileInfo();
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
    return false;
  }
  out.exists = true;
  out.isRegular = S_ISREG(sx.stx_mode);
  out.isDirectory = S_ISDIR(sx.stx_mode);
  out.isSymlink = S_ISLNK(sx.stx_mode);
  out.size = static_cast<int64_t>(sx.stx_size);
  out.modified = sx.stx_mtime.tv_sec;
  out.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
  return true;
}
