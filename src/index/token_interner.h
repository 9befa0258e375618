#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Numbers words: the same word always gets the same number, numbers count
// up from 0 in the order words first came. The words are kept back to back
// in one buffer and found through an open-addressing table of numbers, so a
// million words cost little more than their bytes.
class TokenInterner {
 public:
  uint32_t intern(std::string_view word);
  std::string_view word(uint32_t id) const {
    return std::string_view(bytes_).substr(start_[id], start_[id + 1] - start_[id]);
  }
  size_t size() const { return start_.size() - 1; }
  // Forgets every word and gives the memory back.
  void clear();
  size_t memoryBytes() const;

 private:
  void grow();
  static uint64_t hash(std::string_view word);

  std::string bytes_;
  std::vector<uint32_t> start_{0};
  std::vector<uint32_t> table_;  // word number + 1; 0: empty
};
