#include "scan/scan_pipeline.h"

#include <algorithm>
#include <utility>

#include "extract/extract_content.h"
#include "index/database.h"
#include "scan/candidate_record.h"

namespace {

// Enough workers to overlap reads and extraction on small machines; few
// enough not to swamp the disk on large ones.
constexpr unsigned kMinWorkers = 4;
constexpr unsigned kMaxWorkers = 12;
constexpr unsigned kProcessorsForMinWorkers = 9;

}  // namespace

unsigned workerCountFor(unsigned processors) {
  if (processors <= kProcessorsForMinWorkers) return kMinWorkers;
  return std::min(processors / 2, kMaxWorkers);
}

bool shouldExtractContent(const ScanOptions& options, int64_t size, bool cloud) {
  if (!options.extractContent) return false;
  if (cloud && !options.indexCloudContent) return false;
  // One unsigned comparison: 0 and negative sizes wrap to huge numbers.
  return static_cast<uint64_t>(size) - 1 < static_cast<uint64_t>(kMaxExtractedFileSize);
}

FileRecord processCandidate(const Candidate& candidate, const ScanOptions& options) {
  bool cloud = false;
  FileRecord record = recordFromCandidate(candidate, cloud);
  if (shouldExtractContent(options, record.size, cloud)) {
    record.content = extractContent(candidate.path, candidate.ext, record.kind, record.size, options.contentLimit);
  }
  return record;
}

void runWorker(const ScanOptions& options, BlockingQueue<Candidate>& candidates, BlockingQueue<FileRecord>& records) {
  Candidate candidate;
  while (candidates.pop(candidate)) {
    // A file in hand is finished even when a cancel comes meanwhile; its
    // record is then refused below and dropped.
    if (!records.push(processCandidate(candidate, options))) return;
  }
}

void runWriter(Database& db, BlockingQueue<FileRecord>& records, ScanState& state) {
  // The results of begin and commit are not acted on: a failed begin leaves
  // the upserts in autocommit mode, which stores them all the same.
  db.begin();
  int remaining = kRecordsPerTransaction;
  FileRecord record;
  while (records.pop(record)) {
    if (db.upsert(record)) state.indexed.fetch_add(1);
    if (--remaining == 0) {
      db.commit();
      db.begin();
      remaining = kRecordsPerTransaction;
    }
  }
  db.commit();
}
