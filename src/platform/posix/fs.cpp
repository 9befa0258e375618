/*
 * Creates folders and private files and answers questions about paths, with failure reported as
 * false or -1. The directory check follows links, while the regular-file, existence and mode
 * checks use lstat and judge a link itself.
 */
#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makeOneDirectory(const NativeString& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // EEXIST also arises when another process made the folder since the caller's check; a plain file
  // of that name still fails.
  return errno == EEXIST && isDirectory(path);
}

}  // namespace

bool createDirectories(const NativeString& path, bool privateMode) {
  if (path.empty()) return false;
  // A folder that already exists keeps its mode, even with privateMode.
  if (isDirectory(path)) return true;
  const mode_t mode = privateMode ? 0700 : 0755;
  // Walk the path's prefixes left to right and make each missing one.
  for (size_t pos = path.find('/', 1); pos != NativeString::npos; pos = path.find('/', pos + 1)) {
    // For "/a/b/c" the prefixes are "/a" and "/a/b"; searching from index 1 skips the root slash,
    // which would give an empty prefix.
    const NativeString prefix = path.substr(0, pos);
    if (!isDirectory(prefix) && !makeOneDirectory(prefix, mode)) return false;
  }
  if (!makeOneDirectory(path, mode)) return false;
  if (privateMode) ::chmod(path.c_str(), 0700);
  return true;
}

bool ensurePrivateFile(const NativeString& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno != EEXIST || !isRegularFile(path)) return false;
  // Tighten a file left readable by an older run.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  // Checks the opened file itself, since the path may have changed meanwhile. Mode 0644 & 077
  // gives 044, so it is tightened.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  ((st.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
  ::close(fd);
  return ok;
}

bool pathExists(const NativeString& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const NativeString& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const NativeString& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(const NativeString& path) {
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int fileMode(const NativeString& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}
