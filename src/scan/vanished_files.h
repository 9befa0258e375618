#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/native_path.h"
#include "scan/directory_walk.h"
#include "scan/scan_state.h"
#include "scan/seen_files.h"
#include "scan/write_batch.h"

class Database;

// Rows read per page while looking for vanished files: bounds the memory of
// the removal whatever the number of files under the root.
inline constexpr int kVanishedPageRows = 1000;

// Which stored files a finished scan may remove: those whose path starts
// with `prefix` byte for byte, except those under one of `keptFolders`
// (folders the walk could not list, each with its trailing separator). An
// empty prefix removes nothing.
struct RemovalScope {
  std::string prefix;
  std::unordered_set<std::string> keptFolders;

  // True when `path` lies under one of keptFolders.
  bool keeps(const std::string& path) const;
};

// The scope of a walk of `root`: the root's string with one separator added
// unless it ends in one (so "/data" never reaches "/data2/..."), and the
// folders below it that could not be listed. Empty (nothing removed) when
// the walk did not run to its end, when the root could not be listed (a
// root that does not exist removes nothing), when too many folders could
// not be listed to name them all, or when the root is empty.
RemovalScope removalScopeFor(const NativeString& root, const WalkReport& report);

// Removes from the index every file of `scope` whose id `seen` lacks: both
// its `files` and its `fts` row in the open transaction of `batch`, whose
// commits it drives like any other writes, so a reader sees each file whole
// or gone. Pages through the rows under the prefix in path order. Stops at a
// cancel (checked per page) and at a failed removal. Counts the removed files
// in state.removed and returns how many it removed. Writer thread.
int64_t removeVanishedFiles(Database& db, const RemovalScope& scope, const SeenFiles& seen, WriteBatch& batch,
                            ScanState& state);
