#include "platform/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/robust_io.h"

namespace {

// True when the test seam lets `step` happen.
bool stepAllowed(FileStep step, const NativeString& path, const NativeString& target = NativeString()) {
  return privateFileSeam().allowStep(step, path, target);
}

constexpr intptr_t kNoFile = -1;

// Closes and forgets `handle`; true when the kernel reported no error. Not
// retried on EINTR: on Linux the descriptor is released even then.
bool closeHandle(intptr_t& handle) {
  if (handle == kNoFile) return true;
  const int fd = static_cast<int>(handle);
  handle = kNoFile;
  return ::close(fd) == 0;
}

bool syncRetrying(int fd) {
  return retryInterrupted([&] { return ::fsync(fd); }) == 0;
}

}  // namespace

PrivateFileWriter::~PrivateFileWriter() {
  if (handle_ == kNoFile) return;
  closeHandle(handle_);
  removePrivateFile(path_);
}

bool PrivateFileWriter::create(const NativeString& path) {
  if (handle_ != kNoFile || !stepAllowed(FileStep::kCreate, path)) return false;
  // O_EXCL with mode 0600: the file is ours and private from its first
  // instant, and an existing file or link at the path is never written
  // through.
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  handle_ = fd;
  path_ = path;
  failed_ = ::fchmod(fd, 0600) != 0;  // exactly 0600, whatever the umask
  return !failed_;
}

bool PrivateFileWriter::append(std::span<const uint8_t> bytes) {
  if (handle_ == kNoFile || failed_) return false;
  // A refused write stores only the first half, as a crash in the middle
  // would.
  const bool allowed = stepAllowed(FileStep::kWrite, path_);
  const size_t want = allowed ? bytes.size() : bytes.size() / 2;
  const bool written = writeFully(static_cast<int>(handle_), bytes.data(), want);
  failed_ = !allowed || !written;
  return !failed_;
}

bool PrivateFileWriter::finish() {
  if (handle_ == kNoFile) return false;
  bool ok = !failed_ && stepAllowed(FileStep::kFlush, path_) && syncRetrying(static_cast<int>(handle_));
  const bool closeAllowed = stepAllowed(FileStep::kClose, path_);
  ok = closeHandle(handle_) && closeAllowed && ok;
  if (!ok) removePrivateFile(path_);
  return ok;
}

PrivateFileReader::~PrivateFileReader() { closeHandle(handle_); }

void PrivateFileReader::close() { closeHandle(handle_); }

WholeFileRead PrivateFileReader::open(const NativeString& path) {
  closeHandle(handle_);
  size_ = 0;
  if (!stepAllowed(FileStep::kRead, path)) return WholeFileRead::kFailed;
  // O_NONBLOCK: a FIFO planted at the path must not block the open.
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  handle_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    closeHandle(handle_);
    return WholeFileRead::kFailed;
  }
  path_ = path;
  size_ = static_cast<uint64_t>(st.st_size);
  // Read from start to end: let the kernel read further ahead.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return WholeFileRead::kOk;
}

bool PrivateFileReader::read(std::span<uint8_t> out) {
  if (handle_ == kNoFile || !stepAllowed(FileStep::kRead, path_)) return false;
  return readFully(static_cast<int>(handle_), out.data(), out.size()) == static_cast<int64_t>(out.size());
}

bool PrivateFileReader::atEnd() {
  if (handle_ == kNoFile) return false;
  uint8_t probe = 0;
  return retryInterrupted([&] { return ::read(static_cast<int>(handle_), &probe, 1); }) == 0;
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
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncRetrying(fd);
  ::close(fd);
  return synced;
}
