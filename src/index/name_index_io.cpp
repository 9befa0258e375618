// The compact copy of a NameIndex: a header and its arrays as raw bytes, in
// the machine's byte order (little-endian on every system the program is
// built for). A copy is checked whole before it is used: a damaged or
// foreign one is refused, never trusted.
#include <cstring>
#include <type_traits>

#include "index/name_index.h"

namespace {

constexpr char kMagic[4] = {'T', 'W', 'N', 'X'};
constexpr uint32_t kFormatVersion = 1;

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  template <typename T>
  void value(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  template <typename T>
  void array(const std::vector<T>& v) {
    value<uint64_t>(v.size());
    out_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
  }
  void bytes(std::string_view s) {
    value<uint64_t>(s.size());
    out_.append(s);
  }

 private:
  std::string& out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return in_.empty(); }
  template <typename T>
  T value() {
    T v{};
    if (!take(sizeof v)) return v;
    std::memcpy(&v, in_.data() - sizeof v, sizeof v);
    return v;
  }
  template <typename T>
  void array(std::vector<T>& v) {
    const auto count = value<uint64_t>();
    if (!ok_ || count > in_.size() / sizeof(T)) {
      ok_ = false;
      return;
    }
    v.resize(static_cast<size_t>(count));
    std::memcpy(v.data(), in_.data(), v.size() * sizeof(T));
    take(v.size() * sizeof(T));
  }
  void bytes(std::string& s) {
    const auto count = value<uint64_t>();
    if (!ok_ || count > in_.size()) {
      ok_ = false;
      return;
    }
    s.assign(in_.data(), static_cast<size_t>(count));
    take(s.size());
  }

 private:
  bool take(size_t n) {
    if (!ok_ || n > in_.size()) {
      ok_ = false;
      return false;
    }
    in_.remove_prefix(n);
    return true;
  }
  std::string_view in_;
  bool ok_ = true;
};

// Offsets into `limit` items: ascending from 0 and ending at `limit`.
bool validStarts(const std::vector<uint32_t>& starts, size_t limit) {
  if (starts.empty() || starts.front() != 0 || starts.back() != limit) return false;
  for (size_t i = 1; i < starts.size(); ++i) {
    if (starts[i] < starts[i - 1]) return false;
  }
  return true;
}

bool allBelow(const std::vector<uint32_t>& values, size_t limit) {
  for (uint32_t v : values) {
    if (v >= limit) return false;
  }
  return true;
}

}  // namespace

std::string NameIndex::save() {
  compact();
  std::string out;
  out.reserve(memoryBytes());
  Writer w(out);
  out.append(kMagic, sizeof kMagic);
  w.value(kFormatVersion);
  w.value<uint8_t>(hasText_ ? 1 : 0);
  w.value(maxId_);
  w.array(ids_);
  w.array(folder_);
  w.array(nameTokens_);
  w.array(nameLength_);
  w.array(kind_);
  w.array(ext_);
  w.array(size_);
  w.array(modified_);
  w.array(folderParent_);
  w.array(folderTokens_);
  w.array(folderPathLength_);
  w.array(folderNameStart_);
  w.array(folderSeparator_);
  w.bytes(folderNames_);
  w.bytes(dictText_);
  w.array(dictStart_);
  w.array(filePostStart_);
  w.array(filePosts_);
  w.array(folderPostStart_);
  w.array(folderPosts_);
  w.array(folderFilesStart_);
  w.array(folderFiles_);
  w.array(staticOrder_);
  w.value<uint64_t>(kinds_.size());
  for (const std::string& kind : kinds_) w.bytes(kind);
  w.value<uint64_t>(exts_.size());
  for (const std::string& ext : exts_) w.bytes(ext);
  return out;
}

bool NameIndex::load(std::string_view bytes) {
  *this = NameIndex();
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  Reader r(bytes.substr(sizeof kMagic));
  NameIndex x;
  if (r.value<uint32_t>() != kFormatVersion) return false;
  x.hasText_ = r.value<uint8_t>() != 0;
  x.maxId_ = r.value<int64_t>();
  r.array(x.ids_);
  r.array(x.folder_);
  r.array(x.nameTokens_);
  r.array(x.nameLength_);
  r.array(x.kind_);
  r.array(x.ext_);
  r.array(x.size_);
  r.array(x.modified_);
  r.array(x.folderParent_);
  r.array(x.folderTokens_);
  r.array(x.folderPathLength_);
  r.array(x.folderNameStart_);
  r.array(x.folderSeparator_);
  r.bytes(x.folderNames_);
  r.bytes(x.dictText_);
  r.array(x.dictStart_);
  r.array(x.filePostStart_);
  r.array(x.filePosts_);
  r.array(x.folderPostStart_);
  r.array(x.folderPosts_);
  r.array(x.folderFilesStart_);
  r.array(x.folderFiles_);
  r.array(x.staticOrder_);
  const auto kindCount = r.value<uint64_t>();
  for (uint64_t i = 0; r.ok() && i < kindCount && i < 256; ++i) r.bytes(x.kinds_.emplace_back());
  const auto extCount = r.value<uint64_t>();
  for (uint64_t i = 0; r.ok() && i < extCount && i <= 0xFFFF; ++i) r.bytes(x.exts_.emplace_back());
  if (!r.ok() || !r.atEnd() || x.kinds_.size() != kindCount || x.exts_.size() != extCount) return false;

  // Every array consistent with every other, every reference in range.
  const size_t files = x.ids_.size();
  const size_t folders = x.folderParent_.size();
  const size_t tokens = x.dictStart_.empty() ? 0 : x.dictStart_.size() - 1;
  const bool perFile = x.folder_.size() == files && x.nameTokens_.size() == files &&
                       x.nameLength_.size() == files && x.kind_.size() == files && x.ext_.size() == files &&
                       x.size_.size() == files && x.modified_.size() == files && x.staticOrder_.size() == files;
  const bool perFolder = x.folderTokens_.size() == folders && x.folderPathLength_.size() == folders &&
                         x.folderNameStart_.size() == folders && x.folderSeparator_.size() == folders;
  if (!perFile || !perFolder || !allBelow(x.folder_, folders) || !allBelow(x.staticOrder_, files)) return false;
  for (size_t f = 0; f < folders; ++f) {
    // Parents come first; name starts ascend within the names.
    if (x.folderParent_[f] != kNone && x.folderParent_[f] >= f) return false;
    if (x.folderNameStart_[f] > x.folderNames_.size() || (f > 0 && x.folderNameStart_[f] < x.folderNameStart_[f - 1])) {
      return false;
    }
  }
  for (size_t i = 0; i < files; ++i) {
    if (x.kind_[i] >= x.kinds_.size() || x.ext_[i] >= x.exts_.size()) return false;
    if (i > 0 && x.ids_[i] <= x.ids_[i - 1]) return false;
  }
  if (!validStarts(x.dictStart_, x.dictText_.size()) || x.filePostStart_.size() != tokens + 1 ||
      x.folderPostStart_.size() != tokens + 1 || !validStarts(x.filePostStart_, x.filePosts_.size()) ||
      !validStarts(x.folderPostStart_, x.folderPosts_.size()) || !allBelow(x.filePosts_, files) ||
      !allBelow(x.folderPosts_, folders) || x.folderFilesStart_.size() != folders + 1 ||
      !validStarts(x.folderFilesStart_, x.folderFiles_.size()) || !allBelow(x.folderFiles_, files) ||
      x.folderFiles_.size() != files) {
    return false;
  }
  x.dead_.assign(files, 0);
  x.totalTokens_ = 0;
  for (uint32_t slot = 0; slot < files; ++slot) x.totalTokens_ += x.rowTokens(slot);
  x.liveFiles_ = files;
  x.baseFiles_ = static_cast<uint32_t>(files);
  x.baseFolders_ = static_cast<uint32_t>(folders);
  for (uint16_t code = 0; code < x.exts_.size(); ++code) x.extCodes_.emplace(x.exts_[code], code);
  x.deltaOrderStale_ = false;
  *this = std::move(x);
  return true;
}
