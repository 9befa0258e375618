#include "index/name_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "index/fts_tokenizer.h"
#include "index/name_parts.h"
#include "platform/native_path.h"

namespace {

using Words = LargeVector<uint64_t>;

// bm25 as FTS5's rank computes it (fts5_aux.c): k1 = 1.2, b = 0.75, every
// column weighted 1.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// The delta is folded in once it holds this many files, or more than an
// eighth of the compact part: searches stay fast and folding stays rare.
constexpr size_t kMinDeltaFiles = 16384;
constexpr size_t kDeltaShare = 8;
// Unsorted delta words are compared one by one up to this many; more are
// sorted into place first.
constexpr size_t kUnsortedDeltaWords = 1024;
// Words per file (name tokens and parts of names) that reserve() makes room
// for; more grow the room as usual.
constexpr size_t kWordsPerFileRoom = 6;
// Files without a place in name order whose names a search by name may
// read (a few milliseconds' worth), beyond a thirty-second of the index.
constexpr size_t kUnrankedNames = 2048;

// Sizes below 2 GiB are kept exactly; larger ones in MiB, which keeps their
// order and costs 4 bytes a file.
constexpr int64_t kExactSizeLimit = int64_t{1} << 31;

uint32_t sizeKey(int64_t size) {
  if (size <= 0) return 0;
  if (size < kExactSizeLimit) return static_cast<uint32_t>(size);
  const uint64_t mib = static_cast<uint64_t>(size) >> 20;
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{kExactSizeLimit} + mib, UINT32_MAX));
}

// Unix seconds from 1970 to 2106; earlier times (and "unknown", 0) are 0.
uint32_t timeKey(int64_t seconds) {
  return static_cast<uint32_t>(std::clamp<int64_t>(seconds, 0, int64_t{UINT32_MAX}));
}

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
      f(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(word))));
      word &= word - 1;
    }
  }
}

template <typename T>
T saturate(size_t value) {
  return static_cast<T>(std::min<size_t>(value, std::numeric_limits<T>::max()));
}

}  // namespace

// The sets one search computes per query word.
struct NameIndex::TermSets {
  std::vector<Words> name;      // files whose name holds the word
  std::vector<Words> path;      // files whose name or path holds it
  std::vector<uint64_t> hits;   // live files of `path`, for the word's idf
  // What scoring counts, taken on the same pass: the files of `name` once
  // more for each further token of the name that holds the word, and each
  // folder once for each token of its name that does.
  std::vector<std::vector<uint32_t>> nameRepeats;
  std::vector<std::vector<uint32_t>> folderTokens;
};

// ---------------------------------------------------------------- adding

namespace {

// A quick look for anything that could start a part of a word: a capital
// letter, or a digit next to anything but a digit. Most names have none.
bool mayHaveParts(std::string_view name) {
  for (size_t i = 1; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto before = static_cast<unsigned char>(name[i - 1]);
    const bool digit = c >= '0' && c <= '9', digitBefore = before >= '0' && before <= '9';
    if ((c >= 'A' && c <= 'Z') || digit != digitBefore) return true;
  }
  return false;
}

}  // namespace

template <typename OnTail>
void NameIndex::forEachPartTail(std::string_view name, FtsTokenizer& tokenizer, OnTail&& onTail) {
  if (!mayHaveParts(name)) return;
  // The words first: the tokenizer is not re-entrant.
  std::vector<std::pair<size_t, size_t>> words;
  tokenizer.forEachToken(name, [&words](const FtsTokenizer::Span& word) { words.emplace_back(word.start, word.end); });
  std::vector<std::string_view> tails;
  for (const auto& [start, end] : words) {
    forEachNamePart(name.substr(start, end - start), [&tails](std::string_view tail) { tails.push_back(tail); });
  }
  // Each tail folded as the word is, marked apart from words. A tail is
  // letters and digits only: one token.
  std::string marked;
  for (std::string_view tail : tails) {
    marked.assign(1, kNamePartMark);
    tokenizer.forEachToken(tail, [&marked](const FtsTokenizer::Span& folded) {
      if (marked.size() == 1) marked.append(folded.folded);
    });
    if (marked.size() > 1) onTail(std::string_view(marked));
  }
}

uint32_t NameIndex::slotOf(int64_t id) const {
  if (id < 0 || id > int64_t{UINT32_MAX}) return kNone;
  if (const auto it = deltaSlots_.find(id); it != deltaSlots_.end()) return it->second;
  const auto key = static_cast<uint32_t>(id);
  // The compact part is in id order, and so are the delta's appended files.
  const auto end = ids_.begin() + baseFiles_;
  const auto it = std::lower_bound(ids_.begin(), end, key);
  if (it != end && *it == key) {
    const auto slot = static_cast<uint32_t>(it - ids_.begin());
    if (!dead(slot)) return slot;
  }
  const auto appended = std::lower_bound(deltaAscending_.begin(), deltaAscending_.end(), key,
                                         [this](uint32_t slot, uint32_t k) { return ids_[slot] < k; });
  if (appended != deltaAscending_.end() && ids_[*appended] == key && !dead(*appended)) return *appended;
  return kNone;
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
    deltaFolderWords_.emplace_back(deltaWords_.intern(span.folded), folder);
    ++tokens;
  });
  forEachPartTail(name, tokenizer, [&](std::string_view tail) {
    deltaFolderWords_.emplace_back(deltaWords_.intern(tail), folder);
    partWords_ = true;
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
  // Splitting at both separators changes no word: neither is a word byte.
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
  const bool above = file.id > maxId_;
  if (!above) remove(file.id);
  if (file.id < 0 || file.id > int64_t{UINT32_MAX}) {
    usable_ = false;
    return;
  }
  const uint32_t folder = folderFor(file.parent, tokenizer);
  const auto slot = static_cast<uint32_t>(ids_.size());
  size_t tokens = 0;
  tokenizer.forEachToken(file.name, [&](const FtsTokenizer::Span& span) {
    deltaFileWords_.emplace_back(deltaWords_.intern(span.folded), slot);
    ++tokens;
  });
  forEachPartTail(file.name, tokenizer, [&](std::string_view tail) {
    deltaFileWords_.emplace_back(deltaWords_.intern(tail), slot);
    partWords_ = true;
  });
  if (tokens > 255) exactCounts_ = false;
  ids_.push_back(static_cast<uint32_t>(file.id));
  folder_.push_back(folder);
  nameTokens_.push_back(saturate<uint8_t>(tokens));
  nameLength_.push_back(saturate<uint8_t>(file.name.size()));
  if (hasFacts_) {
    kind_.push_back(kindCode(file.kind));
    ext_.push_back(extCode(file.ext));
    size_.push_back(sizeKey(file.size));
    modified_.push_back(timeKey(file.modified));
  }
  if (dead_.size() < wordCount(ids_.size())) dead_.push_back(0);
  if (named_.size() < wordCount(ids_.size())) named_.push_back(0);
  if (above) {
    deltaAscending_.push_back(slot);
  } else {
    deltaSlots_[file.id] = slot;
  }
  deltaOrderStale_ = true;
  maxId_ = std::max(maxId_, file.id);
  ++liveFiles_;
  totalTokens_ += rowTokens(slot);
}

void NameIndex::reserve(size_t files) {
  const size_t total = ids_.size() + files;
  ids_.reserve(total);
  folder_.reserve(total);
  nameTokens_.reserve(total);
  nameLength_.reserve(total);
  if (hasFacts_) {
    kind_.reserve(total);
    ext_.reserve(total);
    size_.reserve(total);
    modified_.reserve(total);
  }
  dead_.reserve(wordCount(total));
  named_.reserve(wordCount(total));
  deltaFileWords_.reserve(deltaFileWords_.size() + files * kWordsPerFileRoom);
}

void NameIndex::remove(int64_t id) {
  const uint32_t slot = slotOf(id);
  if (slot == kNone) return;
  dead_[slot >> 6] |= uint64_t{1} << (slot & 63);
  if (testBit(named_, slot)) --rankedFiles_;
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

// ---------------------------------------------------------------- name order

void NameIndex::rankNames(const std::vector<uint32_t>& idsInNameOrder) {
  nameOrder_.clear();
  named_.assign(wordCount(ids_.size()), 0);
  for (const uint32_t id : idsInNameOrder) {
    const uint32_t slot = slotOf(id);
    if (slot == kNone || testBit(named_, slot)) continue;
    setBit(named_, slot);
    nameOrder_.push_back(slot);
  }
  rankedFiles_ = nameOrder_.size();
}

bool NameIndex::wantsNameRanks() const {
  const size_t unranked = liveFiles_ - rankedFiles_;
  return unranked > kUnrankedNames + liveFiles_ / 32;
}

void NameIndex::orderByName(const Words& members, const NameSearchOptions& options, NameSearchResult& result) const {
  // Members in the name order, walked from the wanted end until the limit or
  // the last of them; a few thousand steps for a large set, at most one pass
  // over the order for a small one.
  uint64_t left = 0, unranked = 0;
  for (size_t w = 0; w < members.size(); ++w) {
    left += static_cast<uint64_t>(std::popcount(members[w] & named_[w]));
    unranked += static_cast<uint64_t>(std::popcount(members[w] & ~named_[w]));
  }
  const size_t want = options.limit < 0 ? SIZE_MAX : static_cast<size_t>(options.limit);
  std::vector<uint32_t> first;
  const size_t count = nameOrder_.size();
  for (size_t k = 0; left > 0 && first.size() < want && k < count; ++k) {
    const uint32_t slot = nameOrder_[options.descending ? count - 1 - k : k];
    if (testBit(members, slot)) {
      first.push_back(slot);
      --left;
    }
  }
  if (unranked == 0) {
    for (uint32_t slot : first) result.ids.push_back(ids_[slot]);
    return;
  }
  // Files without a place: the first by name are among them and the first
  // placed ones, whose names the caller reads and compares. In id order
  // through a bitmap over the ids, cheaper than sorting a large set.
  Words byId(wordCount(static_cast<size_t>(maxId_) + 1), 0);
  for (uint32_t slot : first) setBit(byId, ids_[slot]);
  for (size_t w = 0; w < members.size(); ++w) {
    for (uint64_t bits = members[w] & ~named_[w]; bits != 0; bits &= bits - 1) {
      setBit(byId, ids_[w * 64 + static_cast<size_t>(std::countr_zero(bits))]);
    }
  }
  result.ids.reserve(first.size() + unranked);
  forEachBit(byId, [&result](uint32_t id) { result.ids.push_back(id); });
  result.unordered = true;
}

// ---------------------------------------------------------------- compaction

bool NameIndex::wantsCompaction() const {
  const size_t pending = ids_.size() - baseFiles_ + deadFiles_;
  return pending >= kMinDeltaFiles && pending * kDeltaShare >= baseFiles_;
}

void NameIndex::compact() {
  const size_t oldFiles = ids_.size();
  const auto folders = static_cast<uint32_t>(folderParent_.size());
  if (oldFiles == baseFiles_ && deadFiles_ == 0 && folders == baseFolders_) return;
  lastFilter_ = FilterPasses();  // the slots are renumbered

  // 1. The live files in id order: their new slots.
  LargeVector<uint32_t> live;
  live.reserve(liveFiles_);
  for (uint32_t slot = 0; slot < oldFiles; ++slot) {
    if (!dead(slot)) live.push_back(slot);
  }
  std::sort(live.begin(), live.end(), [this](uint32_t a, uint32_t b) { return ids_[a] < ids_[b]; });
  LargeVector<uint32_t> newSlot(oldFiles, kNone);
  for (uint32_t i = 0; i < live.size(); ++i) newSlot[live[i]] = i;

  // 2. The delta's pairs grouped by word (a counting sort), words in byte order.
  sortDeltaWords();
  const size_t deltaCount = deltaWords_.size();
  const auto group = [deltaCount](const auto& pairs, std::vector<uint32_t>& start, LargeVector<uint32_t>& items) {
    start.assign(deltaCount + 1, 0);
    for (const auto& [word, item] : pairs) ++start[word + 1];
    for (size_t w = 0; w < deltaCount; ++w) start[w + 1] += start[w];
    items.resize(pairs.size());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (const auto& [word, item] : pairs) items[fill[word]++] = item;
  };
  std::vector<uint32_t> fileStart, folderStart;
  LargeVector<uint32_t> fileItems, folderItems;
  group(deltaFileWords_, fileStart, fileItems);
  LargeVector<std::pair<uint32_t, uint32_t>>().swap(deltaFileWords_);
  group(deltaFolderWords_, folderStart, folderItems);
  std::vector<std::pair<uint32_t, uint32_t>>().swap(deltaFolderWords_);

  // 3. The compact words and the delta's merged, in byte order, each with
  // its live files renumbered.
  TokenDictionary::Builder builder;
  std::vector<uint32_t> files, folderList;
  size_t d = 0;
  const auto addDelta = [&](uint32_t word) {
    for (uint32_t k = fileStart[word]; k < fileStart[word + 1]; ++k) {
      if (newSlot[fileItems[k]] != kNone) files.push_back(newSlot[fileItems[k]]);
    }
    folderList.insert(folderList.end(), folderItems.begin() + folderStart[word],
                      folderItems.begin() + folderStart[word + 1]);
  };
  const auto emit = [&](std::string_view word) {
    if (files.empty() && folderList.empty()) return;  // only removed files held it
    std::sort(files.begin(), files.end());
    std::sort(folderList.begin(), folderList.end());
    builder.add(word, files.data(), files.size(), folderList.data(), folderList.size());
    files.clear();
    folderList.clear();
  };
  // Delta words below `bound` (all with an empty bound and `toEnd`).
  const auto emitDeltaBelow = [&](std::string_view bound, bool toEnd) {
    while (d < deltaSorted_.size() && (toEnd || deltaWords_.word(deltaSorted_[d]) < bound)) {
      addDelta(deltaSorted_[d]);
      emit(deltaWords_.word(deltaSorted_[d]));
      ++d;
    }
  };
  std::string current;
  bool haveCurrent = false;
  const auto finishCurrent = [&] {
    if (!haveCurrent) return;
    if (d < deltaSorted_.size() && deltaWords_.word(deltaSorted_[d]) == current) addDelta(deltaSorted_[d++]);
    emit(current);
    haveCurrent = false;
  };
  words_.visitAll(
      [&](std::string_view word) {
        finishCurrent();
        emitDeltaBelow(word, false);
        current.assign(word);
        haveCurrent = true;
      },
      [&](uint32_t slot) {
        if (newSlot[slot] != kNone) files.push_back(newSlot[slot]);
      },
      [&](uint32_t folder) { folderList.push_back(folder); });
  finishCurrent();
  emitDeltaBelow(std::string_view(), true);
  words_ = builder.finish();
  partWords_ = words_.anyWithPrefix(std::string_view(&kNamePartMark, 1));

  // 4. The per-file arrays in the new order.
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
  if (hasFacts_) {
    permute(kind_);
    permute(ext_);
    permute(size_);
    permute(modified_);
  }
  LargeVector<uint32_t> nameOrder;
  nameOrder.reserve(rankedFiles_);
  for (uint32_t slot : nameOrder_) {
    if (newSlot[slot] != kNone) nameOrder.push_back(newSlot[slot]);
  }
  nameOrder_ = std::move(nameOrder);
  named_.assign(wordCount(ids_.size()), 0);
  for (uint32_t slot : nameOrder_) setBit(named_, slot);
  dead_.assign(wordCount(ids_.size()), 0);
  baseFiles_ = static_cast<uint32_t>(ids_.size());
  baseFolders_ = folders;
  deadFiles_ = 0;
  // The delta's memory goes back, not only its contents.
  deltaWords_.clear();
  std::vector<uint32_t>().swap(deltaSorted_);
  deltaSortedCount_ = 0;
  std::unordered_map<int64_t, uint32_t>().swap(deltaSlots_);
  LargeVector<uint32_t>().swap(deltaAscending_);
  // Made again on the next addition, if one comes.
  std::unordered_map<std::string, uint32_t>().swap(folderByPath_);
  folderMapReady_ = false;
  folderParent_.shrink_to_fit();
  folderTokens_.shrink_to_fit();
  folderPathLength_.shrink_to_fit();
  folderNameStart_.shrink_to_fit();
  folderSeparator_.shrink_to_fit();
  folderNames_.shrink_to_fit();
  rebuildDerived();
}

void NameIndex::rebuildDerived() {
  rebuildFolderFiles();
  // The order of shortest rows first.
  staticOrder_.resize(baseFiles_);
  std::iota(staticOrder_.begin(), staticOrder_.end(), 0u);
  std::sort(staticOrder_.begin(), staticOrder_.end(), [this](uint32_t a, uint32_t b) { return staticLess(a, b); });
  deltaStaticOrder_.clear();
  deltaOrderStale_ = false;
}

void NameIndex::rebuildFolderFiles() {
  // The files of each folder.
  const auto folders = static_cast<uint32_t>(folderParent_.size());
  folderFilesStart_.assign(folders + 1, 0);
  for (uint32_t folder : folder_) ++folderFilesStart_[folder + 1];
  for (uint32_t f = 0; f < folders; ++f) folderFilesStart_[f + 1] += folderFilesStart_[f];
  folderFiles_.resize(folder_.size());
  std::vector<uint32_t> fill(folderFilesStart_.begin(), folderFilesStart_.end() - 1);
  for (uint32_t slot = 0; slot < folder_.size(); ++slot) folderFiles_[fill[folder_[slot]]++] = slot;
}

// ---------------------------------------------------------------- words

void NameIndex::sortDeltaWords() {
  if (deltaSortedCount_ == deltaWords_.size()) return;
  const size_t before = deltaSorted_.size();
  for (size_t w = deltaSortedCount_; w < deltaWords_.size(); ++w) deltaSorted_.push_back(static_cast<uint32_t>(w));
  const auto less = [this](uint32_t a, uint32_t b) { return deltaWords_.word(a) < deltaWords_.word(b); };
  std::sort(deltaSorted_.begin() + static_cast<ptrdiff_t>(before), deltaSorted_.end(), less);
  std::inplace_merge(deltaSorted_.begin(), deltaSorted_.begin() + static_cast<ptrdiff_t>(before), deltaSorted_.end(),
                     less);
  deltaSortedCount_ = deltaWords_.size();
}

void NameIndex::deltaWordsWithPrefix(std::string_view prefix, std::vector<uint32_t>& words) {
  words.clear();
  if (deltaWords_.size() - deltaSortedCount_ > kUnsortedDeltaWords) sortDeltaWords();
  const auto it = std::lower_bound(deltaSorted_.begin(), deltaSorted_.end(), prefix,
                                   [this](uint32_t w, std::string_view key) { return deltaWords_.word(w) < key; });
  for (auto i = it; i != deltaSorted_.end() && deltaWords_.word(*i).starts_with(prefix); ++i) words.push_back(*i);
  for (size_t w = deltaSortedCount_; w < deltaWords_.size(); ++w) {
    if (deltaWords_.word(static_cast<uint32_t>(w)).starts_with(prefix)) words.push_back(static_cast<uint32_t>(w));
  }
}

template <typename OnFile, typename OnFolder>
void NameIndex::visitPrefix(std::string_view prefix, const std::vector<uint32_t>& deltaWords, OnFile&& onFile,
                            OnFolder&& onFolder) {
  words_.visitPrefix(prefix, [](std::string_view) {}, onFile, onFolder);
  if (deltaWords.empty()) return;
  Words matching(wordCount(deltaWords_.size()), 0);
  for (uint32_t w : deltaWords) setBit(matching, w);
  for (const auto& [word, slot] : deltaFileWords_) {
    if (testBit(matching, word)) onFile(slot);
  }
  for (const auto& [word, folder] : deltaFolderWords_) {
    if (testBit(matching, word)) onFolder(folder);
  }
}

// ---------------------------------------------------------------- searching

void NameIndex::computeTermSets(const std::vector<std::string>& prefixes, TermSets& sets) {
  const size_t files = ids_.size();
  const auto folders = static_cast<uint32_t>(folderParent_.size());
  const size_t terms = prefixes.size();
  sets.name.assign(terms, Words(wordCount(files), 0));
  sets.path.assign(terms, Words());
  sets.hits.assign(terms, 0);
  sets.nameRepeats.assign(terms, {});
  sets.folderTokens.assign(terms, {});
  Words covered(wordCount(folders));
  std::vector<uint32_t> deltaWords;
  for (size_t i = 0; i < terms; ++i) {
    deltaWordsWithPrefix(prefixes[i], deltaWords);
    Words& name = sets.name[i];
    std::vector<uint32_t>& repeats = sets.nameRepeats[i];
    std::vector<uint32_t>& folderTokens = sets.folderTokens[i];
    std::fill(covered.begin(), covered.end(), 0);
    visitPrefix(
        prefixes[i], deltaWords,
        [&name, &repeats](uint32_t slot) {
          if (testBit(name, slot)) {
            repeats.push_back(slot);
          } else {
            setBit(name, slot);
          }
        },
        [&covered, &folderTokens](uint32_t folder) {
          setBit(covered, folder);
          folderTokens.push_back(folder);
        });
    const bool anyFolder = !folderTokens.empty();

    // A folder is covered when it or a folder above it holds the word;
    // parents come first, so one pass settles every folder.
    Words& path = sets.path[i];
    path = name;
    for (uint32_t f = 0; anyFolder && f < folders; ++f) {
      if (!testBit(covered, f)) {
        const uint32_t parent = folderParent_[f];
        if (parent == kNone || !testBit(covered, parent)) continue;
        setBit(covered, f);
      }
      if (f < baseFolders_) {
        for (uint32_t k = folderFilesStart_[f]; k < folderFilesStart_[f + 1]; ++k) setBit(path, folderFiles_[k]);
      }
    }
    for (uint32_t slot = baseFiles_; anyFolder && slot < files; ++slot) {
      if (testBit(covered, folder_[slot])) setBit(path, slot);
    }
    uint64_t hits = 0;
    for (size_t w = 0; w < path.size(); ++w) hits += static_cast<uint64_t>(std::popcount(path[w] & ~dead_[w]));
    sets.hits[i] = hits;
  }
}

void NameIndex::applyFilter(const FileFilter& filter, Words& matches) {
  const auto slots = static_cast<uint32_t>(ids_.size());
  if (!(lastFilter_.filter == filter)) lastFilter_ = FilterPasses{filter, Words(), 0};
  if (lastFilter_.slots < slots) {
    lastFilter_.bits.resize(wordCount(slots), 0);
    markPasses(filter, lastFilter_.slots, slots, lastFilter_.bits);
    lastFilter_.slots = slots;
  }
  for (size_t w = 0; w < matches.size(); ++w) matches[w] &= lastFilter_.bits[w];
}

void NameIndex::markPasses(const FileFilter& filter, uint32_t from, uint32_t to, Words& passes) const {
  std::vector<uint8_t> kindAllowed(256, filter.kinds.empty() ? 1 : 0);
  for (const std::string& kind : filter.kinds) {
    for (size_t code = 0; code < kinds_.size(); ++code) {
      if (kinds_[code] == kind) kindAllowed[code] = 1;
    }
  }
  std::vector<uint8_t> extAllowed(exts_.size(), filter.exts.empty() ? 1 : 0);
  for (const std::string& ext : filter.exts) {
    if (const auto it = extCodes_.find(ext); it != extCodes_.end()) extAllowed[it->second] = 1;
  }
  std::vector<uint8_t> folderAllowed;
  if (!filter.under.empty()) {
    // A folder is in when its path and a separator start with the prefix;
    // then so is every folder below it.
    folderAllowed.assign(folderParent_.size(), 0);
    for (uint32_t f = 0; f < folderParent_.size(); ++f) {
      const uint32_t parent = folderParent_[f];
      if (parent != kNone && folderAllowed[parent]) {
        folderAllowed[f] = 1;
        continue;
      }
      if (folderPathLength_[f] + 1 < filter.under.size()) continue;
      std::string path = folderPath(f);
      path += static_cast<char>(kPathSeparator);
      if (path.starts_with(filter.under)) folderAllowed[f] = 1;
    }
  }
  const uint32_t sizeFrom = sizeKey(filter.sizeFrom), sizeTo = sizeKey(filter.sizeTo);
  const uint32_t timeFrom = timeKey(filter.modifiedFrom), timeTo = timeKey(filter.modifiedTo);
  for (uint32_t slot = from; slot < to; ++slot) {
    const bool pass = kindAllowed[kind_[slot]] && ext_[slot] < extAllowed.size() && extAllowed[ext_[slot]] &&
                      modified_[slot] >= timeFrom && modified_[slot] <= timeTo && size_[slot] >= sizeFrom &&
                      size_[slot] <= sizeTo && (folderAllowed.empty() || folderAllowed[folder_[slot]]);
    if (pass) setBit(passes, slot);
  }
}

void NameIndex::scoreAndSort(const std::vector<std::string>& prefixes, TermSets& sets, std::vector<uint32_t>& slots,
                             size_t keep) {
  // Instances of each word per candidate: twice per matching name token (the
  // name is in both the name and the path column), once per matching token
  // of each folder above it.
  if (!std::is_sorted(slots.begin(), slots.end())) std::sort(slots.begin(), slots.end());
  const size_t terms = prefixes.size();
  std::vector<double> freq(slots.size() * terms, 0.0);
  const auto indexOf = [&slots](uint32_t slot) {
    const auto it = std::lower_bound(slots.begin(), slots.end(), slot);
    return it != slots.end() && *it == slot ? static_cast<size_t>(it - slots.begin()) : SIZE_MAX;
  };
  std::vector<uint32_t> folderCount(folderParent_.size(), 0);
  for (size_t i = 0; i < terms; ++i) {
    for (uint32_t slot : sets.nameRepeats[i]) {
      if (const size_t c = indexOf(slot); c != SIZE_MAX) freq[c * terms + i] += 2.0;
    }
    for (uint32_t folder : sets.folderTokens[i]) ++folderCount[folder];
    for (size_t c = 0; c < slots.size(); ++c) {
      uint32_t inPath = 0;
      for (uint32_t f = folder_[slots[c]]; f != kNone; f = folderParent_[f]) inPath += folderCount[f];
      freq[c * terms + i] += inPath + (testBit(sets.name[i], slots[c]) ? 2.0 : 0.0);
    }
    for (uint32_t folder : sets.folderTokens[i]) folderCount[folder] = 0;
  }

  // bm25 exactly as FTS5 computes it, word by word in query order.
  const auto rows = static_cast<int64_t>(liveFiles_);
  const double averageLength = rows > 0 ? static_cast<double>(totalTokens_) / static_cast<double>(rows) : 1.0;
  std::vector<double> idf(terms);
  for (size_t i = 0; i < terms; ++i) {
    const auto hits = static_cast<int64_t>(sets.hits[i]);
    double value = std::log((rows - hits + 0.5) / (hits + 0.5));
    if (value <= 0.0) value = 1e-6;
    idf[i] = value;
  }
  // Each candidate's rank and what breaks its ties (staticLess), side by
  // side for the sort.
  struct Ranked {
    double score;
    uint64_t rowTokens;
    uint32_t nameLength;
    uint32_t pathLength;
    uint32_t id;
    uint32_t slot;
  };
  std::vector<Ranked> ranked(slots.size());
  for (size_t c = 0; c < slots.size(); ++c) {
    const uint32_t slot = slots[c];
    const uint64_t tokens = rowTokens(slot);
    const auto length = static_cast<double>(tokens);
    double sum = 0.0;
    for (size_t i = 0; i < terms; ++i) {
      const double f = freq[c * terms + i];
      sum += idf[i] * ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / averageLength)));
    }
    // FTS5's rank: lower is better.
    ranked[c] = Ranked{-1.0 * sum, tokens, nameLength_[slot], pathLength(slot), ids_[slot], slot};
  }
  const auto before = [](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.rowTokens != b.rowTokens) return a.rowTokens < b.rowTokens;
    if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength;
    if (a.pathLength != b.pathLength) return a.pathLength < b.pathLength;
    return a.id < b.id;
  };
  keep = std::min(keep, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<ptrdiff_t>(keep), ranked.end(), before);
  slots.resize(keep);
  for (size_t k = 0; k < keep; ++k) slots[k] = ranked[k].slot;
}

void NameIndex::walkStaticOrder(const Words& members, size_t want, std::vector<uint32_t>& out) {
  if (deltaOrderStale_) {
    deltaStaticOrder_.clear();
    for (uint32_t slot = baseFiles_; slot < ids_.size(); ++slot) deltaStaticOrder_.push_back(slot);
    std::sort(deltaStaticOrder_.begin(), deltaStaticOrder_.end(),
              [this](uint32_t a, uint32_t b) { return staticLess(a, b); });
    deltaOrderStale_ = false;
  }
  // Both orders merged, members only; done once every member is taken.
  uint64_t left = popCount(members);
  size_t b = 0, d = 0;
  while (left > 0 && out.size() < want && (b < staticOrder_.size() || d < deltaStaticOrder_.size())) {
    uint32_t slot;
    if (d >= deltaStaticOrder_.size() ||
        (b < staticOrder_.size() && staticLess(staticOrder_[b], deltaStaticOrder_[d]))) {
      slot = staticOrder_[b++];
    } else {
      slot = deltaStaticOrder_[d++];
    }
    if (testBit(members, slot)) {
      out.push_back(slot);
      --left;
    }
  }
}

void NameIndex::orderByValue(const Words& members, const NameSearchOptions& options,
                             std::vector<uint32_t>& out) const {
  std::vector<uint32_t> slots;
  forEachBit(members, [&slots](uint32_t slot) { slots.push_back(slot); });
  const LargeVector<uint32_t>& values = options.order == ResultOrder::kModified ? modified_ : size_;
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
  // Without its facts the index answers nothing that needs them (callers
  // ask hasFacts() first).
  if (prefixes.empty() || options.limit == 0 || (!hasFacts_ && usesFileFacts(options))) return result;
  const size_t files = ids_.size();
  TermSets sets;
  computeTermSets(prefixes, sets);
  // The same words at the start of a part of a name ("report" in
  // "AnnualReport"): found too, ranked after the words themselves.
  // Skipped where no name has parts (many trees have none).
  TermSets parts;
  if (partWords_) {
    std::vector<std::string> partPrefixes;
    for (const std::string& prefix : prefixes) partPrefixes.push_back(kNamePartMark + prefix);
    computeTermSets(partPrefixes, parts);
  }

  Words matches(wordCount(files), ~uint64_t{0});
  Words inName(wordCount(files), ~uint64_t{0});
  Words byParts(wordCount(files), ~uint64_t{0});
  Words inNameByParts(wordCount(files), ~uint64_t{0});
  for (size_t i = 0; i < prefixes.size(); ++i) {
    for (size_t w = 0; w < matches.size(); ++w) {
      matches[w] &= sets.path[i][w];
      inName[w] &= sets.name[i][w];
      byParts[w] &= sets.path[i][w] | (partWords_ ? parts.path[i][w] : 0);
      inNameByParts[w] &= sets.name[i][w] | (partWords_ ? parts.name[i][w] : 0);
    }
  }
  for (size_t w = 0; w < matches.size(); ++w) {
    matches[w] &= ~dead_[w];
    byParts[w] &= ~dead_[w] & ~matches[w];
  }
  if (options.filter && options.filter->active()) {
    applyFilter(*options.filter, matches);
    if (partWords_) applyFilter(*options.filter, byParts);
  }
  for (size_t w = 0; w < matches.size(); ++w) {
    inName[w] &= matches[w];
    inNameByParts[w] &= byParts[w];
  }
  result.wholeMatches = popCount(matches);
  const uint64_t partMatches = popCount(byParts);
  result.matches = result.wholeMatches + partMatches;
  const auto limited = [&options](uint64_t count) {
    return options.limit < 0 ? static_cast<size_t>(count) : std::min<size_t>(count, static_cast<size_t>(options.limit));
  };
  const size_t want = limited(result.matches);

  std::vector<uint32_t> chosen;
  if (options.order == ResultOrder::kName) {
    for (size_t w = 0; w < matches.size(); ++w) byParts[w] |= matches[w];
    orderByName(byParts, options, result);
    return result;
  }
  if (options.order != ResultOrder::kRelevance) {
    for (size_t w = 0; w < matches.size(); ++w) byParts[w] |= matches[w];
    orderByValue(byParts, options, chosen);
  } else {
    if (result.wholeMatches <= kScoredMatches) {
      forEachBit(matches, [&chosen](uint32_t slot) { chosen.push_back(slot); });
      scoreAndSort(prefixes, sets, chosen, limited(result.wholeMatches));
      result.exactOrder = !hasText_ && exactCounts_ && partMatches == 0;
    } else {
      // Names that hold every word, then the rest; each group scored when
      // it is small enough, else in the order of shortest rows.
      Words pathOnly(matches.size());
      for (size_t w = 0; w < matches.size(); ++w) pathOnly[w] = matches[w] & ~inName[w];
      for (const Words* group : {&inName, &pathOnly}) addGroup(*group, want, prefixes, sets, chosen);
    }
    // Found only through parts of names: those whose name holds every word
    // first, each group shortest rows first.
    Words partsInPathOnly(matches.size());
    for (size_t w = 0; w < matches.size(); ++w) partsInPathOnly[w] = byParts[w] & ~inNameByParts[w];
    for (const Words* group : {&inNameByParts, &partsInPathOnly}) {
      if (chosen.size() < want) walkStaticOrder(*group, want, chosen);
    }
  }
  result.ids.reserve(chosen.size());
  result.nameHolds.reserve(chosen.size());
  for (uint32_t slot : chosen) {
    result.ids.push_back(ids_[slot]);
    result.nameHolds.push_back(testBit(inName, slot) || testBit(inNameByParts, slot) ? 1 : 0);
  }
  return result;
}

void NameIndex::addGroup(const Words& group, size_t want, const std::vector<std::string>& prefixes, TermSets& sets,
                         std::vector<uint32_t>& chosen) {
  if (chosen.size() >= want) return;
  const uint64_t size = popCount(group);
  if (size == 0) return;
  if (size > kScoredMatches) {
    walkStaticOrder(group, want, chosen);
    return;
  }
  std::vector<uint32_t> part;
  forEachBit(group, [&part](uint32_t slot) { part.push_back(slot); });
  scoreAndSort(prefixes, sets, part, want - chosen.size());
  chosen.insert(chosen.end(), part.begin(), part.end());
}

size_t NameIndex::memoryBytes() const {
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  size_t total = bytes(ids_) + bytes(folder_) + bytes(nameTokens_) + bytes(nameLength_) + bytes(dead_) +
                 bytes(folderParent_) + bytes(folderTokens_) + bytes(folderPathLength_) + bytes(folderNameStart_) +
                 folderSeparator_.capacity() + folderNames_.capacity() + words_.memoryBytes() +
                 bytes(folderFilesStart_) + bytes(folderFiles_) + bytes(staticOrder_) + deltaWords_.memoryBytes() +
                 bytes(deltaFileWords_) + bytes(deltaFolderWords_) + bytes(deltaSorted_) + bytes(deltaStaticOrder_);
  total += deltaSlots_.size() * 32 + bytes(deltaAscending_);
  for (const auto& [path, folder] : folderByPath_) total += path.capacity() + 48;
  return total;
}

size_t NameIndex::factBytes() const {
  const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  return bytes(kind_) + bytes(ext_) + bytes(size_) + bytes(modified_) + bytes(nameOrder_) + bytes(named_);
}
