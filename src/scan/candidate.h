#pragma once

#include <cstdint>

#include "platform/native_path.h"

// A file found by enumeration, on its way to a worker. Moved through the
// candidate queue.
struct Candidate {
  NativeString path;
  NativeString name;
  NativeString parent;  // the containing folder as enumeration saw it
  NativeString ext;     // extensionOf(name)
  int64_t size = 0;
  int64_t modified = 0;  // Unix seconds, 0 when not available
  int64_t created = 0;
  bool needsStat = false;  // enumeration had no metadata; the worker reads it
  bool cloud = false;      // cloud placeholder whose data is not on disk
};
