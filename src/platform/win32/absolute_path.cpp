#include "platform/absolute_path.h"

#include <vector>

#include "platform/absolute_path_os.h"
#include "platform/win32/win32_files.h"

NativeString splitRoot(NativeStringView path, NativeStringView& rest) {
  rest = path;
  if (path.size() >= 2 && path[1] == L':') {
    const size_t length = path.size() >= 3 && isPathSeparator(path[2]) ? 3 : 2;
    rest = path.substr(length);
    NativeString root(path.substr(0, 2));
    if (length == 3) root.push_back(L'\\');
    return root;
  }
  if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
    // "\\server\share": both names belong to the root.
    size_t end = 2;
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      const size_t next = path.find_first_of(L"\\/", end);
      end = next == NativeStringView::npos ? path.size() : next + 1;
    }
    rest = path.substr(end);
    NativeString root(path.substr(0, end));
    for (wchar_t& c : root) {
      if (c == L'/') c = L'\\';
    }
    if (!root.empty() && root.back() != L'\\') root.push_back(L'\\');
    return root;
  }
  if (!path.empty() && isPathSeparator(path[0])) {
    rest = path.substr(1);
    return NativeString(1, L'\\');
  }
  return NativeString();
}

NativeString absolutePath(NativeStringView path) {
  if (path.empty()) return NativeString();
  const NativeString input(path);
  // GetFullPathNameW resolves against the current folder, also a path
  // relative to a drive ("C:data") or to the current drive's root ("\data").
  const DWORD needed = GetFullPathNameW(input.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return normalizePath(path);
  NativeString full(needed, L'\0');
  const DWORD length = GetFullPathNameW(input.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return normalizePath(path);
  full.resize(length);
  return normalizePath(full);
}

bool isAbsolutePath(NativeStringView path) {
  NativeStringView rest;
  const NativeString root = splitRoot(path, rest);
  // "\" alone is the current drive's root: it depends on the current folder.
  return root.size() > 1 && isPathSeparator(root.back());
}
