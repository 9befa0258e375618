#pragma once

#include <string>

#include "platform/native_path.h"

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Creates (or replaces) a file with `content`, making missing parent folders.
void writeFile(const std::string& path, const std::string& content);
// The whole file; "" when it cannot be read.
std::string readFile(const std::string& path);

// Runs the enclosing scope in another current folder, then goes back.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& path);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::string previous_;
};

// Sets (or, with unset, removes) an environment variable for the enclosing
// scope, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value null: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadValue_ = false;
};

// A UTF-8 test path as the system's own (UTF-16 on Windows; the same bytes
// elsewhere), for the calls that take native paths.
inline NativeString native(const std::string& utf8) { return utf8ToNative(utf8); }
