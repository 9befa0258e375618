#include "scan/vanished_files.h"

#include <algorithm>
#include <span>
#include <vector>

#include "index/database.h"

namespace {

bool isSeparatorByte(char c) {
  // The index's paths are UTF-8, where no multi-byte character holds these
  // bytes; on POSIX '\' is an ordinary name byte, and a kept folder never
  // ends in it there, so testing it too changes nothing.
  return c == '/' || c == '\\';
}

}  // namespace

bool RemovalScope::keeps(const std::string& path) const {
  if (keptFolders.empty()) return false;
  // Each folder on the path, up to and including its separator.
  for (size_t i = prefix.size(); i < path.size(); ++i) {
    if (isSeparatorByte(path[i]) && keptFolders.count(path.substr(0, i + 1)) != 0) return true;
  }
  return false;
}

RemovalScope removalScopeFor(const NativeString& root, const WalkReport& report) {
  RemovalScope scope;
  if (root.empty() || !report.finished || !report.rootListed || report.unlistedOverflow) return scope;
  scope.prefix = nativeToUtf8(joinPath(root, NativeStringView()));
  for (const NativeString& folder : report.unlistedFolders) {
    scope.keptFolders.insert(nativeToUtf8(joinPath(folder, NativeStringView())));
  }
  return scope;
}

int64_t removeVanishedFiles(Database& db, const RemovalScope& scope, const SeenFiles& seen, WriteBatch& batch,
                            ScanState& state) {
  if (scope.prefix.empty()) return 0;
  int64_t removed = 0;
  std::string after = scope.prefix;
  std::vector<int64_t> vanished;
  while (!state.cancelRequested.load()) {
    const std::vector<StoredPath> page = db.filesUnder(scope.prefix, after, kVanishedPageRows);
    if (page.empty()) break;
    after = page.back().path;
    vanished.clear();
    for (const StoredPath& row : page) {
      if (!seen.contains(row.id) && !scope.keeps(row.path)) vanished.push_back(row.id);
    }
    // In slices that fit the open transaction, so that every transaction
    // holds at most a batch of writes.
    std::span<const int64_t> rest(vanished);
    while (!rest.empty()) {
      const size_t slice = std::min(rest.size(), static_cast<size_t>(batch.room()));
      if (!db.removeFiles(rest.first(slice))) return removed;
      removed += static_cast<int64_t>(slice);
      state.removed.fetch_add(static_cast<int64_t>(slice));
      batch.count(static_cast<int>(slice));
      rest = rest.subspan(slice);
    }
    if (page.size() < static_cast<size_t>(kVanishedPageRows)) break;
  }
  return removed;
}
