#include "index/token_dictionary.h"

#include <algorithm>
#include <cstring>

namespace {

void appendVarint(LargeVector<char>& out, uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// A reader that never goes past its end: every value it cannot read makes
// it fail.
class CheckedBytes {
 public:
  explicit CheckedBytes(const LargeVector<char>& bytes) : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  bool ok() const { return ok_; }
  uint32_t varint() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (p_ >= end_) {
        ok_ = false;
        return 0;
      }
      const auto byte = static_cast<unsigned char>(*p_++);
      value |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    ok_ = false;
    return 0;
  }
  unsigned char byte() {
    if (p_ >= end_) {
      ok_ = false;
      return 0;
    }
    return static_cast<unsigned char>(*p_++);
  }
  const char* take(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      return nullptr;
    }
    const char* at = p_;
    p_ += n;
    return at;
  }
  // Reads `count` values and adds them up; false when they cannot all be
  // read or their sum reaches `limit`. Differences are never negative, so
  // the sum of all is the largest of the running sums.
  bool sumBelow(uint32_t count, uint64_t limit) {
    uint64_t sum = 0;
    if (static_cast<size_t>(end_ - p_) / 5 >= count) {
      // No value is longer than five bytes: all of them lie inside.
      const auto* p = reinterpret_cast<const unsigned char*>(p_);
      for (uint32_t i = 0; i < count; ++i) sum += token_dictionary_detail::readVarint(p);
      p_ = reinterpret_cast<const char*>(p);
    } else {
      for (uint32_t i = 0; i < count && ok_; ++i) sum += varint();
    }
    if (count > 0 && sum >= limit) ok_ = false;
    return ok_;
  }
  size_t offset() const { return static_cast<size_t>(p_ - begin_); }

 private:
  const char* begin_;
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

}  // namespace

void TokenDictionary::Builder::add(std::string_view word, const uint32_t* files, size_t fileCount,
                                   const uint32_t* folders, size_t folderCount) {
  if (words_ % kBlockWords == 0) {
    blockText_.push_back(static_cast<uint32_t>(text_.size()));
    blockPosts_.push_back(static_cast<uint32_t>(posts_.size()));
    previous_.clear();  // a block's first word is whole
  }
  size_t shared = 0;
  const size_t limit = std::min({previous_.size(), word.size(), size_t{255}});
  while (shared < limit && previous_[shared] == word[shared]) ++shared;
  text_.push_back(static_cast<char>(shared));
  appendVarint(text_, static_cast<uint32_t>(word.size() - shared));
  text_.insert(text_.end(), word.begin() + static_cast<ptrdiff_t>(shared), word.end());
  previous_.assign(word);

  appendVarint(posts_, static_cast<uint32_t>(fileCount));
  appendVarint(posts_, static_cast<uint32_t>(folderCount));
  uint32_t last = 0;
  for (size_t i = 0; i < fileCount; ++i) {
    appendVarint(posts_, files[i] - last);
    last = files[i];
  }
  last = 0;
  for (size_t i = 0; i < folderCount; ++i) {
    appendVarint(posts_, folders[i] - last);
    last = folders[i];
  }
  ++words_;
}

TokenDictionary TokenDictionary::Builder::finish() {
  TokenDictionary dictionary;
  text_.shrink_to_fit();
  posts_.shrink_to_fit();
  dictionary.text_ = std::move(text_);
  dictionary.posts_ = std::move(posts_);
  dictionary.blockText_ = std::move(blockText_);
  dictionary.blockPosts_ = std::move(blockPosts_);
  dictionary.words_ = words_;
  *this = Builder();
  return dictionary;
}

std::string_view TokenDictionary::blockHead(uint32_t block, std::string& scratch) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data()) + blockText_[block];
  ++p;  // shared: 0 at a block's start
  const uint32_t length = token_dictionary_detail::readVarint(p);
  scratch.assign(reinterpret_cast<const char*>(p), length);
  return scratch;
}

bool TokenDictionary::anyWithPrefix(std::string_view prefix) const {
  bool found = false;
  // Stops being interesting after the first word; the words after it in
  // the same block are few.
  visitPrefix(
      prefix, [&found](std::string_view) { found = true; }, [](uint32_t) {}, [](uint32_t) {});
  return found;
}

size_t TokenDictionary::memoryBytes() const {
  return text_.capacity() + posts_.capacity() + (blockText_.capacity() + blockPosts_.capacity()) * sizeof(uint32_t);
}

void TokenDictionary::save(ByteSink& out) const {
  out.value<uint32_t>(words_);
  out.array(text_);
  out.array(posts_);
  out.array(blockText_);
  out.array(blockPosts_);
}

bool TokenDictionary::load(ByteSource& in, uint32_t fileLimit, uint32_t folderLimit) {
  *this = TokenDictionary();
  TokenDictionary d;
  d.words_ = in.value<uint32_t>();
  if (!in.array(d.text_) || !in.array(d.posts_) || !in.array(d.blockText_) || !in.array(d.blockPosts_)) return false;
  const size_t blocks = (size_t{d.words_} + kBlockWords - 1) / kBlockWords;
  if (d.blockText_.size() != blocks || d.blockPosts_.size() != blocks) return false;
  // Walk every word as a search would, checking each step: the words
  // ascend, every occurrence is in range, each block starts where it says.
  CheckedBytes text(d.text_), posts(d.posts_);
  std::string word;
  for (uint32_t index = 0; index < d.words_; ++index) {
    if (index % kBlockWords == 0) {
      const uint32_t block = index / kBlockWords;
      if (text.offset() != d.blockText_[block] || posts.offset() != d.blockPosts_[block]) return false;
    }
    const uint32_t shared = text.byte();
    if (shared > word.size() || (index % kBlockWords == 0 && shared != 0)) return false;
    const uint32_t suffix = text.varint();
    const char* bytes = text.take(suffix);
    if (!text.ok()) return false;
    // Each word shares `shared` bytes with the one before, so only the rest
    // needs comparing to know that the words ascend: byte by byte, as the
    // first bytes nearly always differ.
    if (index > 0) {
      const size_t rest = word.size() - shared;
      size_t i = 0;
      while (i < suffix && i < rest && bytes[i] == word[shared + i]) ++i;
      const bool ascends = i < suffix && (i == rest || static_cast<unsigned char>(bytes[i]) >
                                                           static_cast<unsigned char>(word[shared + i]));
      if (!ascends) return false;
    }
    word.replace(shared, std::string::npos, bytes, suffix);
    const uint32_t files = posts.varint();
    const uint32_t folders = posts.varint();
    if (!posts.sumBelow(files, fileLimit) || !posts.sumBelow(folders, folderLimit)) return false;
  }
  if (text.offset() != d.text_.size() || posts.offset() != d.posts_.size()) return false;
  *this = std::move(d);
  return true;
}
