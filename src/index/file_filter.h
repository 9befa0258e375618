#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Which files a search may return, besides matching its words. Every field
// left at its default lets every file through.
struct FileFilter {
  std::vector<std::string> kinds;  // kind labels as stored ("pdf", "source", ...): any of them
  std::vector<std::string> exts;   // extensions as stored (lower case, no dot): any of them
  int64_t modifiedFrom = std::numeric_limits<int64_t>::min();  // Unix seconds, inclusive
  int64_t modifiedTo = std::numeric_limits<int64_t>::max();
  int64_t sizeFrom = std::numeric_limits<int64_t>::min();  // bytes, inclusive
  int64_t sizeTo = std::numeric_limits<int64_t>::max();
  // A file is in this folder when its folder's path followed by a separator
  // starts with these bytes ("/home/me/Do" takes /home/me/Documents/...).
  std::string under;

  bool operator==(const FileFilter&) const = default;

  bool active() const {
    return !kinds.empty() || !exts.empty() || modifiedFrom != std::numeric_limits<int64_t>::min() ||
           modifiedTo != std::numeric_limits<int64_t>::max() || sizeFrom != std::numeric_limits<int64_t>::min() ||
           sizeTo != std::numeric_limits<int64_t>::max() || !under.empty();
  }
};
