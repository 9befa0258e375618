#include "index/name_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "index/fts_tokenizer.h"

namespace {

using Words = std::vector<uint64_t>;

// bm25 as FTS5's rank computes it (fts5_aux.c): k1 = 1.2, b = 0.75, every
// column weighted 1.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// The delta is folded in once it holds this many files, or more than an
// eighth of the compact part: searches stay fast and folding stays rare.
constexpr size_t kMinDeltaFiles = 16384;
constexpr size_t kDeltaShare = 8;
// Unsorted delta tokens are searched one by one up to this many; more are
// sorted into place first.
constexpr size_t kUnsortedDeltaTokens = 1024;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

size_t wordCount(size_t bits) { return (bits + 63) / 64; }
void setBit(Words& words, uint32_t bit) { words[bit >> 6] |= uint64_t{1} << (bit & 63); }
bool testBit(const Words& words, uint32_t bit) { return (words[bit >> 6] >> (bit & 63)) & 1; }

uint64_t popCount(const Words& words) {
  uint64_t count = 0;
  for (uint64_t word : words) count += static_cast<uint64_t>(std::popcount(word));
  return count;
}

template <typename F>
void forEachBit(const Words& words, F&& f) {
  for (size_t w = 0; w < words.size(); ++w) {
    uint64_t word = words[w];
    while (word != 0) {
      const int bit = std::countr_zero(word);
      f(static_cast<uint32_t>(w * 64 + static_cast<size_t>(bit)));
      word &= word - 1;
    }
  }
}

// The least string above every string that starts with `prefix`, or "" when
// there is none (a prefix of 0xFF bytes only).
std::string prefixEnd(std::string_view prefix) {
  std::string end(prefix);
  while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) end.pop_back();
  if (!end.empty()) end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
  return end;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

template <typename T>
T saturate(size_t value) {
  return static_cast<T>(std::min<size_t>(value, std::numeric_limits<T>::max()));
}

}  // namespace

// The sets one search computes per query word.
struct NameIndex::TermSets {
  std::vector<Words> name;           // files whose name holds the word
  std::vector<Words> path;           // files whose name or path holds it
  std::vector<uint64_t> hits;        // live files of `path`, for the word's idf
  std::vector<uint32_t> baseLo, baseHi;
  std::vector<std::vector<uint32_t>> delta;  // matching delta tokens
};

// ---------------------------------------------------------------- adding

uint32_t NameIndex::slotOf(int64_t id) const {
  if (const auto it = deltaSlots_.find(id); it != deltaSlots_.end()) return it->second;
  // The compact part is in id order.
  const auto end = ids_.begin() + baseFiles_;
  const auto it = std::lower_bound(ids_.begin(), end, id);
  if (it == end || *it != id) return kNone;
  const auto slot = static_cast<uint32_t>(it - ids_.begin());
  return dead_[slot] ? kNone : slot;
}

uint8_t NameIndex::kindCode(std::string_view kind) {
  for (size_t i = 0; i < kinds_.size(); ++i) {
    if (kinds_[i] == kind) return static_cast<uint8_t>(i);
  }
  if (kinds_.size() >= 255) return 255;  // a 256th label shares the last code
  kinds_.emplace_back(kind);
  return static_cast<uint8_t>(kinds_.size() - 1);
}

uint16_t NameIndex::extCode(std::string_view ext) {
  const std::string key(ext);
  if (const auto it = extCodes_.find(key); it != extCodes_.end()) return it->second;
  if (exts_.size() >= 0xFFFF) return 0xFFFF;
  exts_.push_back(key);
  const auto code = static_cast<uint16_t>(exts_.size() - 1);
  extCodes_.emplace(key, code);
  return code;
}

uint32_t NameIndex::internDeltaToken(std::string_view token) {
  const std::string key(token);
  if (const auto it = deltaTokenIds_.find(key); it != deltaTokenIds_.end()) return it->second;
  const auto id = static_cast<uint32_t>(deltaTokens_.size());
  deltaTokens_.push_back(key);
  deltaFilePosts_.emplace_back();
  deltaFolderPosts_.emplace_back();
  deltaTokenIds_.emplace(key, id);
  return id;
}

std::string NameIndex::folderPath(uint32_t folder) const {
  std::vector<uint32_t> chain;
  for (uint32_t f = folder; f != kNone; f = folderParent_[f]) chain.push_back(f);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const uint32_t f = *it;
    if (folderSeparator_[f] != '\0') path += folderSeparator_[f];
    const uint32_t end = f + 1 < folderNameStart_.size() ? folderNameStart_[f + 1]
                                                          : static_cast<uint32_t>(folderNames_.size());
    path.append(folderNames_, folderNameStart_[f], end - folderNameStart_[f]);
  }
  return path;
}

void NameIndex::buildFolderMap() {
  folderByPath_.clear();
  folderByPath_.reserve(folderParent_.size());
  for (uint32_t f = 0; f < folderParent_.size(); ++f) folderByPath_.emplace(folderPath(f), f);
  folderMapReady_ = true;
}

uint32_t NameIndex::addFolder(uint32_t parent, char separator, std::string_view name, FtsTokenizer& tokenizer) {
  const auto folder = static_cast<uint32_t>(folderParent_.size());
  folderParent_.push_back(parent);
  folderSeparator_.push_back(separator);
  folderNameStart_.push_back(static_cast<uint32_t>(folderNames_.size()));
  folderNames_.append(name);
  uint32_t tokens = parent == kNone ? 0 : folderTokens_[parent];
  tokenizer.forEachToken(name, [&](const FtsTokenizer::Span& span) {
    deltaFolderPosts_[internDeltaToken(span.folded)].push_back(folder);
    ++tokens;
  });
  folderTokens_.push_back(tokens);
  const uint32_t parentLength = parent == kNone ? 0 : folderPathLength_[parent];
  folderPathLength_.push_back(parentLength + (separator != '\0' ? 1 : 0) + static_cast<uint32_t>(name.size()));
  return folder;
}

uint32_t NameIndex::folderFor(std::string_view parent, FtsTokenizer& tokenizer) {
  if (!folderMapReady_) buildFolderMap();
  const std::string key(parent);
  if (const auto it = folderByPath_.find(key); it != folderByPath_.end()) return it->second;
  // The folder's own parent first: parents always come before children.
  size_t cut = parent.size();
  while (cut > 0 && !isSeparator(parent[cut - 1])) --cut;
  uint32_t up = kNone;
  char separator = '\0';
  if (cut > 0) {
    up = folderFor(parent.substr(0, cut - 1), tokenizer);
    separator = parent[cut - 1];
  }
  const uint32_t folder = addFolder(up, separator, parent.substr(cut), tokenizer);
  folderByPath_.emplace(key, folder);
  return folder;
}

void NameIndex::upsert(const NamedFile& file, FtsTokenizer& tokenizer) {
  if (!appending_ || file.id <= maxId_) remove(file.id);
  const uint32_t folder = folderFor(file.parent, tokenizer);
  const auto slot = static_cast<uint32_t>(ids_.size());
  uint32_t tokens = 0;
  tokenizer.forEachToken(file.name, [&](const FtsTokenizer::Span& span) {
    deltaFilePosts_[internDeltaToken(span.folded)].push_back(slot);
    ++tokens;
  });
  ids_.push_back(file.id);
  folder_.push_back(folder);
  nameTokens_.push_back(saturate<uint16_t>(tokens));
  nameLength_.push_back(saturate<uint16_t>(file.name.size()));
  kind_.push_back(kindCode(file.kind));
  ext_.push_back(extCode(file.ext));
  dead_.push_back(0);
  size_.push_back(file.size);
  modified_.push_back(file.modified);
  // Appended in id order, a file is found through the compact part once it
  // is folded in; until then nothing looks it up.
  if (!appending_ || file.id <= maxId_) deltaSlots_[file.id] = slot;
  deltaFolderFiles_[folder].push_back(slot);
  deltaOrderStale_ = true;
  maxId_ = std::max(maxId_, file.id);
  ++liveFiles_;
  totalTokens_ += rowTokens(slot);
}

void NameIndex::remove(int64_t id) {
  const uint32_t slot = slotOf(id);
  if (slot == kNone) return;
  dead_[slot] = 1;
  deltaSlots_.erase(id);
  --liveFiles_;
  ++deadFiles_;
  totalTokens_ -= rowTokens(slot);
}

uint64_t NameIndex::rowTokens(uint32_t slot) const {
  // The name column, and the path column: the folder's words, then the name's.
  return 2 * uint64_t{nameTokens_[slot]} + folderTokens_[folder_[slot]];
}

uint32_t NameIndex::pathLength(uint32_t slot) const {
  return folderPathLength_[folder_[slot]] + 1 + nameLength_[slot];
}

bool NameIndex::staticLess(uint32_t a, uint32_t b) const {
  const uint64_t ta = rowTokens(a), tb = rowTokens(b);
  if (ta != tb) return ta < tb;
  if (nameLength_[a] != nameLength_[b]) return nameLength_[a] < nameLength_[b];
  const uint32_t pa = pathLength(a), pb = pathLength(b);
  if (pa != pb) return pa < pb;
  return ids_[a] < ids_[b];
}

// ---------------------------------------------------------------- compaction

bool NameIndex::wantsCompaction() const {
  const size_t deltaFiles = ids_.size() - baseFiles_;
  const size_t pending = deltaFiles + deadFiles_;
  return pending >= kMinDeltaFiles && pending * kDeltaShare >= baseFiles_;
}

void NameIndex::compact() {
  const size_t oldFiles = ids_.size();
  const uint32_t oldFolders = static_cast<uint32_t>(folderParent_.size());
  if (oldFiles == baseFiles_ && deadFiles_ == 0 && oldFolders == baseFolders_) return;

  // 1. The live files, in id order: their new slots.
  std::vector<uint32_t> live;
  live.reserve(liveFiles_);
  for (uint32_t slot = 0; slot < oldFiles; ++slot) {
    if (!dead_[slot]) live.push_back(slot);
  }
  std::sort(live.begin(), live.end(), [this](uint32_t a, uint32_t b) { return ids_[a] < ids_[b]; });
  std::vector<uint32_t> newSlot(oldFiles, kNone);
  for (uint32_t i = 0; i < live.size(); ++i) newSlot[live[i]] = i;

  // 2. The merged dictionary: the compact tokens and the delta tokens, in
  // byte order, each with its live files (renumbered) and its folders.
  sortDeltaTokens();
  std::string text;
  std::vector<uint32_t> start{0}, fileStart{0}, folderStart{0}, files, folders;
  files.reserve(filePosts_.size() + 4 * (oldFiles - baseFiles_));
  folders.reserve(folderPosts_.size() + (oldFolders - baseFolders_));
  const auto baseTokens = static_cast<uint32_t>(dictStart_.empty() ? 0 : dictStart_.size() - 1);
  uint32_t b = 0;
  size_t d = 0;
  while (b < baseTokens || d < deltaSorted_.size()) {
    const bool takeBase = b < baseTokens;
    const bool takeDelta = d < deltaSorted_.size();
    std::string_view token;
    int compare = 0;  // < 0: base first, > 0: delta first, 0: the same token
    if (takeBase && takeDelta) {
      compare = baseToken(b).compare(deltaTokens_[deltaSorted_[d]]);
    } else {
      compare = takeBase ? -1 : 1;
    }
    const size_t filesBefore = files.size(), foldersBefore = folders.size();
    if (compare <= 0) {
      token = baseToken(b);
      for (uint32_t i = filePostStart_[b]; i < filePostStart_[b + 1]; ++i) {
        if (newSlot[filePosts_[i]] != kNone) files.push_back(newSlot[filePosts_[i]]);
      }
      folders.insert(folders.end(), folderPosts_.begin() + folderPostStart_[b],
                     folderPosts_.begin() + folderPostStart_[b + 1]);
      ++b;
    }
    if (compare >= 0) {
      const uint32_t t = deltaSorted_[d];
      token = deltaTokens_[t];
      for (uint32_t slot : deltaFilePosts_[t]) {
        if (newSlot[slot] != kNone) files.push_back(newSlot[slot]);
      }
      folders.insert(folders.end(), deltaFolderPosts_[t].begin(), deltaFolderPosts_[t].end());
      ++d;
    }
    if (files.size() == filesBefore && folders.size() == foldersBefore) continue;  // only removed files held it
    std::sort(files.begin() + static_cast<ptrdiff_t>(filesBefore), files.end());
    std::sort(folders.begin() + static_cast<ptrdiff_t>(foldersBefore), folders.end());
    text.append(token);
    start.push_back(static_cast<uint32_t>(text.size()));
    fileStart.push_back(static_cast<uint32_t>(files.size()));
    folderStart.push_back(static_cast<uint32_t>(folders.size()));
  }

  // 3. The per-file arrays in the new order.
  const auto permute = [&live](auto& values) {
    std::remove_reference_t<decltype(values)> out;
    out.reserve(live.size());
    for (uint32_t slot : live) out.push_back(values[slot]);
    values = std::move(out);
  };
  permute(ids_);
  permute(folder_);
  permute(nameTokens_);
  permute(nameLength_);
  permute(kind_);
  permute(ext_);
  permute(size_);
  permute(modified_);
  dead_.assign(live.size(), 0);

  // 4. The files of each folder.
  std::vector<uint32_t> folderFilesStart(oldFolders + 1, 0);
  for (uint32_t folder : folder_) ++folderFilesStart[folder + 1];
  for (uint32_t f = 0; f < oldFolders; ++f) folderFilesStart[f + 1] += folderFilesStart[f];
  std::vector<uint32_t> folderFiles(folder_.size());
  std::vector<uint32_t> fill(folderFilesStart.begin(), folderFilesStart.end() - 1);
  for (uint32_t slot = 0; slot < folder_.size(); ++slot) folderFiles[fill[folder_[slot]]++] = slot;

  dictText_ = std::move(text);
  dictStart_ = std::move(start);
  filePostStart_ = std::move(fileStart);
  filePosts_ = std::move(files);
  folderPostStart_ = std::move(folderStart);
  folderPosts_ = std::move(folders);
  folderFilesStart_ = std::move(folderFilesStart);
  folderFiles_ = std::move(folderFiles);
  baseFiles_ = static_cast<uint32_t>(ids_.size());
  baseFolders_ = oldFolders;
  deadFiles_ = 0;
  deltaTokens_.clear();
  deltaTokenIds_.clear();
  deltaFilePosts_.clear();
  deltaFolderPosts_.clear();
  deltaSorted_.clear();
  deltaSortedCount_ = 0;
  deltaFolderFiles_.clear();
  deltaSlots_.clear();
  rebuildStaticOrder();
}

void NameIndex::rebuildStaticOrder() {
  staticOrder_.resize(baseFiles_);
  std::iota(staticOrder_.begin(), staticOrder_.end(), 0u);
  std::sort(staticOrder_.begin(), staticOrder_.end(), [this](uint32_t a, uint32_t b) { return staticLess(a, b); });
  deltaStaticOrder_.clear();
  deltaOrderStale_ = false;
}

// ---------------------------------------------------------------- dictionary

std::string_view NameIndex::baseToken(uint32_t token) const {
  return std::string_view(dictText_).substr(dictStart_[token], dictStart_[token + 1] - dictStart_[token]);
}

void NameIndex::baseRange(std::string_view prefix, uint32_t& lo, uint32_t& hi) const {
  const auto tokens = static_cast<uint32_t>(dictStart_.empty() ? 0 : dictStart_.size() - 1);
  const auto lowerBound = [&](std::string_view key) {
    uint32_t first = 0, count = tokens;
    while (count > 0) {
      const uint32_t step = count / 2;
      if (baseToken(first + step) < key) {
        first += step + 1;
        count -= step + 1;
      } else {
        count = step;
      }
    }
    return first;
  };
  lo = lowerBound(prefix);
  const std::string end = prefixEnd(prefix);
  hi = end.empty() ? tokens : lowerBound(end);
}

void NameIndex::sortDeltaTokens() {
  if (deltaSortedCount_ == deltaTokens_.size()) return;
  const size_t before = deltaSorted_.size();
  for (size_t t = deltaSortedCount_; t < deltaTokens_.size(); ++t) deltaSorted_.push_back(static_cast<uint32_t>(t));
  const auto less = [this](uint32_t a, uint32_t b) { return deltaTokens_[a] < deltaTokens_[b]; };
  std::sort(deltaSorted_.begin() + static_cast<ptrdiff_t>(before), deltaSorted_.end(), less);
  std::inplace_merge(deltaSorted_.begin(), deltaSorted_.begin() + static_cast<ptrdiff_t>(before), deltaSorted_.end(),
                     less);
  deltaSortedCount_ = deltaTokens_.size();
}

void NameIndex::deltaRange(std::string_view prefix, std::vector<uint32_t>& tokens) {
  tokens.clear();
  if (deltaTokens_.size() - deltaSortedCount_ > kUnsortedDeltaTokens) sortDeltaTokens();
  const auto it = std::lower_bound(deltaSorted_.begin(), deltaSorted_.end(), prefix,
                                   [this](uint32_t t, std::string_view key) { return deltaTokens_[t] < key; });
  for (auto i = it; i != deltaSorted_.end() && startsWith(deltaTokens_[*i], prefix); ++i) tokens.push_back(*i);
  for (size_t t = deltaSortedCount_; t < deltaTokens_.size(); ++t) {
    if (startsWith(deltaTokens_[t], prefix)) tokens.push_back(static_cast<uint32_t>(t));
  }
}

// ---------------------------------------------------------------- searching

void NameIndex::computeTermSets(const std::vector<std::string>& prefixes, TermSets& sets) {
  const size_t files = ids_.size();
  const size_t folders = folderParent_.size();
  const size_t terms = prefixes.size();
  sets.name.assign(terms, Words(wordCount(files), 0));
  sets.path.assign(terms, Words(wordCount(files), 0));
  sets.hits.assign(terms, 0);
  sets.baseLo.assign(terms, 0);
  sets.baseHi.assign(terms, 0);
  sets.delta.assign(terms, {});
  Words folderHit(wordCount(folders));
  for (size_t i = 0; i < terms; ++i) {
    uint32_t lo = 0, hi = 0;
    baseRange(prefixes[i], lo, hi);
    sets.baseLo[i] = lo;
    sets.baseHi[i] = hi;
    deltaRange(prefixes[i], sets.delta[i]);

    Words& name = sets.name[i];
    if (lo < hi) {
      for (uint32_t p = filePostStart_[lo]; p < filePostStart_[hi]; ++p) setBit(name, filePosts_[p]);
    }
    std::fill(folderHit.begin(), folderHit.end(), 0);
    if (lo < hi) {
      for (uint32_t p = folderPostStart_[lo]; p < folderPostStart_[hi]; ++p) setBit(folderHit, folderPosts_[p]);
    }
    for (uint32_t t : sets.delta[i]) {
      for (uint32_t slot : deltaFilePosts_[t]) setBit(name, slot);
      for (uint32_t folder : deltaFolderPosts_[t]) setBit(folderHit, folder);
    }

    // A folder is covered when it or a folder above it holds the word;
    // parents come first, so one pass settles every folder.
    Words& path = sets.path[i];
    path = name;
    for (uint32_t f = 0; f < folders; ++f) {
      const uint32_t parent = folderParent_[f];
      if (!testBit(folderHit, f)) {
        if (parent == kNone || !testBit(folderHit, parent)) continue;
        setBit(folderHit, f);
      }
      if (f < baseFolders_) {
        for (uint32_t k = folderFilesStart_[f]; k < folderFilesStart_[f + 1]; ++k) setBit(path, folderFiles_[k]);
      }
      if (const auto it = deltaFolderFiles_.find(f); it != deltaFolderFiles_.end()) {
        for (uint32_t slot : it->second) setBit(path, slot);
      }
    }
    uint64_t hits = 0;
    for (size_t w = 0; w < path.size(); ++w) {
      hits += static_cast<uint64_t>(std::popcount(path[w] & ~scratchWords_[w]));  // scratch: the dead
    }
    sets.hits[i] = hits;
  }
}

void NameIndex::filterMask(const FileFilter& filter, Words& mask) {
  std::vector<uint8_t> kindAllowed(256, filter.kinds.empty() ? 1 : 0);
  for (const std::string& kind : filter.kinds) {
    for (size_t code = 0; code < kinds_.size(); ++code) {
      if (kinds_[code] == kind) kindAllowed[code] = 1;
    }
  }
  std::vector<uint8_t> extAllowed(exts_.size() + 1, filter.exts.empty() ? 1 : 0);
  for (const std::string& ext : filter.exts) {
    if (const auto it = extCodes_.find(ext); it != extCodes_.end()) extAllowed[it->second] = 1;
  }
  std::vector<uint8_t> folderAllowed;
  if (!filter.under.empty()) {
    folderAllowed.assign(folderParent_.size(), 0);
    for (uint32_t f = 0; f < folderParent_.size(); ++f) {
      const uint32_t parent = folderParent_[f];
      if (parent != kNone && folderAllowed[parent]) {
        folderAllowed[f] = 1;
        continue;
      }
      std::string path = folderPath(f);
      path += folderSeparator_[f] != '\0' ? folderSeparator_[f] : '/';
      // Folders on the way down to the prefix are not in it; the first one
      // whose path (and separator) starts with it is, with all below.
      if (startsWith(path, filter.under)) folderAllowed[f] = 1;
    }
  }
  mask.assign(wordCount(ids_.size()), 0);
  for (uint32_t slot = 0; slot < ids_.size(); ++slot) {
    if (!kindAllowed[kind_[slot]]) continue;
    if (ext_[slot] >= extAllowed.size() || !extAllowed[ext_[slot]]) continue;
    if (modified_[slot] < filter.modifiedFrom || modified_[slot] > filter.modifiedTo) continue;
    if (size_[slot] < filter.sizeFrom || size_[slot] > filter.sizeTo) continue;
    if (!folderAllowed.empty() && !folderAllowed[folder_[slot]]) continue;
    setBit(mask, slot);
  }
}

void NameIndex::scoreAndSort(const std::vector<std::string>& prefixes, TermSets& sets, std::vector<uint32_t>& slots) {
  // Instances of each word per candidate: twice per matching name token (the
  // name is in both the name and the path column), once per matching token
  // of each folder above it.
  std::sort(slots.begin(), slots.end());
  const size_t terms = prefixes.size();
  std::vector<double> freq(slots.size() * terms, 0.0);
  Words candidate(wordCount(ids_.size()), 0);
  for (uint32_t slot : slots) setBit(candidate, slot);
  const auto indexOf = [&slots](uint32_t slot) {
    return static_cast<size_t>(std::lower_bound(slots.begin(), slots.end(), slot) - slots.begin());
  };
  std::vector<uint32_t> folderCount(folderParent_.size(), 0);
  for (size_t i = 0; i < terms; ++i) {
    const auto countName = [&](uint32_t slot) {
      if (testBit(candidate, slot)) freq[indexOf(slot) * terms + i] += 2.0;
    };
    const uint32_t lo = sets.baseLo[i], hi = sets.baseHi[i];
    if (lo < hi) {
      for (uint32_t p = filePostStart_[lo]; p < filePostStart_[hi]; ++p) countName(filePosts_[p]);
      for (uint32_t p = folderPostStart_[lo]; p < folderPostStart_[hi]; ++p) ++folderCount[folderPosts_[p]];
    }
    for (uint32_t t : sets.delta[i]) {
      for (uint32_t slot : deltaFilePosts_[t]) countName(slot);
      for (uint32_t folder : deltaFolderPosts_[t]) ++folderCount[folder];
    }
    for (size_t c = 0; c < slots.size(); ++c) {
      uint32_t inPath = 0;
      for (uint32_t f = folder_[slots[c]]; f != kNone; f = folderParent_[f]) inPath += folderCount[f];
      freq[c * terms + i] += inPath;
    }
    std::fill(folderCount.begin(), folderCount.end(), 0);
  }

  // bm25 exactly as FTS5 computes it, term by term in query order.
  const auto rows = static_cast<int64_t>(liveFiles_);
  const double averageLength = rows > 0 ? static_cast<double>(totalTokens_) / static_cast<double>(rows) : 1.0;
  std::vector<double> idf(terms);
  for (size_t i = 0; i < terms; ++i) {
    const auto hits = static_cast<int64_t>(sets.hits[i]);
    double value = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (value <= 0.0) value = 1e-6;
    idf[i] = value;
  }
  std::vector<double> score(slots.size(), 0.0);
  for (size_t c = 0; c < slots.size(); ++c) {
    const auto length = static_cast<double>(rowTokens(slots[c]));
    double sum = 0.0;
    for (size_t i = 0; i < terms; ++i) {
      const double f = freq[c * terms + i];
      sum += idf[i] * ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / averageLength)));
    }
    score[c] = -1.0 * sum;  // FTS5's rank: lower is better
  }
  std::vector<uint32_t> order(slots.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (score[a] != score[b]) return score[a] < score[b];
    return staticLess(slots[a], slots[b]);
  });
  std::vector<uint32_t> sorted(slots.size());
  for (size_t k = 0; k < order.size(); ++k) sorted[k] = slots[order[k]];
  slots = std::move(sorted);
}

void NameIndex::walkStaticOrder(const Words& members, size_t want, std::vector<uint32_t>& out) {
  if (deltaOrderStale_) {
    deltaStaticOrder_.clear();
    for (uint32_t slot = baseFiles_; slot < ids_.size(); ++slot) deltaStaticOrder_.push_back(slot);
    std::sort(deltaStaticOrder_.begin(), deltaStaticOrder_.end(),
              [this](uint32_t a, uint32_t b) { return staticLess(a, b); });
    deltaOrderStale_ = false;
  }
  // Both orders merged, members only.
  size_t b = 0, d = 0;
  while (out.size() < want && (b < staticOrder_.size() || d < deltaStaticOrder_.size())) {
    uint32_t slot;
    if (d >= deltaStaticOrder_.size() ||
        (b < staticOrder_.size() && staticLess(staticOrder_[b], deltaStaticOrder_[d]))) {
      slot = staticOrder_[b++];
    } else {
      slot = deltaStaticOrder_[d++];
    }
    if (testBit(members, slot)) out.push_back(slot);
  }
}

void NameIndex::orderByValue(const Words& members, const NameSearchOptions& options, std::vector<uint32_t>& out) {
  std::vector<uint32_t> slots;
  forEachBit(members, [&slots](uint32_t slot) { slots.push_back(slot); });
  const std::vector<int64_t>& values = options.order == ResultOrder::kModified ? modified_ : size_;
  const auto better = [&](uint32_t a, uint32_t b) {
    if (values[a] != values[b]) return options.descending ? values[a] > values[b] : values[a] < values[b];
    return staticLess(a, b);
  };
  const size_t want = options.limit < 0 ? slots.size() : std::min(slots.size(), static_cast<size_t>(options.limit));
  std::partial_sort(slots.begin(), slots.begin() + static_cast<ptrdiff_t>(want), slots.end(), better);
  out.assign(slots.begin(), slots.begin() + static_cast<ptrdiff_t>(want));
}

NameSearchResult NameIndex::search(const std::vector<std::string>& prefixes, const NameSearchOptions& options) {
  NameSearchResult result;
  if (prefixes.empty() || options.limit == 0) return result;
  const size_t files = ids_.size();
  // The dead, as a mask the term sets use for their counts.
  scratchWords_.assign(wordCount(files), 0);
  for (uint32_t slot = 0; slot < files; ++slot) {
    if (dead_[slot]) setBit(scratchWords_, slot);
  }
  TermSets sets;
  computeTermSets(prefixes, sets);

  Words matches(wordCount(files), ~uint64_t{0});
  Words inName(wordCount(files), ~uint64_t{0});
  for (size_t i = 0; i < prefixes.size(); ++i) {
    for (size_t w = 0; w < matches.size(); ++w) {
      matches[w] &= sets.path[i][w];
      inName[w] &= sets.name[i][w];
    }
  }
  Words mask;
  if (options.filter && options.filter->active()) filterMask(*options.filter, mask);
  for (size_t w = 0; w < matches.size(); ++w) {
    matches[w] &= ~scratchWords_[w];
    if (!mask.empty()) matches[w] &= mask[w];
    inName[w] &= matches[w];
  }
  if (!matches.empty() && files % 64 != 0) {
    const uint64_t valid = (uint64_t{1} << (files % 64)) - 1;
    matches.back() &= valid;
    inName.back() &= valid;
  }
  result.matches = popCount(matches);
  const size_t want =
      options.limit < 0 ? result.matches : std::min<size_t>(result.matches, static_cast<size_t>(options.limit));

  std::vector<uint32_t> chosen;
  if (options.order != ResultOrder::kRelevance) {
    orderByValue(matches, options, chosen);
  } else if (result.matches <= kScoredMatches) {
    forEachBit(matches, [&chosen](uint32_t slot) { chosen.push_back(slot); });
    scoreAndSort(prefixes, sets, chosen);
    chosen.resize(want);
    result.exactOrder = !hasText_;
  } else {
    // Names that hold every word, then the rest; each group scored when it
    // is small enough, else in the order of shortest rows.
    Words pathOnly(matches.size());
    for (size_t w = 0; w < matches.size(); ++w) pathOnly[w] = matches[w] & ~inName[w];
    for (const Words* group : {&inName, &pathOnly}) {
      if (chosen.size() >= want) break;
      const uint64_t size = popCount(*group);
      if (size == 0) continue;
      std::vector<uint32_t> part;
      if (size <= kScoredMatches) {
        forEachBit(*group, [&part](uint32_t slot) { part.push_back(slot); });
        scoreAndSort(prefixes, sets, part);
        part.resize(std::min(part.size(), want - chosen.size()));
      } else {
        walkStaticOrder(*group, want - chosen.size(), part);
      }
      chosen.insert(chosen.end(), part.begin(), part.end());
    }
  }
  result.ids.reserve(chosen.size());
  result.nameHolds.reserve(chosen.size());
  for (uint32_t slot : chosen) {
    result.ids.push_back(ids_[slot]);
    result.nameHolds.push_back(testBit(inName, slot) ? 1 : 0);
  }
  return result;
}

size_t NameIndex::memoryBytes() const {
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  size_t total = bytes(ids_) + bytes(folder_) + bytes(nameTokens_) + bytes(nameLength_) + bytes(kind_) +
                 bytes(ext_) + bytes(dead_) + bytes(size_) + bytes(modified_) + bytes(folderParent_) +
                 bytes(folderTokens_) + bytes(folderPathLength_) + bytes(folderNameStart_) +
                 bytes(folderSeparator_) + folderNames_.capacity() + dictText_.capacity() + bytes(dictStart_) +
                 bytes(filePostStart_) + bytes(filePosts_) + bytes(folderPostStart_) + bytes(folderPosts_) +
                 bytes(folderFilesStart_) + bytes(folderFiles_) + bytes(staticOrder_) + bytes(scratchWords_);
  for (const std::string& token : deltaTokens_) total += sizeof(token) + token.capacity() + 48;
  for (const auto& posts : deltaFilePosts_) total += sizeof(posts) + bytes(posts);
  for (const auto& posts : deltaFolderPosts_) total += sizeof(posts) + bytes(posts);
  total += deltaSlots_.size() * 32 + folderByPath_.size() * 64;
  for (const auto& [path, folder] : folderByPath_) total += path.capacity();
  return total;
}
