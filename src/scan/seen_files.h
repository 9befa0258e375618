#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

// The ids of the index's files that one scan has seen: one bit per id, in
// chunks of 65,536 ids made on first use (8 KiB each). The ids SQLite gives
// lie close together, so a million files cost about 128 KiB; no path is
// kept. Not thread-safe: the scan's writer thread owns it.
class SeenFiles {
 public:
  void add(int64_t id);
  bool contains(int64_t id) const;

 private:
  static constexpr unsigned kChunkIdBits = 16;
  static constexpr size_t kWordsPerChunk = (size_t{1} << kChunkIdBits) / 64;
  using Chunk = std::array<uint64_t, kWordsPerChunk>;

  std::unordered_map<uint64_t, std::unique_ptr<Chunk>> chunks_;
};
