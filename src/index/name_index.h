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
// Files are kept in the order they were added (the index's ids ascending when
// built from the database); later additions go to a delta that compact()
// folds in. Removed files leave a tombstone until then.
//
// Not thread-safe: one thread owns an object (its searches use scratch space
// of the object).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/file_filter.h"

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

// Order of the results of a search.
enum class ResultOrder : uint8_t { kRelevance, kModified, kSize };

struct NameSearchOptions {
  int limit = 250;  // negative: every match
  ResultOrder order = ResultOrder::kRelevance;
  bool descending = true;  // for kModified and kSize: newest / largest first
  const FileFilter* filter = nullptr;
};

struct NameSearchResult {
  std::vector<int64_t> ids;        // best first, at most the limit
  std::vector<uint8_t> nameHolds;  // per id: its name alone holds every word
  uint64_t matches = 0;            // every file whose name or path holds every word (and passes the filter)
  // The order is exactly FTS5's bm25 order for the index (ties aside): the
  // index holds no text, its full-text table is complete and few enough
  // files matched to score them all.
  bool exactOrder = false;
  // The query cannot be answered here (a word of several tokens): ask FTS5.
  bool unsupported = false;
};

class NameIndex {
 public:
  // Relevance of at most this many matching files is scored one by one; a
  // larger set is ordered by group (names that hold every word first) and,
  // within a group too large to score, by a precomputed order of shortest
  // rows first.
  static constexpr size_t kScoredMatches = 4096;

  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;
  NameIndex(NameIndex&&) = default;
  NameIndex& operator=(NameIndex&&) = default;

  // Adds `file`, or replaces the file with the same id.
  void upsert(const NamedFile& file, FtsTokenizer& tokenizer);
  // For building a whole index: between these two, upsert takes files in
  // ascending id order without looking each up; endAppend() compacts.
  // Nothing else may run in between.
  void beginAppend() { appending_ = true; }
  void endAppend() {
    appending_ = false;
    compact();
  }
  // Removes the file with `id`; nothing when there is none.
  void remove(int64_t id);
  bool contains(int64_t id) const { return slotOf(id) != kNone; }

  // Files held (removed ones not counted).
  size_t fileCount() const { return liveFiles_; }
  size_t folderCount() const { return folderParent_.size(); }
  // The largest id ever added (0 for none): a later row of the database with
  // a larger id is new to this index.
  int64_t maxId() const { return maxId_; }

  // Whether any file of the index has text: then FTS5's bm25 counts content
  // words this index does not know, and its order is not reproduced exactly.
  void setHasText(bool hasText) { hasText_ = hasText; }
  bool hasText() const { return hasText_; }

  // Folds the delta and the tombstones into the compact part. Costs a pass
  // over every file; searches are fastest after it.
  void compact();
  // True when the delta has grown enough that compact() pays.
  bool wantsCompaction() const;

  // The files whose name or path holds each of `prefixes` (folded tokens,
  // one per query word) as a token prefix, best first.
  NameSearchResult search(const std::vector<std::string>& prefixes, const NameSearchOptions& options);

  // Bytes of memory the index holds (its arrays, approximately).
  size_t memoryBytes() const;

  // A compact copy of the whole index (compacting it first), and the
  // reverse. load() returns false, leaving the index empty, for anything
  // that is not a complete copy of this format.
  std::string save();
  bool load(std::string_view bytes);

  // Used by the tests: the kind codes and ext codes are interned per index.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

 private:
  struct Scratch;
  struct TermSets;

  uint32_t slotOf(int64_t id) const;
  uint32_t folderFor(std::string_view parent, FtsTokenizer& tokenizer);
  uint32_t addFolder(uint32_t parent, char separator, std::string_view name, FtsTokenizer& tokenizer);
  void buildFolderMap();
  std::string folderPath(uint32_t folder) const;
  uint8_t kindCode(std::string_view kind);
  uint16_t extCode(std::string_view ext);
  uint32_t internDeltaToken(std::string_view token);
  void sortDeltaTokens();
  void deltaRange(std::string_view prefix, std::vector<uint32_t>& tokens);
  void baseRange(std::string_view prefix, uint32_t& lo, uint32_t& hi) const;
  std::string_view baseToken(uint32_t token) const;
  void computeTermSets(const std::vector<std::string>& prefixes, TermSets& sets);
  void filterMask(const FileFilter& filter, std::vector<uint64_t>& mask);
  void scoreAndSort(const std::vector<std::string>& prefixes, TermSets& sets, std::vector<uint32_t>& slots);
  void walkStaticOrder(const std::vector<uint64_t>& members, size_t want, std::vector<uint32_t>& out);
  void orderByValue(const std::vector<uint64_t>& members, const NameSearchOptions& options,
                    std::vector<uint32_t>& out);
  uint64_t rowTokens(uint32_t slot) const;
  uint32_t pathLength(uint32_t slot) const;
  bool staticLess(uint32_t a, uint32_t b) const;
  void rebuildStaticOrder();

  // Per file (slot), in the order added.
  std::vector<int64_t> ids_;
  std::vector<uint32_t> folder_;
  std::vector<uint16_t> nameTokens_;   // tokens of the name
  std::vector<uint16_t> nameLength_;   // bytes of the name (at most 65535)
  std::vector<uint8_t> kind_;          // code into kinds_
  std::vector<uint16_t> ext_;          // code into exts_
  std::vector<uint8_t> dead_;          // 1: removed
  std::vector<int64_t> size_;
  std::vector<int64_t> modified_;

  // Per folder, parents before children.
  std::vector<uint32_t> folderParent_;
  std::vector<uint32_t> folderTokens_;      // tokens from the root to the folder inclusive
  std::vector<uint32_t> folderPathLength_;  // bytes of the folder's path
  std::vector<uint32_t> folderNameStart_;   // into folderNames_
  std::vector<char> folderSeparator_;       // the byte before the name ('\0' for a top folder)
  std::string folderNames_;
  std::unordered_map<std::string, uint32_t> folderByPath_;  // made on first need
  bool folderMapReady_ = false;

  // The compact part: files [0, baseFiles_) and folders [0, baseFolders_)
  // are in its dictionary; a token's files and folders are contiguous.
  uint32_t baseFiles_ = 0;
  uint32_t baseFolders_ = 0;
  std::string dictText_;                    // every token, sorted
  std::vector<uint32_t> dictStart_;         // token t is dictText_[dictStart_[t], dictStart_[t+1])
  std::vector<uint32_t> filePostStart_;     // token t's files: filePosts_[filePostStart_[t], ...[t+1])
  std::vector<uint32_t> filePosts_;         // one entry per occurrence
  std::vector<uint32_t> folderPostStart_;
  std::vector<uint32_t> folderPosts_;
  std::vector<uint32_t> folderFilesStart_;  // files directly in folder f (compact part)
  std::vector<uint32_t> folderFiles_;
  std::vector<uint32_t> staticOrder_;       // compact files, shortest rows first

  // The delta: tokens of files and folders added since.
  std::vector<std::string> deltaTokens_;
  std::unordered_map<std::string, uint32_t> deltaTokenIds_;
  std::vector<std::vector<uint32_t>> deltaFilePosts_;    // per delta token
  std::vector<std::vector<uint32_t>> deltaFolderPosts_;  // per delta token
  std::vector<uint32_t> deltaSorted_;                    // delta tokens in byte order
  size_t deltaSortedCount_ = 0;                          // deltaTokens_ [0, count) are in deltaSorted_
  std::unordered_map<uint32_t, std::vector<uint32_t>> deltaFolderFiles_;
  std::unordered_map<int64_t, uint32_t> deltaSlots_;     // id -> slot, for slots past baseFiles_
  std::vector<uint32_t> deltaStaticOrder_;               // delta files, shortest rows first
  bool deltaOrderStale_ = true;

  std::vector<std::string> kinds_;
  std::vector<std::string> exts_;
  std::unordered_map<std::string, uint16_t> extCodes_;

  size_t liveFiles_ = 0;
  size_t deadFiles_ = 0;
  int64_t maxId_ = 0;
  uint64_t totalTokens_ = 0;  // tokens of every live row's name and path columns
  bool hasText_ = true;
  bool appending_ = false;   // beginAppend() .. endAppend()

  std::vector<uint64_t> scratchWords_;
};
