#pragma once

#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"

// Enumerates the files below options.root from the NTFS master file table
// when the root lies on an NTFS volume that this process may read. Pushes one
// Candidate per file and counts it in state.scanned. Returns false, having
// pushed nothing, when the volume cannot be enumerated this way; the caller
// then walks the folders instead.
bool tryEnumerateUsn(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state);
