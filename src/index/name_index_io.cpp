// The compact copy of a NameIndex: a header and its arrays as raw bytes
// (ByteSink / ByteSource). A copy is checked whole before it is used: a
// damaged or foreign one is refused, never trusted.
#include <cstring>
#include <vector>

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

// A per-file array whose values come in runs (a folder's files side by
// side, ids one above the other) is stored as its runs when they take less
// room: after a form byte, either the array as it is or the first value and
// the length of each run, each value of a run `step` (0 or 1) above the one
// before. Ids and folders of a scanned tree make a few runs per folder; a
// tree changed file by file may make none.
constexpr uint8_t kPlainForm = 0;
constexpr uint8_t kRunForm = 1;

template <typename Vector>
void writeRunArray(ByteSink& out, const Vector& values, uint32_t step) {
  std::vector<uint32_t> firsts, lengths;
  bool runsPay = !values.empty();
  for (size_t i = 0; runsPay && i < values.size(); ++i) {
    if (i == 0 || values[i] != values[i - 1] + step) {
      // Runs that save nothing: the array as it is.
      runsPay = firsts.size() * 2 < values.size();
      firsts.push_back(values[i]);
      lengths.push_back(0);
    }
    ++lengths.back();
  }
  if (!runsPay) {
    out.value<uint8_t>(kPlainForm);
    out.array(values);
    return;
  }
  out.value<uint8_t>(kRunForm);
  out.array(firsts);
  out.array(lengths);
}

// The reverse, refusing more than `maxCount` values (a stored count of
// runs costs no room, so it bounds nothing itself) and runs that step past
// the largest value.
template <typename Vector>
bool readRunArray(ByteSource& in, Vector& values, uint32_t step, uint64_t maxCount) {
  const auto form = in.value<uint8_t>();
  if (!in.ok()) return false;
  if (form == kPlainForm) return in.array(values) && values.size() <= maxCount;
  std::vector<uint32_t> firsts, lengths;
  if (form != kRunForm || !in.array(firsts) || !in.array(lengths) || firsts.size() != lengths.size()) return false;
  uint64_t total = 0;
  for (size_t r = 0; r < firsts.size(); ++r) {
    total += lengths[r];
    if (lengths[r] == 0 || total > maxCount || uint64_t{firsts[r]} + uint64_t{step} * (lengths[r] - 1) > 0xFFFFFFFFu) {
      return false;
    }
  }
  values.resize(static_cast<size_t>(total));
  size_t at = 0;
  for (size_t r = 0; r < firsts.size(); ++r) {
    uint32_t value = firsts[r];
    for (uint32_t i = 0; i < lengths[r]; ++i, value += step) values[at++] = value;
  }
  return true;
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
  writeRunArray(out, ids_, 1);
  writeRunArray(out, folder_, 0);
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
  // Each file has a byte of name tokens and one of name length further on:
  // no more files than half the bytes left.
  if (!readRunArray(in, x.ids_, 1, in.left() / 2) || !readRunArray(in, x.folder_, 0, x.ids_.size())) return false;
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
