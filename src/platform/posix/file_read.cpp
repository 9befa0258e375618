#include "platform/file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/file_open_hook.h"
#include "platform/posix/long_path.h"

namespace {

constexpr unsigned kFileStatxMask = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// statx of `path` itself (a final link is not followed, an automount point
// is not triggered); also for paths longer than PATH_MAX.
bool statxNoFollow(const NativeString& path, struct statx& out) {
  const ResolvedPath resolved(path);
  if (!resolved.ok()) return false;
  return ::statx(resolved.dirFd(), resolved.rest(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kFileStatxMask, &out) == 0;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { closeDescriptor(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading. The type is checked before the open, so
// a FIFO, socket or device is never opened (opening one can block, or act on
// the device), and again on the open descriptor, which must be the same
// file, so a swap in between is refused too. Never follows a final link,
// never blocks, and asks not to update the access time, falling back when
// the kernel refuses that (O_NOATIME needs ownership of the file).
int openRegularForReading(const NativeString& path) {
  struct statx before {};
  if (!statxNoFollow(path, before) || !S_ISREG(before.stx_mode)) return -1;
  runFileOpenHook(path);
  const ResolvedPath resolved(path);
  if (!resolved.ok()) return -1;
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = openRetrying(resolved.dirFd(), resolved.rest(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openRetrying(resolved.dirFd(), resolved.rest(), kFlags);
  if (fd < 0) return -1;
  struct stat after {};
  if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || after.st_ino != before.stx_ino ||
      major(after.st_dev) != before.stx_dev_major || minor(after.st_dev) != before.stx_dev_minor) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One read request at most this large, so a huge budget never asks for a
// huge single transfer.
constexpr size_t kReadChunk = 1 << 20;
// The smallest request: what a file holds beyond its size at open (it may
// have grown) is read in steps of this, and the end shows as a read of 0.
constexpr size_t kMinRead = 4096;

}  // namespace

bool readFilePrefix(const NativeString& path, uint64_t budget, std::string& out) {
  out.clear();
  FileDescriptor fd(openRegularForReading(path));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  // Size the buffer from what the file holds now, but never trust it: the
  // file may grow or shrink while it is read.
  const uint64_t expected = std::min<uint64_t>(budget, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)));
  // Room for the expected bytes plus the one short request that meets the
  // end, so a file that does not grow is read without reallocating.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(budget, expected + kMinRead)));
  while (out.size() < budget) {
    // Ask for what the file should still hold (plus one byte, to meet the
    // end without another request), never a whole budget at once: the
    // buffer is zero-filled up to the request, and most files are small.
    const uint64_t left = expected > out.size() ? expected - out.size() + 1 : 0;
    const size_t want = static_cast<size_t>(
        std::min<uint64_t>({budget - out.size(), kReadChunk, std::max<uint64_t>(left, kMinRead)}));
    const size_t old = out.size();
    out.resize(old + want);
    const ssize_t got = retryInterrupted([&] { return ::read(fd.get(), out.data() + old, want); });
    if (got < 0) {
      out.clear();
      return false;
    }
    out.resize(old + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return true;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const NativeString& path) {
  close();
  const int fd = openRegularForReading(path);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

void ReadOnlyFile::close() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

int64_t ReadOnlyFile::size() const {
  struct stat st {};
  if (handle_ == kNone || ::fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t ReadOnlyFile::readAt(uint64_t offset, void* buffer, size_t count) const {
  if (handle_ == kNone || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - count) return -1;
  return readFullyAt(static_cast<int>(handle_), offset, buffer, count);
}

bool statFile(const NativeString& path, FileInfo& out) {
  out = FileInfo();
  struct statx sx {};
  if (!statxNoFollow(path, sx)) return false;
  out.exists = true;
  out.isRegular = S_ISREG(sx.stx_mode);
  out.isDirectory = S_ISDIR(sx.stx_mode);
  out.isSymlink = S_ISLNK(sx.stx_mode);
  out.size = static_cast<int64_t>(sx.stx_size);
  out.modified = sx.stx_mtime.tv_sec;
  out.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
  return true;
}
