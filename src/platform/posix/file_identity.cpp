/*
 * Compares device and inode after following links, so hard links match; a failed stat gives false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

bool sameFile(const NativeString& a, const NativeString& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
