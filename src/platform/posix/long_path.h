#pragma once

// POSIX-internal: reaching paths longer than the kernel's PATH_MAX. A deep
// folder tree can hold paths longer than one system call accepts; such a
// path is opened in steps, each leading part below the limit, and the call
// is then made relative to the last folder reached.

#include <string>

#include "platform/native_path.h"
#include "platform/posix/robust_io.h"

// A path in a form the *at() calls accept: `dirFd()` (AT_FDCWD for a path
// short enough to pass whole) and `rest()` relative to it. Owns the folder
// descriptor it opened. The path given must outlive this object.
class ResolvedPath {
 public:
  explicit ResolvedPath(const NativeString& path);
  ~ResolvedPath();
  ResolvedPath(const ResolvedPath&) = delete;
  ResolvedPath& operator=(const ResolvedPath&) = delete;

  // False (with errno set) when a leading folder could not be opened.
  bool ok() const { return ok_; }
  int dirFd() const { return dirFd_; }
  const char* rest() const { return rest_; }

 private:
  int dirFd_;
  bool ok_ = true;
  std::string tail_;  // holds rest() when the path was split
  const char* rest_;
};

// Closes `fd` when it is a descriptor (not AT_FDCWD or -1).
void closeDescriptor(int fd);
