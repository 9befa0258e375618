#pragma once

// Applying one settled change to the index: looking at a path on disk and
// storing or removing what it holds, or carrying a move's rows to their new
// place. The same per-file processing as a scan (scanCandidate): the same
// kinds, skip rules, extraction limits and options, and a file found as the
// index holds it (same size, time and kind) is not read again.
//
// Not thread-safe: the watcher's thread owns the applier and, while it
// writes, the database's writer connection.

#include <cstdint>
#include <string>
#include <vector>

#include "index/stored_file_lookup.h"
#include "platform/native_path.h"
#include "scan/pending_changes.h"
#include "scan/scan_options.h"
#include "scan/scan_pipeline.h"
#include "scan/watch_state.h"
#include "scan/write_batch.h"

class Database;

// What looking at one path found, before anything is written.
struct CheckOutcome {
  enum class Action {
    kNothing,  // nothing to write: unchanged, skipped, outside the trees
    kStore,    // a new or changed file: store `file`
    kRemove,   // gone (or a link, or not a file): remove what is stored at and below it
    kWalk,     // a new folder: walk it whole
  };
  Action action = Action::kNothing;
  size_t tree = 0;
  NativeString path;
  ScannedFile file;  // kStore
};

class ChangeApplier {
 public:
  // `trees` are the options of the watched trees (root and switches), in
  // the order of the change source's tree numbers. Opens a read-only
  // connection of its own on `databasePath` for the lookups.
  ChangeApplier(Database& db, std::vector<ScanOptions> trees, const std::string& databasePath,
                WatchState& state);

  // Looks at `check.path` on disk and reads it when it is a new or changed
  // file. Writes nothing and needs no transaction.
  CheckOutcome look(const PathCheck& check);
  // Stores or removes what `look` found, in the open transaction of
  // `batch` (kWalk aside: the caller walks). Counts the applied changes.
  void write(CheckOutcome& outcome, WriteBatch& batch);
  // The same for each of `outcomes` in turn, a run of removals written as
  // one (each write to the full-text table leaves a segment of its own,
  // merged again later).
  void writeAll(std::vector<CheckOutcome>& outcomes, WriteBatch& batch);
  // Carries the rows of one move to their new place, in transactions of
  // `batch` (which must be open). Asks `pending` to look at the new place
  // afterwards where the rows alone may not tell the truth: a file whose
  // name changed (its kind may follow), a move whose old place held
  // nothing (it came from where nothing was known), a folder renamed to a
  // name the rules skip (its files leave).
  void move(const PathMove& move, WriteBatch& batch, PendingChanges& pending, WatchClock::time_point now);
  // Removes what is stored at exactly `path` (a file that became a folder).
  void removeExact(const NativeString& path, WriteBatch& batch);

  // The options of tree `tree`.
  const ScanOptions& options(size_t tree) const { return trees_[tree]; }
  // True when `path` lies in tree `tree` and no folder between its root and
  // the path's own name is one the tree's rules skip.
  bool isWatchedPath(size_t tree, const NativeString& path) const;

 private:
  void removeAt(const std::string& path, WriteBatch& batch);
  void removeAll(const std::vector<std::string>& paths, WriteBatch& batch);

  Database& db_;
  const std::vector<ScanOptions> trees_;
  StoredFileLookup lookup_;
  WatchState& state_;
};

// True when `path` lies in the tree of `options` (its root or below) and
// neither a folder between the root and the path nor, when `asFolder`, the
// path's own last name is one the tree's rules skip: a walk of the tree
// would reach it.
bool treeReaches(const ScanOptions& options, const NativeString& path, bool asFolder);

// Separator of the index's UTF-8 paths: the platform's own.
inline constexpr char kIndexSeparator = static_cast<char>(kPathSeparator);
