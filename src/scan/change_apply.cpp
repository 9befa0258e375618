#include "scan/change_apply.h"

#include <algorithm>
#include <span>
#include <utility>

#include "index/database.h"
#include "index/path_rows.h"
#include "platform/file_read.h"
#include "scan/candidate.h"
#include "scan/file_names.h"
#include "scan/skip_rules.h"

namespace {

// The last name of a path.
NativeStringView lastName(NativeStringView path) {
  size_t slash = path.size();
  while (slash > 0 && !isPathSeparator(path[slash - 1])) --slash;
  return path.substr(slash);
}

bool sameFolder(const NativeString& a, const NativeString& b) {
  return a == b || joinPath(a, NativeStringView()) == joinPath(b, NativeStringView());
}

// The containing folder as the walk spells it: a file directly in the root
// has the root, exactly as given, for its parent.
NativeString parentFor(const NativeString& root, const NativeString& path) {
  NativeString parent = parentPath(path);
  return sameFolder(parent, root) ? root : parent;
}

Candidate candidateFor(const NativeString& root, const NativeString& path, const FileInfo& info) {
  Candidate candidate;
  candidate.path = path;
  candidate.name = NativeString(lastName(path));
  candidate.parent = parentFor(root, path);
  candidate.ext = extensionOf(candidate.name);
  candidate.size = info.size;
  candidate.modified = info.modified;
  candidate.created = info.created;
  candidate.cloud = info.cloud;
  return candidate;
}

}  // namespace

ChangeApplier::ChangeApplier(Database& db, std::vector<ScanOptions> trees, const std::string& databasePath,
                             WatchState& state)
    : db_(db), trees_(std::move(trees)), lookup_(databasePath), state_(state) {}

bool treeReaches(const ScanOptions& options, const NativeString& path, bool asFolder) {
  if (!isAtOrUnder(path, options.root)) return false;
  if (!options.skipSystem) return true;
  // Each name after the root; the last one only when it names a folder.
  size_t start = options.root.size();
  for (;;) {
    while (start < path.size() && isPathSeparator(path[start])) ++start;
    size_t end = start;
    while (end < path.size() && !isPathSeparator(path[end])) ++end;
    if (start == end || (end >= path.size() && !asFolder)) return true;
    if (shouldSkipDirectory(NativeStringView(path).substr(start, end - start), /*skipSystem=*/true)) return false;
    start = end;
  }
}

bool ChangeApplier::isWatchedPath(size_t tree, const NativeString& path) const {
  return tree < trees_.size() && treeReaches(trees_[tree], path, /*asFolder=*/false);
}

CheckOutcome ChangeApplier::look(const PathCheck& check) {
  CheckOutcome outcome;
  outcome.tree = check.tree;
  outcome.path = check.path;
  if (!isWatchedPath(check.tree, check.path)) return outcome;
  const ScanOptions& options = trees_[check.tree];
  FileInfo info;
  const bool exists = statFile(check.path, info) && info.exists;
  if (sameFolder(check.path, options.root)) {
    // The root itself is never removed: a root that is gone (or not
    // mounted) removes nothing, as for a scan.
    if (exists && info.isDirectory && check.walkFolder) outcome.action = CheckOutcome::Action::kWalk;
    return outcome;
  }
  if (!exists || info.isSymlink || (!info.isRegular && !info.isDirectory)) {
    // Links are never followed nor indexed, FIFOs and devices never opened.
    outcome.action = CheckOutcome::Action::kRemove;
    return outcome;
  }
  if (info.isDirectory) {
    if (options.skipSystem && shouldSkipDirectory(lastName(check.path), /*skipSystem=*/true)) {
      outcome.action = CheckOutcome::Action::kRemove;  // nothing in it is indexed
    } else if (check.walkFolder) {
      outcome.action = CheckOutcome::Action::kWalk;
    }
    return outcome;
  }
  outcome.file = scanCandidate(candidateFor(options.root, check.path, info), options, &lookup_);
  if (!outcome.file.unchanged) outcome.action = CheckOutcome::Action::kStore;
  return outcome;
}

void ChangeApplier::removeAt(const std::string& path, WriteBatch& batch) {
  bool more = true;
  while (more) {
    const int64_t removed = removeRowsAt(db_, path, kIndexSeparator, batch.room(), more);
    if (removed < 0) return;
    if (removed == 0) continue;
    state_.applied.fetch_add(removed);
    // A file at the path and a full page below it may exceed the room by one.
    batch.count(static_cast<int>(removed) > batch.room() ? batch.room() : static_cast<int>(removed));
  }
}

void ChangeApplier::removeAll(const std::vector<std::string>& paths, WriteBatch& batch) {
  std::vector<std::string> folders;
  size_t done = 0;
  while (done < paths.size()) {
    const size_t take = std::min(paths.size() - done, static_cast<size_t>(batch.room()));
    const std::span<const std::string> some = std::span<const std::string>(paths).subspan(done, take);
    done += some.size();
    folders.clear();
    const int64_t removed = removeFilesAt(db_, some, kIndexSeparator, folders);
    if (removed < 0) {
      // One at a time instead: only a path that cannot be removed stays.
      for (const std::string& path : some) removeAt(path, batch);
      continue;
    }
    if (removed > 0) {
      state_.applied.fetch_add(removed);
      batch.count(static_cast<int>(removed));
    }
    for (const std::string& folder : folders) removeAt(folder, batch);
  }
}

void ChangeApplier::writeAll(std::vector<CheckOutcome>& outcomes, WriteBatch& batch) {
  std::vector<std::string> gone;
  for (CheckOutcome& outcome : outcomes) {
    if (outcome.action == CheckOutcome::Action::kRemove) {
      gone.push_back(nativeToUtf8(outcome.path));
      continue;
    }
    removeAll(gone, batch);
    gone.clear();
    write(outcome, batch);
  }
  removeAll(gone, batch);
}

void ChangeApplier::removeExact(const NativeString& path, WriteBatch& batch) {
  const int64_t id = storedIdAt(db_, nativeToUtf8(path));
  if (id == 0) return;
  const int64_t ids[] = {id};
  if (db_.removeFiles(ids)) {
    state_.applied.fetch_add(1);
    batch.count(1);
  }
}

void ChangeApplier::write(CheckOutcome& outcome, WriteBatch& batch) {
  switch (outcome.action) {
    case CheckOutcome::Action::kStore: {
      // New to the index: whatever was stored below the same path (a folder
      // that became this file) goes.
      if (outcome.file.storedId == 0) removeAt(outcome.file.record.path, batch);
      int64_t id = 0;
      if (db_.upsert(outcome.file.record, id)) {
        state_.applied.fetch_add(1);
        state_.filesRead.fetch_add(1);
      }
      batch.count(1);
      break;
    }
    case CheckOutcome::Action::kRemove:
      removeAt(nativeToUtf8(outcome.path), batch);
      break;
    case CheckOutcome::Action::kNothing:
    case CheckOutcome::Action::kWalk:
      break;
  }
}

void ChangeApplier::move(const PathMove& move, WriteBatch& batch, PendingChanges& pending,
                         WatchClock::time_point now) {
  ChangeEvent lookAgain;
  lookAgain.tree = move.tree;
  lookAgain.path = move.to;
  if (!isWatchedPath(move.tree, move.from)) {
    // From a place nothing was indexed: as new.
    lookAgain.kind = ChangeKind::kCreated;
    pending.add(lookAgain, now);
    return;
  }
  const std::string from = nativeToUtf8(move.from);
  const std::string to = nativeToUtf8(move.to);
  const ScanOptions& options = trees_[move.tree];
  bool skippedFolder = options.skipSystem && shouldSkipDirectory(lastName(move.to), /*skipSystem=*/true);
  if (skippedFolder && !move.isFolder) {
    // Where the source cannot tell a folder from a file, the disk tells.
    FileInfo info;
    skippedFolder = statFile(move.to, info) && info.isDirectory;
  }
  if (!isWatchedPath(move.tree, move.to) || skippedFolder) {
    removeAt(from, batch);  // into a place nothing is indexed: as gone
    return;
  }
  // What the new place held was replaced by what moved there.
  removeAt(to, batch);
  MovedFileName name;
  name.path = to;
  name.name = nativeToUtf8(lastName(move.to));
  name.parent = nativeToUtf8(parentFor(options.root, move.to));
  name.ext = nativeToUtf8(extensionOf(lastName(move.to)));
  bool movedFile = false;
  if (moveFileRow(db_, from, name, movedFile) && movedFile) batch.count(1);
  int64_t movedBelow = 0;
  for (;;) {
    const int room = batch.room();
    const int64_t moved = moveRowsUnder(db_, from, to, kIndexSeparator, room);
    if (moved <= 0) break;
    movedBelow += moved;
    batch.count(static_cast<int>(moved));
    if (moved < room) break;
  }
  state_.applied.fetch_add(1);
  if (movedFile) {
    // A new name may mean a new kind: the file is looked at again (and
    // found unchanged unless it is).
    lookAgain.kind = ChangeKind::kModified;
    pending.add(lookAgain, now);
  } else if (movedBelow == 0) {
    // Nothing was known at the old place: whatever is there now is new.
    lookAgain.kind = ChangeKind::kCreated;
    pending.add(lookAgain, now);
  }
}
