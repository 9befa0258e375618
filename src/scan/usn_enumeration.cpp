#include "scan/usn_enumeration.h"

// Placeholder until the volume enumeration lands: always declines.
bool tryEnumerateUsn(const ScanOptions&, BlockingQueue<Candidate>&, ScanState&) { return false; }
