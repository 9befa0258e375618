#include "scan/pending_changes.h"

#include <algorithm>

PendingChanges::PendingChanges(SettleTimes times, std::vector<NativeString> roots, size_t capacity)
    : times_(times), roots_(std::move(roots)), capacity_(capacity) {}

bool isAtOrUnder(NativeStringView path, NativeStringView folder) {
  if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || isPathSeparator(folder.back()) || isPathSeparator(path[folder.size()]);
}

void PendingChanges::add(const ChangeEvent& event, WatchClock::time_point now) {
  if (event.tree >= roots_.size()) return;
  switch (event.kind) {
    case ChangeKind::kCreated:
    case ChangeKind::kRemoved:
      // Whatever is there by the time it is looked at decides: a removal
      // followed by a new folder of the same name walks that folder.
      addCheck(event.tree, event.path, /*walkFolder=*/true, now);
      break;
    case ChangeKind::kModified:
      addCheck(event.tree, event.path, /*walkFolder=*/false, now);
      break;
    case ChangeKind::kMoved:
      addMove(event, now);
      break;
    case ChangeKind::kLost:
      addRescan(event.tree, event.path);
      break;
  }
}

void PendingChanges::addCheck(size_t tree, const NativeString& path, bool walkFolder, WatchClock::time_point now) {
  auto it = checks_.find(path);
  if (it == checks_.end()) {
    if (checks_.size() >= capacity_) {
      overflow(tree);
      return;
    }
    it = checks_.emplace(path, Check{tree, walkFolder, now, now}).first;
  } else {
    byDue_.erase({it->second.due, &it->first});
    it->second.tree = tree;
    it->second.walkFolder = it->second.walkFolder || walkFolder;
  }
  it->second.due = std::min(now + times_.quiet, it->second.first + times_.longest);
  byDue_.insert({it->second.due, &it->first});
}

void PendingChanges::eraseCheck(CheckMap::iterator it) {
  byDue_.erase({it->second.due, &it->first});
  checks_.erase(it);
}

std::pair<PendingChanges::CheckMap::iterator, PendingChanges::CheckMap::iterator> PendingChanges::checksUnder(
    const NativeString& folder) {
  // The folder itself and every path that starts with it and a separator
  // sort together from the folder on, with other names ("folder-2") in
  // between; those are stepped over.
  auto first = checks_.lower_bound(folder);
  auto last = first;
  while (last != checks_.end() && last->first.compare(0, folder.size(), folder) == 0) ++last;
  return {first, last};
}

void PendingChanges::addMove(const ChangeEvent& event, WatchClock::time_point now) {
  if (moves_.size() >= capacity_) {
    overflow(event.tree);
    return;
  }
  // What waits to be looked at in the old place is now in the new one.
  auto [first, last] = checksUnder(event.path);
  std::vector<std::pair<NativeString, Check>> carried;
  for (auto it = first; it != last;) {
    auto next = std::next(it);
    if (isAtOrUnder(it->first, event.path)) {
      carried.emplace_back(event.newPath + it->first.substr(event.path.size()), it->second);
      eraseCheck(it);
    }
    it = next;
  }
  for (auto& [path, check] : carried) addCheck(event.tree, path, check.walkFolder, now);
  for (FolderRescan& rescan : rescans_) {
    if (isAtOrUnder(rescan.folder, event.path)) rescan.folder = event.newPath + rescan.folder.substr(event.path.size());
  }
  moves_.push_back({event.tree, event.path, event.newPath, event.isFolder});
}

void PendingChanges::addRescan(size_t tree, const NativeString& folder) {
  if (tree >= roots_.size()) return;
  for (const FolderRescan& rescan : rescans_) {
    if (isAtOrUnder(folder, rescan.folder)) return;  // already covered
  }
  std::erase_if(rescans_, [&](const FolderRescan& rescan) { return isAtOrUnder(rescan.folder, folder); });
  rescans_.push_back({tree, folder});
}

void PendingChanges::overflow(size_t tree) {
  for (auto it = checks_.begin(); it != checks_.end();) {
    auto next = std::next(it);
    if (it->second.tree == tree) eraseCheck(it);
    it = next;
  }
  // The moves of the tree stay: the rescan sees the disk as it is, and
  // rows they carry to their new places are found unchanged there.
  addRescan(tree, roots_[tree]);
}

bool PendingChanges::nextDue(WatchClock::time_point& due) const {
  if (byDue_.empty()) return false;
  due = byDue_.begin()->first;
  return true;
}

bool PendingChanges::takeMove(PathMove& out) {
  if (moves_.empty()) return false;
  out = std::move(moves_.front());
  moves_.pop_front();
  return true;
}

std::vector<FolderRescan> PendingChanges::takeRescans() {
  std::vector<FolderRescan> out;
  out.swap(rescans_);
  return out;
}

void PendingChanges::takeDue(WatchClock::time_point now, size_t limit, std::vector<PathCheck>& out) {
  while (out.size() < limit && !byDue_.empty() && byDue_.begin()->first <= now) {
    const auto it = checks_.find(*byDue_.begin()->second);
    out.push_back({it->second.tree, it->first, it->second.walkFolder});
    eraseCheck(it);
  }
}

void PendingChanges::dropUnder(const NativeString& folder) {
  auto [first, last] = checksUnder(folder);
  for (auto it = first; it != last;) {
    auto next = std::next(it);
    if (isAtOrUnder(it->first, folder)) eraseCheck(it);
    it = next;
  }
}
