// The compact copy of a NameIndex: a header and its arrays as raw bytes
// (ByteSink / ByteSource). A copy is checked whole before it is used: a
// damaged or foreign one is refused, never trusted.
#include <cstring>

#include "index/name_index.h"
#include "index/name_parts.h"

namespace {

constexpr char kMagic[4] = {'T', 'W', 'N', 'X'};

template <typename Vector>
bool allBelow(const Vector& values, size_t limit) {
  for (uint32_t v : values) {
    if (v >= limit) return false;
  }
  return true;
}

bool readString(ByteSource& in, std::string& s) {
  const auto length = in.value<uint64_t>();
  if (!in.ok() || length > in.left()) return false;
  s.resize(static_cast<size_t>(length));
  return in.read(s.data(), s.size());
}

void writeString(ByteSink& out, const std::string& s) {
  out.value<uint64_t>(s.size());
  out.raw(s.data(), s.size());
}

}  // namespace

bool NameIndex::save(ByteSink& out) {
  if (!hasFacts_) return false;
  compact();
  out.raw(kMagic, sizeof kMagic);
  out.value(NameIndex::kFormatVersion);
  out.value<uint8_t>(hasText_ ? 1 : 0);
  out.value<uint8_t>(exactCounts_ ? 1 : 0);
  out.value(maxId_);
  out.array(ids_);
  out.array(folder_);
  out.array(nameTokens_);
  out.array(nameLength_);
  out.array(kind_);
  out.array(ext_);
  out.array(size_);
  out.array(modified_);
  out.array(folderParent_);
  out.array(folderTokens_);
  out.array(folderPathLength_);
  out.array(folderNameStart_);
  writeString(out, folderSeparator_);
  writeString(out, folderNames_);
  out.array(staticOrder_);
  out.value<uint64_t>(kinds_.size());
  for (const std::string& kind : kinds_) writeString(out, kind);
  out.value<uint64_t>(exts_.size());
  for (const std::string& ext : exts_) writeString(out, ext);
  words_.save(out);
  return out.ok();
}

bool NameIndex::load(ByteSource& in, bool withFacts) {
  *this = NameIndex();
  char magic[sizeof kMagic] = {};
  if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
  NameIndex x;
  if (in.value<uint32_t>() != NameIndex::kFormatVersion) return false;
  x.hasText_ = in.value<uint8_t>() != 0;
  x.exactCounts_ = in.value<uint8_t>() != 0;
  x.maxId_ = in.value<int64_t>();
  in.array(x.ids_);
  in.array(x.folder_);
  in.array(x.nameTokens_);
  in.array(x.nameLength_);
  if (withFacts) {
    in.array(x.kind_);
    in.array(x.ext_);
    in.array(x.size_);
    in.array(x.modified_);
  } else {
    in.skipArray<uint8_t>();
    in.skipArray<uint16_t>();
    in.skipArray<uint32_t>();
    in.skipArray<uint32_t>();
  }
  x.hasFacts_ = withFacts;
  in.array(x.folderParent_);
  in.array(x.folderTokens_);
  in.array(x.folderPathLength_);
  in.array(x.folderNameStart_);
  readString(in, x.folderSeparator_);
  readString(in, x.folderNames_);
  in.array(x.staticOrder_);
  const auto kindCount = in.value<uint64_t>();
  for (uint64_t i = 0; in.ok() && i < kindCount && i < 256; ++i) readString(in, x.kinds_.emplace_back());
  const auto extCount = in.value<uint64_t>();
  for (uint64_t i = 0; in.ok() && i < extCount && i <= 0xFFFF; ++i) readString(in, x.exts_.emplace_back());
  if (!in.ok() || x.kinds_.size() != kindCount || x.exts_.size() != extCount) return false;

  // Every array consistent with every other, every reference in range.
  const size_t files = x.ids_.size();
  const size_t folders = x.folderParent_.size();
  if (files >= kNone || folders >= kNone) return false;
  const bool factsPerFile = !withFacts || (x.kind_.size() == files && x.ext_.size() == files &&
                                           x.size_.size() == files && x.modified_.size() == files);
  const bool perFile = x.folder_.size() == files && x.nameTokens_.size() == files &&
                       x.nameLength_.size() == files && factsPerFile && x.staticOrder_.size() == files;
  const bool perFolder = x.folderTokens_.size() == folders && x.folderPathLength_.size() == folders &&
                         x.folderNameStart_.size() == folders && x.folderSeparator_.size() == folders;
  if (!perFile || !perFolder || !allBelow(x.folder_, folders) || !allBelow(x.staticOrder_, files)) return false;
  for (size_t f = 0; f < folders; ++f) {
    // Parents come first; names lie in order inside the names.
    if (x.folderParent_[f] != kNone && x.folderParent_[f] >= f) return false;
    if (x.folderNameStart_[f] > x.folderNames_.size() || (f > 0 && x.folderNameStart_[f] < x.folderNameStart_[f - 1])) {
      return false;
    }
  }
  for (size_t i = 0; withFacts && i < files; ++i) {
    if (x.kind_[i] >= x.kinds_.size() || x.ext_[i] >= x.exts_.size()) return false;
  }
  for (size_t i = 1; i < files; ++i) {
    if (x.ids_[i] <= x.ids_[i - 1]) return false;
  }
  if (files > 0 && static_cast<int64_t>(x.ids_.back()) > x.maxId_) return false;
  if (!x.words_.load(in, static_cast<uint32_t>(files), static_cast<uint32_t>(folders)) || in.left() != 0) {
    return false;
  }
  x.dead_.assign((files + 63) / 64, 0);
  x.named_.assign((files + 63) / 64, 0);  // the name order is not stored: made again from the database
  x.liveFiles_ = files;
  x.baseFiles_ = static_cast<uint32_t>(files);
  x.baseFolders_ = static_cast<uint32_t>(folders);
  x.totalTokens_ = 0;
  for (uint32_t slot = 0; slot < files; ++slot) x.totalTokens_ += x.rowTokens(slot);
  for (uint16_t code = 0; code < x.exts_.size(); ++code) x.extCodes_.emplace(x.exts_[code], code);
  x.rebuildFolderFiles();
  x.partWords_ = x.words_.anyWithPrefix(std::string_view(&kNamePartMark, 1));
  *this = std::move(x);
  return true;
}
