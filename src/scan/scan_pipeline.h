#pragma once

#include <cstddef>
#include <cstdint>

#include "index/file_record.h"
#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"

class Database;

// Items each queue holds at most; a faster stage waits for a slower one
// instead of growing memory on huge trees.
inline constexpr size_t kScanQueueCapacity = 4096;
// Upserts per write transaction: few commits, yet the reader sees progress.
inline constexpr int kRecordsPerTransaction = 1000;
// Largest file whose text is read (bytes); larger ones are indexed by name
// and path only.
inline constexpr int64_t kMaxExtractedFileSize = 134217728;  // 128 MiB

// Workers for a machine with `processors` logical processors: 4 when that is
// 0 (unknown) or at most 9, else half of it, but at most 12.
unsigned workerCountFor(unsigned processors);

// Whether a file of `size` bytes with the cloud flag `cloud` has its text
// read: options.extractContent, not a placeholder unless
// options.indexCloudContent, and a size from 1 to kMaxExtractedFileSize.
bool shouldExtractContent(const ScanOptions& options, int64_t size, bool cloud);

// The complete record of one candidate: metadata (recordFromCandidate), and
// the text when shouldExtractContent allows it. Worker threads.
FileRecord processCandidate(const Candidate& candidate, const ScanOptions& options);

// Body of a worker thread: pops candidates and pushes their records until
// the candidate queue is closed and drained or the scan is cancelled.
void runWorker(const ScanOptions& options, BlockingQueue<Candidate>& candidates, BlockingQueue<FileRecord>& records);

// Body of the writer thread: upserts every record it pops into `db`, in
// transactions of kRecordsPerTransaction upserts (failed ones included),
// counting each stored record in state.indexed; commits what it holds when
// the record queue is closed and drained or the scan is cancelled. Owns the
// database's writer connection while it runs.
void runWriter(Database& db, BlockingQueue<FileRecord>& records, ScanState& state);
