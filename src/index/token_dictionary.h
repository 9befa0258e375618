#pragma once

// A sorted dictionary of words, each with the files and the folders it
// occurs in, packed for memory: words in blocks of kBlockWords, each word
// stored as the bytes it shares with the word before it and the rest; the
// occurrences as ascending numbers, each the difference to the one before
// in a variable-length byte code. Immutable once built; any thread may read
// it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/byte_source.h"
#include "platform/large_allocator.h"

class TokenDictionary {
 public:
  static constexpr uint32_t kBlockWords = 32;

  // Takes the words in ascending byte order, each once.
  class Builder {
   public:
    // `files` and `folders` ascending (an occurrence twice is kept twice).
    void add(std::string_view word, const uint32_t* files, size_t fileCount, const uint32_t* folders,
             size_t folderCount);
    TokenDictionary finish();

   private:
    LargeVector<char> text_, posts_;
    std::vector<uint32_t> blockText_, blockPosts_;
    std::string previous_;
    uint32_t words_ = 0;
  };

  size_t wordCount() const { return words_; }
  size_t memoryBytes() const;

  // Calls onWord(word), then onFile(slot) for each file occurrence and
  // onFolder(folder) for each folder occurrence, for every word that starts
  // with `prefix`, in order.
  template <typename OnWord, typename OnFile, typename OnFolder>
  void visitPrefix(std::string_view prefix, OnWord&& onWord, OnFile&& onFile, OnFolder&& onFolder) const;
  // True when some word starts with `prefix`.
  bool anyWithPrefix(std::string_view prefix) const;
  // The same for every word.
  template <typename OnWord, typename OnFile, typename OnFolder>
  void visitAll(OnWord&& onWord, OnFile&& onFile, OnFolder&& onFolder) const {
    visitFrom(0, std::string_view(), false, onWord, onFile, onFolder);
  }

  // The stored form; load checks it whole: false for anything
  // inconsistent (the object then empty). File and folder numbers must be
  // below the given limits.
  void save(ByteSink& out) const;
  bool load(ByteSource& in, uint32_t fileLimit, uint32_t folderLimit);

 private:
  std::string_view blockHead(uint32_t block, std::string& scratch) const;
  template <typename OnWord, typename OnFile, typename OnFolder>
  void visitFrom(uint32_t block, std::string_view prefix, bool prefixOnly, OnWord& onWord, OnFile& onFile,
                 OnFolder& onFolder) const;

  LargeVector<char> text_;   // per word: shared (1 byte), suffix length (varint), suffix
  LargeVector<char> posts_;  // per word: file count, folder count (varints), then the differences
  std::vector<uint32_t> blockText_;   // where each block starts in text_
  std::vector<uint32_t> blockPosts_;  // where each block starts in posts_
  uint32_t words_ = 0;
};

// ---------------------------------------------------------------- inline

namespace token_dictionary_detail {

inline uint32_t readVarint(const unsigned char*& p) {
  uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    const unsigned char byte = *p++;
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

}  // namespace token_dictionary_detail

template <typename OnWord, typename OnFile, typename OnFolder>
void TokenDictionary::visitPrefix(std::string_view prefix, OnWord&& onWord, OnFile&& onFile,
                                  OnFolder&& onFolder) const {
  if (words_ == 0) return;
  // The last block whose first word sorts before the prefix: the range
  // starts in it or right after it.
  std::string scratch;
  uint32_t lo = 0, hi = static_cast<uint32_t>(blockText_.size());
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (blockHead(mid, scratch) < prefix) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  visitFrom(lo, prefix, true, onWord, onFile, onFolder);
}

template <typename OnWord, typename OnFile, typename OnFolder>
void TokenDictionary::visitFrom(uint32_t block, std::string_view prefix, bool prefixOnly, OnWord& onWord,
                                OnFile& onFile, OnFolder& onFolder) const {
  using token_dictionary_detail::readVarint;
  if (block >= blockText_.size()) return;
  const auto* text = reinterpret_cast<const unsigned char*>(text_.data()) + blockText_[block];
  const auto* posts = reinterpret_cast<const unsigned char*>(posts_.data()) + blockPosts_[block];
  std::string word;
  for (uint32_t index = block * kBlockWords; index < words_; ++index) {
    const uint32_t shared = *text++;
    const uint32_t suffix = readVarint(text);
    word.resize(shared);
    word.append(reinterpret_cast<const char*>(text), suffix);
    text += suffix;
    const uint32_t files = readVarint(posts);
    const uint32_t folders = readVarint(posts);
    const bool wanted = !prefixOnly || word.compare(0, prefix.size(), prefix) == 0;
    if (!wanted) {
      if (std::string_view(word) > prefix) return;  // past every word with the prefix
      for (uint32_t i = 0; i < files + folders; ++i) readVarint(posts);
      continue;
    }
    onWord(std::string_view(word));
    uint32_t value = 0;
    for (uint32_t i = 0; i < files; ++i) {
      value += readVarint(posts);
      onFile(value);
    }
    value = 0;
    for (uint32_t i = 0; i < folders; ++i) {
      value += readVarint(posts);
      onFolder(value);
    }
  }
}
