/*
 * Splits an id into a chunk number (upper 48 bits) and a bit position (lower 16), so 65,537 is bit
 * 1 of chunk 1.
 */
#include "scan/seen_files.h"

void SeenFiles::add(int64_t id) {
  const auto bits = static_cast<uint64_t>(id);  // any id, negative ones too
  std::unique_ptr<Chunk>& chunk = chunks_[bits >> kChunkIdBits];
  if (!chunk) chunk = std::make_unique<Chunk>(Chunk{});
  const uint64_t bit = bits & ((uint64_t{1} << kChunkIdBits) - 1);
  (*chunk)[bit / 64] |= uint64_t{1} << (bit % 64);
}

bool SeenFiles::contains(int64_t id) const {
  const auto bits = static_cast<uint64_t>(id);
  const auto it = chunks_.find(bits >> kChunkIdBits);
  // No id of this chunk was added; a lookup creates no chunk.
  if (it == chunks_.end()) return false;
  const uint64_t bit = bits & ((uint64_t{1} << kChunkIdBits) - 1);
  return ((*it->second)[bit / 64] >> (bit % 64)) & 1;
}
