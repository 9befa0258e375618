#pragma once

// Helpers shared by the search tests: a file's row made from its path, and
// the names of a search's hits in their order.

#include <cstdint>
#include <string>
#include <vector>

#include "index/file_record.h"
#include "index/search_hit.h"

// The row of the file at `path` ('/'-separated): name, parent and extension
// (as written, not lower-cased) taken from the path.
inline FileRecord fileAt(const std::string& path, const std::string& content, const std::string& kind = "text",
                         int64_t size = 10, int64_t modified = 1700000000) {
  FileRecord r;
  r.path = path;
  r.name = path.substr(path.find_last_of('/') + 1);
  r.parent = path.substr(0, path.find_last_of('/'));
  const size_t dot = r.name.find_last_of('.');
  r.ext = dot == std::string::npos ? "" : r.name.substr(dot + 1);
  r.kind = kind;
  r.content = content;
  r.size = size;
  r.modified = modified;
  return r;
}

inline std::vector<std::string> namesOf(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const SearchHit& hit : hits) out.push_back(hit.name);
  return out;
}
