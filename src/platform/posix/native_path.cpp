/*
 * Native paths are byte strings here, so conversion to and from UTF-8 copies bytes unchecked.
 */
#include "platform/native_path.h"

std::string nativeToUtf8(NativeStringView native) { return std::string(native); }

NativeString utf8ToNative(std::string_view utf8) { return NativeString(utf8); }

bool isPathSeparator(NativeChar c) { return c == '/'; }

// "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty path.
NativeString parentPath(NativeStringView path) {
  const size_t slash = path.find_last_of('/');
  if (slash == NativeStringView::npos) return NativeString();
  if (slash == 0) return NativeString(1, '/');
  return NativeString(path.substr(0, slash));
}
