#pragma once

#include <cstdint>
#include <string>

// One search result, a row of `files`.
struct SearchHit {
  int64_t id = 0;
  std::string path;
  std::string name;
  std::string ext;
  std::string kind;
  int64_t size = 0;
  int64_t modified = 0;
};
