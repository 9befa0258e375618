/*
 * Treats a path as absolute when it starts with '/', and puts the process's working folder in
 * front of any other before normalizing it.
 */
#include "platform/absolute_path.h"

#include <climits>
#include <unistd.h>
#include <vector>

#include "platform/absolute_path_os.h"

namespace {

NativeString currentFolder() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return NativeString();
  return NativeString(buffer.data());
}

}  // namespace

// Only one slash is taken: "//usr" gives "/" and leaves "/usr" in `rest`, a view into the caller's
// string.
NativeString splitRoot(NativeStringView path, NativeStringView& rest) {
  rest = path;
  if (path.empty() || path.front() != '/') return NativeString();
  rest = path.substr(1);
  return NativeString("/");
}

NativeString absolutePath(NativeStringView path) {
  if (path.empty()) return NativeString();
  if (path.front() == '/') return normalizePath(path);
  const NativeString base = currentFolder();
  // getcwd can fail, for instance when the folder was deleted; the path is then normalized without
  // a base.
  if (base.empty()) return normalizePath(path);
  return normalizePath(joinPath(base, path));
}

bool isAbsolutePath(NativeStringView path) { return !path.empty() && path.front() == '/'; }
