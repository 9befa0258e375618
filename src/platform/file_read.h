#pragma once

// Reading the user's files: read-only, never following a final symbolic
// link, never blocking on a FIFO or device, close-on-exec, and without
// touching the access time where the OS allows it. Only regular files are
// read; anything else reads as a failure.

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// Reads the file's first `budget` bytes (or all of it when shorter) into
// `out`, retrying short reads and interruptions until the budget or the end
// of the file. False, with `out` empty, when the file cannot be opened, is
// not a regular file, or a read fails.
bool readFilePrefix(const NativeString& path, uint64_t budget, std::string& out);

// A regular file held open for reading at any offset, for readers that hand
// the file to a library (SQLite reads its pages where it needs them). It is
// opened as readFilePrefix opens a file, so what is read through it is the
// very file that was checked, whatever happens to the path afterwards. Its
// reads may run on any thread; open and close on one.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens `path`. False, with nothing open, when it cannot be opened or is
  // not a regular file; a file already open is closed first.
  bool open(const NativeString& path);
  bool isOpen() const { return handle_ != kNone; }
  void close();

  // The file's size now (it may change while it is read); -1 when it cannot
  // be told or nothing is open.
  int64_t size() const;

  // Reads up to `count` bytes at `offset` into `buffer`, retrying short
  // reads and interruptions until `count` bytes or the end of the file. The
  // number of bytes read (fewer only at the end), or -1 when a read fails.
  int64_t readAt(uint64_t offset, void* buffer, size_t count) const;

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a descriptor (Windows: a HANDLE)
};

// Test seam (common/test_seam.h): `beforeOpen` is called with the path by
// every open of this header after the file's type has been checked and
// before it is opened, so a test can swap the file for a FIFO, a folder or
// a link in between. The default changes nothing.
struct FileReadSeam {
  void (*beforeOpen)(const NativeString& path) = [](const NativeString&) {};
};
FileReadSeam& fileReadSeam();

// Metadata of one entry, links not followed.
struct FileInfo {
  bool exists = false;
  bool isRegular = false;
  bool isDirectory = false;
  bool isSymlink = false;
  int64_t size = 0;
  int64_t modified = 0;  // Unix seconds
  int64_t created = 0;   // Unix seconds; 0 where the file system has no birth time
  bool cloud = false;    // cloud placeholder (never on POSIX)
};

// Reads the metadata of `path` without following a final link. False when
// the entry cannot be read.
bool statFile(const NativeString& path, FileInfo& out);
