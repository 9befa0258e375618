#pragma once

// Helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

// Splits a fuzz input into a limit (its first two bytes, so the targets also
// explore small and zero limits) and the data that follow.
struct FuzzInput {
  uint64_t limit = 0;
  std::string_view data;
};

inline FuzzInput splitInput(const uint8_t* bytes, size_t size) {
  FuzzInput in;
  if (size >= 2) {
    in.limit = static_cast<uint64_t>(bytes[0]) | (static_cast<uint64_t>(bytes[1]) << 8);
    in.data = std::string_view(reinterpret_cast<const char*>(bytes) + 2, size - 2);
  }
  return in;
}

// A file for readers that take a path, one per fuzzing process, rewritten
// for every input and removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    // A random name: several fuzzing processes may share the folder.
    std::random_device random;
    path_ = (std::filesystem::temp_directory_path() / ("tarnwick-fuzz-" + std::to_string(random()) + "-" +
                                                        std::to_string(random()) + ".bin"))
                .string();
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& write(std::string_view data) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return path_;
  }

 private:
  std::string path_;
};
