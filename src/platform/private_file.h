#pragma once

// Whole-file reading and writing for the program's own private files (the
// index database and the vault file in the data folder): created so that no
// other user can read them at any moment, flushed to disk before they are
// trusted, and replaced by rename. Final symbolic links are never followed
// and only regular files are read. Interruptions and short transfers are
// retried until the whole file is done.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/native_path.h"

enum class WholeFileRead {
  kOk,
  kMissing,   // nothing at the path
  kTooLarge,  // larger than the caller's limit; nothing was read
  kFailed,    // not a regular file, or a read failed, or it changed size while read
};

// Reads the whole regular file at `path` into `out` (replacing its content)
// when it holds at most `limit` bytes. `out` is sized once, from the file's
// size, so a buffer of secret bytes is never left behind by a reallocation.
// On any result but kOk, `out` is empty.
WholeFileRead readWholeFile(const NativeString& path, uint64_t limit, std::vector<uint8_t>& out);

// Creates `path`, which must not exist yet (an existing file or link makes
// it fail and stays untouched), with mode 0600 from the first instant,
// writes all of `bytes`, flushes them to disk and closes the file. On any
// failure the partial file is removed and the result is false.
bool writePrivateFile(const NativeString& path, std::span<const uint8_t> bytes);

// Renames `from` to `to` within one file system, atomically replacing an
// existing `to`. False when the rename did not happen.
bool renameFile(const NativeString& from, const NativeString& to);

// Deletes a file (a link itself, never its target). True when it is gone
// afterwards, also when it never existed.
bool removePrivateFile(const NativeString& path);

// A deleted file whose space has not been given back yet (see
// removePrivateFileHeld). Releasing it, or its end, gives the space back:
// on a file system that discards freed blocks as it frees them, most of a
// second for a file of gigabytes. One owner at a time.
class HeldDeletion {
 public:
  HeldDeletion() = default;
  ~HeldDeletion();  // releases
  HeldDeletion(HeldDeletion&& other) noexcept;
  HeldDeletion& operator=(HeldDeletion&& other) noexcept;
  HeldDeletion(const HeldDeletion&) = delete;
  HeldDeletion& operator=(const HeldDeletion&) = delete;

  // Gives the space back now; nothing when nothing is held.
  void release();
  bool held() const { return handle_ != -1; }

 private:
  friend bool removePrivateFileHeld(const NativeString& path, HeldDeletion& held);
  intptr_t handle_ = -1;  // the deleted file, still open (POSIX: a descriptor)
};

// Deletes a file as removePrivateFile does, with the same result. Where the
// system keeps a deleted file's blocks until its last descriptor closes
// (POSIX), a regular file at `path` is opened first and stays open in
// `held`: its name goes at once, nobody can open it again, and its space is
// given back when `held` is released. Elsewhere the file is deleted
// outright and `held` stays empty. Whatever `held` held before is released
// first.
bool removePrivateFileHeld(const NativeString& path, HeldDeletion& held);

// Flushes the folder's entries to disk, so that renames and new files in it
// survive a crash. False when the folder cannot be opened or flushed.
bool syncDirectory(const NativeString& path);

// A new private file written piece by piece, for files too large to hold in
// memory (the vault file, the decrypted index). create() makes the file as
// writePrivateFile does (it must not exist yet; mode 0600 from the first
// instant); append() adds bytes; finish() flushes them to disk and closes.
// A file that was not finished, or whose finish failed, is removed when the
// object goes. One owner at a time.
class PrivateFileWriter {
 public:
  PrivateFileWriter() = default;
  ~PrivateFileWriter();  // removes an unfinished file
  PrivateFileWriter(const PrivateFileWriter&) = delete;
  PrivateFileWriter& operator=(const PrivateFileWriter&) = delete;

  // False when the file cannot be created (an entry exists at the path, the
  // folder is missing or not writable).
  bool create(const NativeString& path);
  // Writes all of `bytes` after what was written before, retrying short
  // writes. After a false result the file is unusable and only removed.
  bool append(std::span<const uint8_t> bytes);
  // Flushes and closes; true when every byte is on disk. The file stays.
  bool finish();

 private:
  // Hands the stretches written since the last call to the disk.
  void writeBehind();

  NativeString path_;
  intptr_t handle_ = -1;  // the open file (POSIX: a descriptor; Windows: a HANDLE)
  bool failed_ = false;
  uint64_t written_ = 0;  // bytes appended
  uint64_t handedOn_ = 0;  // bytes whose write-back was started
};

// A regular file read piece by piece, from its start, never following a
// final link and never blocking on a FIFO or device. One owner at a time.
class PrivateFileReader {
 public:
  PrivateFileReader() = default;
  ~PrivateFileReader();
  PrivateFileReader(const PrivateFileReader&) = delete;
  PrivateFileReader& operator=(const PrivateFileReader&) = delete;

  // kOk, kMissing, or kFailed (not a regular file, or it cannot be opened).
  WholeFileRead open(const NativeString& path);
  // The file's size when it was opened.
  uint64_t size() const { return size_; }
  // Reads exactly `out.size()` bytes; false on an error or an early end of
  // the file (it shrank while being read).
  bool read(std::span<uint8_t> out);
  // True when nothing follows what was read (the file did not grow).
  bool atEnd();
  // Closes the file now (Windows deletes or replaces no file that is open).
  void close();

 private:
  NativeString path_;
  intptr_t handle_ = -1;
  uint64_t size_ = 0;
};

// Test seam for fault injection (common/test_seam.h). The operations of this
// header are the steps a crash or a full disk can interrupt. `allowStep` is
// called before each step; returning false makes that step fail as though
// the OS had refused it: nothing is created, renamed, removed or flushed, a
// read (the opening of a file for reading, and each read of a reader) fails,
// and a write (each append of a writer) stores only the first half of its
// bytes. A close that is refused still releases the descriptor. The default
// lets every step through.
enum class FileStep { kRead, kCreate, kWrite, kFlush, kClose, kRename, kRemove, kSyncDirectory };
struct PrivateFileSeam {
  // `path` is the file the step works on; `target` is the new name of a
  // rename, else empty.
  bool (*allowStep)(FileStep step, const NativeString& path, const NativeString& target) =
      [](FileStep, const NativeString&, const NativeString&) { return true; };
};
PrivateFileSeam& privateFileSeam();
