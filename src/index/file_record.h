#pragma once

#include <cstdint>
#include <string>

// One file as the scanner hands it to the index writer. Texts are UTF-8
// (paths: the OS's own bytes on POSIX); times are Unix seconds, 0 when not
// available. Moved, not copied, through the pipeline.
struct FileRecord {
  std::string path;
  std::string name;
  std::string parent;
  std::string ext;
  std::string kind;
  std::string content;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t created = 0;
};
