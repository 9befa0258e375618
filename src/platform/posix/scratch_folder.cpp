#include "platform/scratch_folder.h"

#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/env.h"
#include "platform/posix/robust_io.h"

namespace {

// The name of every scratch folder: this prefix and six random characters.
constexpr const char* kFolderPrefix = "tarnwick-scratch-";
// One transfer of a copy: large enough to copy at disk speed, small enough
// to sit on the stack of no one (it is on the heap) and cost little memory.
constexpr size_t kCopyChunk = 1 << 20;

// Removes every entry directly in the folder open as `dirFd` (links
// themselves, never their targets). Only files are expected there.
void removeEntries(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) ::unlinkat(::dirfd(dir), name.c_str(), 0);
  ::closedir(dir);  // closes dirFd too
}

NativeString scratchParentFolder() {
  const NativeString tmp = environmentVariable("TMPDIR");
  return !tmp.empty() && tmp.front() == '/' ? tmp : NativeString("/tmp");
}

}  // namespace

ScratchFolder::ScratchFolder() {
  // mkdtemp makes the folder with mode 0700 and a name no one else holds.
  std::string pattern = joinPath(scratchParentFolder(), NativeString(kFolderPrefix) + "XXXXXX");
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  const int dirFd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd >= 0) removeEntries(dirFd);
  ::rmdir(path_.c_str());
}

bool copyToNewFile(const ReadOnlyFile& source, const NativeString& target, uint64_t maxBytes, uint64_t& copied) {
  copied = 0;
  const int fd = openRetrying(AT_FDCWD, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<char> buffer(kCopyChunk);
  bool ok = true;
  for (;;) {
    // One byte more than the bound may hold shows a file beyond it.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), maxBytes - copied + 1));
    const int64_t got = source.readAt(copied, buffer.data(), want);
    if (got < 0 || copied + static_cast<uint64_t>(got) > maxBytes) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!writeFully(fd, buffer.data(), static_cast<size_t>(got))) {
      ok = false;
      break;
    }
    copied += static_cast<uint64_t>(got);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(target.c_str());
    copied = 0;
  }
  return ok;
}
