/*
 * Supplies the POSIX primitives beneath the private file reader and writer. Descriptors travel as
 * intptr_t handles, with kNoFile meaning none. A writer creates a file, appends, flushes and
 * closes; a reader opens, reads the size reported at opening and then probes for the end. Rename,
 * removal and folder sync first ask stepAllowed and make no system call when it refuses.
 */
#include "platform/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/robust_io.h"
#include "platform/private_file_os.h"

namespace {

bool syncRetrying(int fd) {
  return retryInterrupted([&] { return ::fsync(fd); }) == 0;
}

}  // namespace

bool createPrivate(const NativeString& path, intptr_t& handle) {
  // O_EXCL with mode 0600: the file is ours and private from its first
  // instant, and an existing file or link at the path is never written
  // through.
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  // Set before fchmod can fail: the writer then still owns a handle, and its destructor closes and
  // removes the file.
  handle = fd;
  return ::fchmod(fd, 0600) == 0;  // exactly 0600, whatever the umask
}

WholeFileRead openPrivateForReading(const NativeString& path, intptr_t& handle, uint64_t& size) {
  // O_NONBLOCK: a FIFO planted at the path must not block the open.
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  handle = fd;
  struct stat st {};
  // The type is checked on the open descriptor, so a swap of the path cannot alter the answer.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    closeFile(handle);
    return WholeFileRead::kFailed;
  }
  size = static_cast<uint64_t>(st.st_size);
  // Read from start to end: let the kernel read further ahead.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return WholeFileRead::kOk;
}

bool writeAllTo(intptr_t handle, const uint8_t* bytes, size_t size) {
  return writeFully(static_cast<int>(handle), bytes, size);
}

bool readAllFrom(intptr_t handle, uint8_t* bytes, size_t size) {
  // A file that ends early gives a smaller count and an error gives -1; both become false.
  return readFully(static_cast<int>(handle), bytes, size) == static_cast<int64_t>(size);
}

// Consumes a byte when one is left, so call it after the last read. A read error also gives false.
bool readsAtEnd(intptr_t handle) {
  uint8_t probe = 0;
  return retryInterrupted([&] { return ::read(static_cast<int>(handle), &probe, 1); }) == 0;
}

bool flushToDisk(intptr_t handle) { return syncRetrying(static_cast<int>(handle)); }

void startWriteBack(intptr_t handle, uint64_t start, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(static_cast<int>(handle), static_cast<off_t>(start), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)handle, (void)start, (void)length;
#endif
}

// Waits for writes already under way, starts the remaining dirty pages and waits for those. File
// metadata is not covered, so flushToDisk is still needed at the end.
void awaitWriteBack(intptr_t handle, uint64_t start, uint64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(static_cast<int>(handle), static_cast<off_t>(start), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#else
  (void)handle, (void)start, (void)length;
#endif
}

// Not retried on EINTR: on Linux the descriptor is released even then.
bool closeFile(intptr_t& handle) {
  if (handle == kNoFile) return true;
  const int fd = static_cast<int>(handle);
  // Cleared before the close, so a second call returns true at once and cannot close a descriptor
  // number that has since been reused.
  handle = kNoFile;
  return ::close(fd) == 0;
}

bool renameFile(const NativeString& from, const NativeString& to) {
  if (!stepAllowed(FileStep::kRename, from, to)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// An open descriptor keeps an unlinked file's data allocated until it is closed.
// removePrivateFileHeld therefore opens it before removing the name, and the cost of freeing falls
// on the later release.
intptr_t openToHoldDeletion(const NativeString& path) {
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return kNoFile;
  intptr_t handle = fd;
  struct stat st {};
  // closeFile resets the handle, so anything but a regular file returns kNoFile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) closeFile(handle);
  return handle;
}

bool removePrivateFile(const NativeString& path) {
  if (!stepAllowed(FileStep::kRemove, path)) return false;
  // A file already missing counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Flushes the folder's entries, which makes a rename or removal inside it last through a crash;
// syncing the file alone does not ensure that.
bool syncDirectory(const NativeString& path) {
  if (!stepAllowed(FileStep::kSyncDirectory, path)) return false;
  const int fd = openRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = syncRetrying(fd);
  ::close(fd);
  return synced;
}
