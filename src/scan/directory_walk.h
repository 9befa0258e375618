#pragma once

#include <cstddef>
#include <vector>

#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"

// Walks the folder tree below options.root, depth first with an explicit
// stack (no recursion, so any depth works), and pushes one Candidate per
// regular file into `queue`, counting each accepted push in state.scanned.
// Links are never followed nor indexed; FIFOs, sockets and devices are left
// out; folders on virtual file systems below the root are not entered;
// system and junk folders are skipped when options.skipSystem is set (the
// root itself is always listed). A folder that cannot be listed is passed
// over silently. Sets state.message to each folder as it is listed. Returns
// when the tree is done or when the scan is cancelled (checked before each
// folder and each entry, and by a refused push). Scan thread.
void walkDirectory(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state);

// Folders below the root that a walk names when it cannot list them; past
// this many it only says that there were more. Bounds the walk's memory on a
// tree of unreadable folders.
inline constexpr size_t kMaxUnlistedFolders = 65536;

// How far a walk got: what a rescan needs to tell a file that is gone from
// one it could not look at.
struct WalkReport {
  bool finished = false;    // the walk ran to its end: no cancel, no refused push
  bool rootListed = false;  // the root folder was opened and listed to its end
  // Folders below the root that were found but could not be listed (gone,
  // not a folder any more, no permission) or whose listing failed part-way,
  // spelled as the walk joined them.
  std::vector<NativeString> unlistedFolders;
  bool unlistedOverflow = false;  // more than kMaxUnlistedFolders: the list is incomplete
};

// The same walk, also filling `report` (which starts as a fresh WalkReport).
void walkDirectory(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state,
                   WalkReport& report);
