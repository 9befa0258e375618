/*
 * Finds a word by hashing it and probing linearly; on a miss it appends the bytes and their end
 * offset, which makes the word's number its position. The table holds numbers only, so growing it
 * rehashes the stored words. A view from word() may dangle after a later intern() or clear().
 */
#include "index/token_interner.h"

namespace {

constexpr size_t kInitialSlots = 1024;  // a power of two

}  // namespace

uint64_t TokenInterner::hash(std::string_view word) {
  // FNV-1a, 64 bits.
  uint64_t h = 1469598103934665603ull;
  for (char c : word) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

void TokenInterner::grow() {
  std::vector<uint32_t> table(table_.empty() ? kInitialSlots : table_.size() * 2, 0);
  const size_t mask = table.size() - 1;
  for (uint32_t id = 0; id < size(); ++id) {
    size_t slot = hash(word(id)) & mask;
    while (table[slot] != 0) slot = (slot + 1) & mask;
    table[slot] = id + 1;
  }
  table_ = std::move(table);
}

uint32_t TokenInterner::intern(std::string_view w) {
  // At most half full: probes stay short.
  if ((size() + 1) * 2 > table_.size()) grow();
  const size_t mask = table_.size() - 1;
  size_t slot = hash(w) & mask;
  while (table_[slot] != 0) {
    const uint32_t id = table_[slot] - 1;
    if (word(id) == w) return id;
    slot = (slot + 1) & mask;
  }
  const auto id = static_cast<uint32_t>(size());
  bytes_.append(w);
  // After "ab" and "cde", start_ is 0, 2, 5.
  start_.push_back(static_cast<uint32_t>(bytes_.size()));
  table_[slot] = id + 1;
  return id;
}

void TokenInterner::clear() {
  // Swapped out, so the memory goes back too.
  std::string().swap(bytes_);
  // The leading 0 must stay: size() subtracts one from the entry count.
  std::vector<uint32_t>{0}.swap(start_);
  std::vector<uint32_t>().swap(table_);
}

size_t TokenInterner::memoryBytes() const {
  return bytes_.capacity() + (start_.capacity() + table_.capacity()) * sizeof(uint32_t);
}
