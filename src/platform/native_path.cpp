// The shared part of native_path.h; the conversions and separators are
// per OS (posix/ and win32/native_path.cpp).

#include "platform/native_path.h"

NativeString joinPath(NativeStringView dir, NativeStringView name) {
  NativeString out(dir);
  if (!out.empty() && !isPathSeparator(out.back())) out.push_back(kPathSeparator);
  out.append(name);
  return out;
}
