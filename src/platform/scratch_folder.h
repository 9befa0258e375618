#pragma once

// Short-lived working copies of the user's files, for readers that must
// give a library files it may write beside (SQLite makes a -shm file next
// to a database whose write-ahead log it reads). The copies live in a
// folder of this program's own, never beside the user's file, and go with
// the folder.

#include <cstdint>

#include "platform/file_read.h"
#include "platform/native_path.h"

// One new, empty folder with a unique name in the system's temporary folder
// ($TMPDIR when it is an absolute path, else /tmp; Windows: the user's
// temporary folder), open to this user only from the first instant (0700;
// Windows: an access list of the user and the system). Removed with every
// file in it when the object goes away: whatever is in it must be closed by
// then. Not shared between threads; any number may exist at once.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // False when the folder could not be made; path() is then empty.
  bool ok() const { return !path_.empty(); }
  const NativeString& path() const { return path_; }

 private:
  NativeString path_;
};

// Copies the open file `source` from its start to its end into the new file
// `target` (which must not exist; created readable by this user only, a
// link in its place is never followed); `copied` tells how many bytes.
// False, with no partial copy left and `copied` 0, when the file holds more
// than `maxBytes` (it may grow while copied), a read or write fails, or
// `target` cannot be created.
bool copyToNewFile(const ReadOnlyFile& source, const NativeString& target, uint64_t maxBytes, uint64_t& copied);
