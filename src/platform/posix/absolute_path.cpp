#include "platform/absolute_path.h"

#include <climits>
#include <unistd.h>
#include <vector>

namespace {

NativeString currentFolder() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return NativeString();
  return NativeString(buffer.data());
}

}  // namespace

NativeString normalizePath(NativeStringView path) {
  if (path.empty()) return NativeString();
  const bool absolute = path.front() == '/';
  std::vector<NativeStringView> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == NativeStringView::npos) end = path.size();
    const NativeStringView part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // a relative path may climb above its start
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return absolute ? NativeString("/") : NativeString(".");
  NativeString out = absolute ? NativeString("/") : NativeString();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

NativeString absolutePath(NativeStringView path) {
  if (path.empty()) return NativeString();
  if (path.front() == '/') return normalizePath(path);
  const NativeString base = currentFolder();
  if (base.empty()) return normalizePath(path);
  return normalizePath(joinPath(base, path));
}

bool isAbsolutePath(NativeStringView path) { return !path.empty() && path.front() == '/'; }
