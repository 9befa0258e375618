#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <string>

#include "index/file_record.h"
#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"
#include "scan/vanished_files.h"

class Database;
class StoredFileLookup;

// Items each queue holds at most; a faster stage waits for a slower one
// instead of growing memory on huge trees.
inline constexpr size_t kScanQueueCapacity = 4096;
// Most text the records waiting for the writer may hold: 4096 records of
// large text would otherwise hold gigabytes while the writer falls behind.
inline constexpr size_t kScanRecordQueueBytes = 64u << 20;
// Files a worker takes from the walk at a time. For names alone, a run of
// them: each is a short lookup, and neighbours in a folder share the
// lookup's cached pages. With text, few, so that no worker holds many large
// files while others have none.
inline constexpr size_t kCandidatesPerTake = 32;
inline constexpr size_t kCandidatesPerTakeWithText = 4;
// Writes per write transaction (upserts and removals): few commits, yet the
// reader sees progress.
inline constexpr int kRecordsPerTransaction = 1000;
// Largest file whose text is read (bytes); larger ones are indexed by name
// and path only.
inline constexpr int64_t kMaxExtractedFileSize = 134217728;  // 128 MiB

// What a worker hands the writer for one file.
struct ScannedFile {
  // The complete record to store; left empty when `unchanged`.
  FileRecord record;
  // The file's id in the index before this scan; 0 when it had none (or
  // the lookup could not tell).
  int64_t storedId = 0;
  // The stored row and text are kept as they are: nothing to write.
  bool unchanged = false;
};

// What a record waiting for the writer holds, for kScanRecordQueueBytes.
size_t queuedRecordBytes(const ScannedFile& file);

// Workers for a machine with `processors` logical processors: 4 when that is
// 0 (unknown) or at most 9, else half of it, but at most 12.
unsigned workerCountFor(unsigned processors);

// Whether a file of `size` bytes with the cloud flag `cloud` has its text
// read: options.extractContent, not a placeholder unless
// options.indexCloudContent, and a size from 1 to kMaxExtractedFileSize.
bool shouldExtractContent(const ScanOptions& options, int64_t size, bool cloud);

// The complete record of one candidate: metadata (recordFromCandidate), and
// the text when shouldExtractContent allows it. Any thread.
FileRecord processCandidate(const Candidate& candidate, const ScanOptions& options);

// What one candidate gives the writer, compared with what the index holds
// (`lookup`; null, or closed, when nothing is known). A file stored with
// the same size, modification time and kind is unchanged, and is neither
// read nor rewritten, when its stored text is not empty or this scan would
// read no text of it; a file stored with empty text that this scan would
// read is read, and is unchanged still when it gives no text. Any other
// file gets processCandidate's complete record. With `needsStat` the size
// and time come from the file, as for processCandidate. Worker threads.
ScannedFile scanCandidate(const Candidate& candidate, const ScanOptions& options, StoredFileLookup* lookup);

// Body of a worker thread: pops candidates and pushes what scanCandidate
// makes of them until the candidate queue is closed and drained or the scan
// is cancelled. Opens a read-only connection of its own on `databasePath`
// for the lookups ("" or a failed open: every file is processed in full).
void runWorker(const ScanOptions& options, BlockingQueue<Candidate>& candidates, BlockingQueue<ScannedFile>& files,
               const std::string& databasePath);

// Body of the writer thread. Upserts every changed file it pops into `db`
// and counts it in state.indexed when stored; counts unchanged files in
// state.indexed and state.unchanged without writing; transactions of
// kRecordsPerTransaction writes (WriteBatch). When the queue is closed and
// drained without a cancel, and every upsert and commit succeeded, it
// takes the scope from `removal` (waiting for it in slices that recheck the
// cancel) and removes the files of that scope the scan did not see
// (removeVanishedFiles). Commits what it holds at the end. A file new to
// the index has its `files` row written at once and its `fts` row later
// (FtsBacklog); at the end, unless cancelled, the stored copy of the name
// index is brought up to date (when `refreshNameCopy`) and the full-text
// table completed (completeFtsFill). Owns the database's writer connection
// while it runs. `background`: the writer's helper thread lowers itself, as
// the caller has lowered the writer.
void runWriter(Database& db, BlockingQueue<ScannedFile>& files, ScanState& state, std::future<RemovalScope> removal,
               bool refreshNameCopy = true, bool background = false);
