#include "scan/directory_walk.h"

#include <utility>
#include <vector>

#include "platform/dir_list.h"
#include "scan/file_names.h"
#include "scan/skip_rules.h"

namespace {

Candidate candidateFor(const NativeString& dir, DirEntry&& entry) {
  Candidate candidate;
  candidate.path = joinPath(dir, entry.name);
  candidate.parent = dir;
  candidate.ext = extensionOf(entry.name);
  candidate.name = std::move(entry.name);
  candidate.size = entry.size;
  candidate.modified = entry.modified;
  candidate.created = entry.created;
  candidate.needsStat = false;
  candidate.cloud = entry.cloud;
  return candidate;
}

void noteUnlisted(const NativeString& dir, WalkReport& report) {
  if (report.unlistedFolders.size() < kMaxUnlistedFolders) {
    report.unlistedFolders.push_back(dir);
  } else {
    report.unlistedOverflow = true;
  }
}

// Lists one folder: pushes its files, adds its subfolders to `pending`.
// False when the scan was cancelled meanwhile.
bool listFolder(const NativeString& dir, bool isRoot, const ScanOptions& options, BlockingQueue<Candidate>& queue,
                ScanState& state, std::vector<NativeString>& pending, WalkReport& report) {
  // The root is what the user chose: a link to a folder is followed, and a
  // root on a virtual file system is still listed. Below it, neither.
  const bool chosenRoot = isRoot && !options.rootIsSubfolder;
  DirectoryListing listing(dir, /*followFinalLink=*/chosenRoot);
  if (!listing.isOpen()) {
    if (!isRoot) noteUnlisted(dir, report);
    return true;
  }
  // Not entered by rule, like a skipped folder: nothing below it is indexed.
  if (!chosenRoot && listing.onVirtualFileSystem()) return true;
  DirEntry entry;
  while (listing.next(entry)) {
    if (state.cancelRequested.load()) return false;
    switch (entry.kind) {
      case EntryKind::Directory:
        if (!shouldSkipDirectory(entry.name, options.skipSystem)) pending.push_back(joinPath(dir, entry.name));
        break;
      case EntryKind::Regular:
        if (!queue.push(candidateFor(dir, std::move(entry)))) return false;
        state.scanned.fetch_add(1);
        break;
      case EntryKind::Symlink:  // never followed, never indexed
      case EntryKind::Other:    // FIFOs, sockets, devices: never opened
        break;
    }
  }
  // A listing cut short by a read error left files out that may still be
  // there: the folder counts as unlisted, so nothing under it is removed.
  if (isRoot) {
    report.rootListed = !listing.failed();
  } else if (listing.failed()) {
    noteUnlisted(dir, report);
  }
  return true;
}

}  // namespace

void walkDirectory(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state) {
  WalkReport report;
  walkDirectory(options, queue, state, report);
}

void walkDirectory(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state,
                   WalkReport& report) {
  // Folders still to list; the one pushed last is listed first.
  std::vector<NativeString> pending{options.root};
  bool isRoot = true;
  while (!pending.empty()) {
    if (state.cancelRequested.load()) return;
    const NativeString dir = std::move(pending.back());
    pending.pop_back();
    state.setMessage(nativeToUtf8(dir));
    if (!listFolder(dir, isRoot, options, queue, state, pending, report)) return;
    isRoot = false;
  }
  report.finished = true;
}
