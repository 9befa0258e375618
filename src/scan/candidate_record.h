#pragma once

#include "index/file_record.h"
#include "scan/candidate.h"

// The metadata of the record for `candidate` (content stays empty): path,
// name, parent and ext in the index's form, the kind label (fileKind), and
// size and times from the candidate, or, when it needsStat, from the file
// itself where that can be read. `cloud` receives the placeholder flag
// that goes with them; it only steers content reading. Worker threads.
FileRecord recordFromCandidate(const Candidate& candidate, bool& cloud);
