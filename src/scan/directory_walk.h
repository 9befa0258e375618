#pragma once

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
