#pragma once

// The in-memory index of file and folder names that answers search as you
// type: a sorted dictionary of the words of every file name and every folder
// name, each word with the files or folders it occurs in. A folder whose name
// holds a word covers every file below it, so the words of a path are kept
// once per folder, not once per file.
//
// It finds exactly the files whose name or path holds every query word as a
// word prefix, with the words split and folded by the index's own tokenizer
// (FtsTokenizer): the files an FTS5 query finds through the `name` and `path`
// columns. Text found only in a file's content is not here; the search merges
// that in from FTS5.
//
// Files live in "slots": the compact part (slots in id order, their words in
// a TokenDictionary) and a delta of files added since, which compact() folds
// in. A removed file leaves a tombstone until then.
//
// Not thread-safe: one thread owns an object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/byte_source.h"
#include "index/file_filter.h"
#include "index/token_dictionary.h"
#include "index/token_interner.h"
#include "platform/large_allocator.h"

class FtsTokenizer;

// What the index keeps of one file, as `files` holds it.
struct NamedFile {
  int64_t id = 0;
  std::string_view parent;
  std::string_view name;
  std::string_view ext;
  std::string_view kind;
  int64_t size = 0;
  int64_t modified = 0;
};

// Order of the results of a search. kName is by name as SQLite's NOCASE
// collation orders it (ASCII letters folded), then by id.
enum class ResultOrder : uint8_t { kRelevance, kModified, kSize, kName };

struct NameSearchOptions {
  int limit = 250;  // negative: every match
  ResultOrder order = ResultOrder::kRelevance;
  bool descending = true;  // for kModified and kSize: newest / largest first; kName: Z to A
  const FileFilter* filter = nullptr;
};

// True when a search with `options` reads the files' facts: a filter, or
// an order by time or size.
inline bool usesFileFacts(const NameSearchOptions& options) {
  return (options.filter != nullptr && options.filter->active()) || options.order == ResultOrder::kModified ||
         options.order == ResultOrder::kSize;
}

struct NameSearchResult {
  std::vector<int64_t> ids;        // best first, at most the limit
  std::vector<uint8_t> nameHolds;  // per id: its name alone holds every word
  uint64_t matches = 0;            // every file whose name or path holds every word (and passes the filter)
  // Of `matches`, those whose words are words of the name or path, as the
  // full-text table matches them: they come first in `ids`. The rest hold
  // a word only at the start of a part of a name ("report" in
  // "AnnualReport2024.pdf").
  uint64_t wholeMatches = 0;
  // The order is exactly FTS5's bm25 order for the index (ties aside): the
  // index holds no text, its full-text table is complete and few enough
  // files matched to score them all.
  bool exactOrder = false;
  // kName where some matching file has no name rank (see rankNames): `ids`
  // holds the first matches by name among them in id order, whatever the
  // limit, for the caller to order by reading their names
  // (orderIdsByName). `nameHolds` is left empty in name order.
  bool unordered = false;
};

class NameIndex {
 public:
  // Relevance of at most this many matching files is scored one by one; a
  // larger set is ordered by group (names that hold every word first) and,
  // within a group too large to score, by a precomputed order of shortest
  // rows first.
  static constexpr size_t kScoredMatches = 4096;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;
  NameIndex(NameIndex&&) = default;
  NameIndex& operator=(NameIndex&&) = default;

  // Adds `file`, or replaces the file with the same id.
  void upsert(const NamedFile& file, FtsTokenizer& tokenizer);
  // Room for `files` more files, taken before adding many (a build), so
  // that the arrays do not grow by copying themselves; room not yet written
  // costs address space only.
  void reserve(size_t files);
  // Removes the file with `id`; nothing when there is none.
  void remove(int64_t id);
  bool contains(int64_t id) const { return slotOf(id) != kNone; }

  // Files held (removed ones not counted).
  size_t fileCount() const { return liveFiles_; }
  size_t folderCount() const { return folderParent_.size(); }
  // The largest id ever added (0 for none): a later row of the database with
  // a larger id is new to this index.
  int64_t maxId() const { return maxId_; }
  // False when a file's id is beyond what the index keeps (2^32 - 1): its
  // answers would be wrong, so it must not be used.
  bool usable() const { return usable_; }

  // Whether any file of the index has text: then FTS5's bm25 counts content
  // words this index does not know, and its order is not reproduced exactly.
  void setHasText(bool hasText) { hasText_ = hasText; }
  bool hasText() const { return hasText_; }
  // False for an index loaded without its file facts (see load): it
  // answers no filter and no order by size or time.
  bool hasFacts() const { return hasFacts_; }

  // Each file's place in the order of names, as SQLite's NOCASE collation
  // orders them and then by id (its index on names): `idsInNameOrder` is
  // every file of the database in that order, read in the same state of the
  // database as the index holds (ids the index lacks are passed over).
  // Files added or changed later have no place until the next call; a
  // search by name reads their names (see NameSearchResult::unordered).
  void rankNames(const std::vector<uint32_t>& idsInNameOrder);
  // True when enough files lack a place that rankNames() pays again.
  bool wantsNameRanks() const;

  // Folds the delta and the tombstones into the compact part.
  void compact();
  // True when the delta has grown enough that compact() pays.
  bool wantsCompaction() const;

  // The files whose name or path holds each of `prefixes` (folded tokens,
  // one per query word) as a token prefix, best first.
  NameSearchResult search(const std::vector<std::string>& prefixes, const NameSearchOptions& options);

  // Bytes of memory the index holds: its words and the per-file and
  // per-folder arrays they refer to, and (apart) the facts filters and
  // value orders use (kind, extension, size, time, place in name order).
  size_t memoryBytes() const;
  size_t factBytes() const;

  // A compact copy of the whole index (compacting it first), written to
  // `out` piece by piece (false when `out` failed or the index has no
  // facts); and the reverse. load() returns false, leaving the index
  // empty, for anything that is not a complete, consistent copy of this
  // format. Without `withFacts` it passes over the file facts (a third of
  // the copy), for a search that needs none of them.
  static constexpr uint32_t kFormatVersion = 4;
  bool save(ByteSink& out);
  bool load(ByteSource& in, bool withFacts = true);
  bool load(std::string_view bytes) {
    ByteSource in(bytes);
    return load(in);
  }

 private:
  struct TermSets;
  using Words = LargeVector<uint64_t>;

  uint32_t slotOf(int64_t id) const;
  template <typename OnTail>
  static void forEachPartTail(std::string_view name, FtsTokenizer& tokenizer, OnTail&& onTail);
  uint32_t folderFor(std::string_view parent, FtsTokenizer& tokenizer);
  uint32_t addFolder(uint32_t parent, char separator, std::string_view name, FtsTokenizer& tokenizer);
  void buildFolderMap();
  std::string folderPath(uint32_t folder) const;
  uint8_t kindCode(std::string_view kind);
  uint16_t extCode(std::string_view ext);
  bool dead(uint32_t slot) const { return (dead_[slot >> 6] >> (slot & 63)) & 1; }
  void sortDeltaWords();
  void deltaWordsWithPrefix(std::string_view prefix, std::vector<uint32_t>& words);
  template <typename OnFile, typename OnFolder>
  void visitPrefix(std::string_view prefix, const std::vector<uint32_t>& deltaWords, OnFile&& onFile,
                   OnFolder&& onFolder);
  void computeTermSets(const std::vector<std::string>& prefixes, TermSets& sets);
  // Clears the bits of `matches` whose files `filter` does not let through.
  void applyFilter(const FileFilter& filter, Words& matches);
  // Sets the bits of the slots [from, to) of `passes` that `filter` lets through.
  void markPasses(const FileFilter& filter, uint32_t from, uint32_t to, Words& passes) const;
  // Orders `slots` by bm25 as FTS5 ranks them (ties: staticLess) and keeps
  // the first `keep`.
  void scoreAndSort(const std::vector<std::string>& prefixes, TermSets& sets, std::vector<uint32_t>& slots,
                    size_t keep);
  // Appends members of `members` to `out`, shortest rows first, until `out`
  // holds `want` slots.
  void walkStaticOrder(const Words& members, size_t want, std::vector<uint32_t>& out);
  // Appends the best of `group` to `chosen` until it holds `want`: scored
  // when the group is small, else shortest rows first.
  void addGroup(const Words& group, size_t want, const std::vector<std::string>& prefixes, TermSets& sets,
                std::vector<uint32_t>& chosen);
  void orderByValue(const Words& members, const NameSearchOptions& options, std::vector<uint32_t>& out) const;
  void orderByName(const Words& members, const NameSearchOptions& options, NameSearchResult& result) const;
  uint64_t rowTokens(uint32_t slot) const;
  uint32_t pathLength(uint32_t slot) const;
  bool staticLess(uint32_t a, uint32_t b) const;
  void rebuildDerived();
  void rebuildFolderFiles();

  // Per file (slot).
  LargeVector<uint32_t> ids_;
  LargeVector<uint32_t> folder_;
  LargeVector<uint8_t> nameTokens_;  // tokens of the name (at most 255; see exactCounts_)
  LargeVector<uint8_t> nameLength_;  // bytes of the name, at most 255 (ties only)
  LargeVector<uint64_t> dead_;       // one bit per slot: removed
  // Facts for filters and value orders, as order-keeping 32-bit keys
  // (sizeKey, timeKey).
  LargeVector<uint8_t> kind_;   // code into kinds_
  LargeVector<uint16_t> ext_;   // code into exts_
  LargeVector<uint32_t> size_;
  LargeVector<uint32_t> modified_;
  // Files in name order (see rankNames), and one bit per slot: in it.
  LargeVector<uint32_t> nameOrder_;
  LargeVector<uint64_t> named_;
  size_t rankedFiles_ = 0;  // live files in nameOrder_

  // Per folder, parents before children.
  std::vector<uint32_t> folderParent_;
  std::vector<uint32_t> folderTokens_;      // tokens from the top to the folder inclusive
  std::vector<uint32_t> folderPathLength_;  // bytes of the folder's path
  std::vector<uint32_t> folderNameStart_;   // into folderNames_
  std::string folderSeparator_;             // the byte before each folder's name ('\0' for a top folder)
  std::string folderNames_;
  std::unordered_map<std::string, uint32_t> folderByPath_;  // made on first need
  bool folderMapReady_ = false;

  // The compact part: slots [0, baseFiles_) and folders [0, baseFolders_).
  uint32_t baseFiles_ = 0;
  uint32_t baseFolders_ = 0;
  TokenDictionary words_;
  std::vector<uint32_t> folderFilesStart_;  // files directly in folder f, compact part
  LargeVector<uint32_t> folderFiles_;
  LargeVector<uint32_t> staticOrder_;       // compact files, shortest rows first

  // The delta: words of the files and folders added since, as (word, slot)
  // and (word, folder) pairs.
  TokenInterner deltaWords_;
  LargeVector<std::pair<uint32_t, uint32_t>> deltaFileWords_;
  std::vector<std::pair<uint32_t, uint32_t>> deltaFolderWords_;
  std::vector<uint32_t> deltaSorted_;  // delta words in byte order
  size_t deltaSortedCount_ = 0;        // words [0, count) are in deltaSorted_
  // Delta files added above every id before them, in id order (found by
  // binary search), and the others by id.
  LargeVector<uint32_t> deltaAscending_;
  std::unordered_map<int64_t, uint32_t> deltaSlots_;
  std::vector<uint32_t> deltaStaticOrder_;
  bool deltaOrderStale_ = false;

  std::vector<std::string> kinds_;
  std::vector<std::string> exts_;
  std::unordered_map<std::string, uint16_t> extCodes_;

  size_t liveFiles_ = 0;
  size_t deadFiles_ = 0;
  int64_t maxId_ = 0;
  uint64_t totalTokens_ = 0;  // tokens of every live row's name and path columns
  bool hasText_ = true;
  bool hasFacts_ = true;
  bool exactCounts_ = true;  // no name of more than 255 tokens
  bool usable_ = true;
  bool partWords_ = false;  // some name has parts (see name_parts.h)

  // The slots the last filter let through, kept from one search to the next
  // (typing with a filter set asks for the same filter at every keystroke).
  // A slot's facts never change (a changed file gets a new slot), so the
  // bits only grow with new slots; compact() renumbers the slots and drops
  // them.
  struct FilterPasses {
    FileFilter filter;
    Words bits;
    uint32_t slots = 0;  // slots [0, slots) are marked
  };
  FilterPasses lastFilter_;
};
