// The shared tidying of absolute_path.h, over each system's roots
// (absolute_path_os.h).

#include "platform/absolute_path.h"

#include <vector>

#include "platform/absolute_path_os.h"

NativeString normalizePath(NativeStringView path) {
  if (path.empty()) return NativeString();
  NativeStringView rest;
  const NativeString root = splitRoot(path, rest);
  const bool absolute = !root.empty() && isPathSeparator(root.back());
  std::vector<NativeStringView> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isPathSeparator(rest[end])) ++end;
    const NativeStringView part = rest.substr(start, end - start);
    if (part.empty() || part == TW_NATIVE(".")) {
      // nothing
    } else if (part == TW_NATIVE("..")) {
      // Only a real name is removed, so a relative "a/../../b" becomes "../b", while under the
      // root "/" the second ".." is dropped, giving "/b".
      if (!parts.empty() && parts.back() != TW_NATIVE("..")) {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // a relative path may climb above its start
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  NativeString out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Separators go only between parts, as an absolute root already ends in one.
    if (i > 0) out.push_back(kPathSeparator);
    out.append(parts[i]);
  }
  // A relative "a/.." cancels out to nothing and becomes ".", so only empty input gives an empty
  // result.
  if (out.empty()) out = TW_NATIVE(".");
  return out;
}
