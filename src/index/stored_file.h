#pragma once

#include <cstdint>
#include <string>

// What the index holds about one file, as a rescan compares it with the
// file on disk.
struct StoredFile {
  int64_t id = 0;
  int64_t size = 0;
  int64_t modified = 0;  // Unix seconds, 0 when it was not available
  std::string kind;
};

// One row of `files` by path, as the removal of vanished files pages
// through them.
struct StoredPath {
  int64_t id = 0;
  std::string path;
};
