#pragma once

// The lock file of the data folder ("index.lock"). Every process that has
// the index database open holds it shared; a vault operation (set up, lock,
// unlock, reset) holds it exclusively while it reads, replaces or deletes the
// index and vault files, and gives up at once when anybody else holds it. So
// the desktop program and the command-line tool never pull the index out from
// under each other.
//
// The lock belongs to the open file (POSIX flock), not to the process: a
// second FileLock in the same process conflicts with the first exactly as
// another process would. A process must therefore release its own shared
// lock (close the index) before it runs a vault operation. The OS drops the
// lock when the process ends, even by a crash, and the descriptor is not
// inherited by child processes. The file itself is never deleted: deleting a
// lock file that others hold would split the lock in two.

#include <cstdint>

#include "platform/native_path.h"

enum class LockKind { kShared, kExclusive };

// One hold on a lock file. Not thread-safe: one owner at a time.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();  // releases
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Releases what this object holds, then opens the lock file at `path`
  // (created with mode 0600 when missing; its folder must exist, a link or
  // anything but a regular file is refused) and takes the lock of `kind`.
  // When someone else holds a conflicting lock, it retries for up to
  // `waitMilliseconds` (0: one try only). True when the lock is held.
  bool acquire(const NativeString& path, LockKind kind, int waitMilliseconds);
  // Lets go of the lock and closes the file. Safe when nothing is held.
  void release();
  bool held() const { return handle_ != kNoHandle; }
  // True when the last acquire failed because someone else held a
  // conflicting lock (rather than because the file could not be opened).
  bool heldElsewhere() const { return heldElsewhere_; }

 private:
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;  // the open lock file (POSIX: a descriptor)
  bool heldElsewhere_ = false;
};

// The data folder's lock file: dataFolder() + "/index.lock". The folder is
// not created here (ensureDataFolder()).
NativeString indexLockPath();
