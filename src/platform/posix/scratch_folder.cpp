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
#include "platform/scratch_folder_os.h"

namespace {

// The name of every scratch folder: this prefix and six random characters.
constexpr const char* kFolderPrefix = "tarnwick-scratch-";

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

intptr_t createScratchFile(const NativeString& path) {
  return openRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writeScratchFile(intptr_t file, const char* bytes, size_t size) {
  return writeFully(static_cast<int>(file), bytes, size);
}

bool closeScratchFile(intptr_t file) { return ::close(static_cast<int>(file)) == 0; }

void removeScratchFile(const NativeString& path) { ::unlink(path.c_str()); }
