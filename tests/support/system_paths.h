#pragma once

// Expected paths in the system's own form, for shared tests that write
// their paths with '/'.

#include <string>

#include "platform/absolute_path.h"
#include "platform/native_path.h"

// `path` (UTF-8) with each '/' turned into the system's separator ('\' on
// Windows; unchanged elsewhere): the form of a path that a walk joins from
// its parts and the index stores, for expected values built from "a/b" text.
inline std::string systemPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(kPathSeparator);
  }
  return path;
}

// The same as a native path.
inline NativeString nativeSystemPath(const std::string& path) {
  return utf8ToNative(systemPath(path));
}

// A POSIX absolute path ("/home/me") as an absolute path of this system:
// on Windows with a drive ("C:\home\me").
inline std::string systemAbsolutePath(const std::string& posixPath) {
  const std::string path = systemPath(posixPath);
  return isAbsolutePath(utf8ToNative(path)) ? path : "C:" + path;
}
