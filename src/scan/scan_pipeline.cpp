#include "scan/scan_pipeline.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "extract/extract_content.h"
#include "index/database.h"
#include "index/fts_fill.h"
#include "index/name_index_sync.h"
#include "index/own_tables.h"
#include "index/stored_file_lookup.h"
#include "scan/candidate_record.h"
#include "scan/seen_files.h"
#include "scan/write_batch.h"

namespace {

// Enough workers to overlap reads and extraction on small machines; few
// enough not to swamp the disk on large ones.
constexpr unsigned kMinWorkers = 4;
constexpr unsigned kMaxWorkers = 12;
constexpr unsigned kProcessorsForMinWorkers = 9;

// Lookups a worker's read serves at most: those of one take of files (two
// per file: its row, and whether it has text). Enough to make the start and
// end of a read a small part of a lookup; a read lasts a fraction of a
// millisecond.
constexpr int kLookupsPerRead = 2 * static_cast<int>(kCandidatesPerTake);

// How long one wait for the removal scope lasts before the cancel flag is
// looked at again, as for every blocking wait of a scan.
constexpr std::chrono::milliseconds kWaitSlice{100};

void extractInto(FileRecord& record, const Candidate& candidate, const ScanOptions& options) {
  record.content = extractContent(candidate.path, candidate.ext, record.kind, record.size, options.contentLimit);
  // The text waits in queues and in the writer's backlog, which count its
  // length: no spare room is kept with it. Trimmed here, on a worker, so
  // the writer can take the text without copying it.
  record.content.shrink_to_fit();
}

ScannedFile unchangedFile(int64_t storedId) {
  ScannedFile file;
  file.storedId = storedId;
  file.unchanged = true;
  return file;
}

// The removal scope once the scan thread has given it; an empty scope when
// the scan is cancelled first.
RemovalScope awaitRemovalScope(std::future<RemovalScope>& removal, const ScanState& state) {
  if (!removal.valid()) return RemovalScope();
  while (removal.wait_for(kWaitSlice) != std::future_status::ready) {
    if (state.cancelRequested.load()) return RemovalScope();
  }
  return removal.get();
}

}  // namespace

size_t queuedRecordBytes(const ScannedFile& file) {
  return file.record.content.size() + file.record.path.size() + file.record.name.size();
}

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
  if (shouldExtractContent(options, record.size, cloud)) extractInto(record, candidate, options);
  return record;
}

ScannedFile scanCandidate(const Candidate& candidate, const ScanOptions& options, StoredFileLookup* lookup) {
  ScannedFile file;
  bool cloud = false;
  file.record = recordFromCandidate(candidate, cloud);
  const bool wantsText = shouldExtractContent(options, file.record.size, cloud);
  // Reading a file's text may take seconds: no shared read is held meanwhile.
  const auto extract = [&] {
    if (lookup) lookup->endRead();
    extractInto(file.record, candidate, options);
  };

  StoredFile stored;
  if (lookup && lookup->find(file.record.path, stored)) {
    file.storedId = stored.id;
    const bool sameFile = stored.size == file.record.size && stored.modified == file.record.modified &&
                          stored.kind == file.record.kind;
    if (sameFile) {
      // Its text is kept whatever this scan's options: the file is as it was.
      if (!wantsText || lookup->hasText(stored.id)) return unchangedFile(stored.id);
      // Stored without text (content reading was off, say), and this scan
      // reads text: read it; if there is still none, the row is already
      // what would be written.
      extract();
      if (file.record.content.empty()) return unchangedFile(stored.id);
      return file;
    }
  }
  if (wantsText) extract();
  return file;
}

void runWorker(const ScanOptions& options, BlockingQueue<Candidate>& candidates, BlockingQueue<ScannedFile>& files,
               const std::string& databasePath) {
  StoredFileLookup lookup(databasePath);
  // The writer never writes a path a worker looks up again, so lookups may
  // share a read. A read is ended before the worker takes more work (which
  // may wait) and before it hands on a file to write, so that no read it
  // holds keeps the writer's log from starting over.
  lookup.shareReads(kLookupsPerRead);
  const size_t take = options.extractContent ? kCandidatesPerTakeWithText : kCandidatesPerTake;
  std::vector<Candidate> some;
  while (true) {
    lookup.endRead();
    if (!candidates.popSome(some, take)) return;
    for (const Candidate& candidate : some) {
      // A file in hand is finished even when a cancel comes meanwhile; its
      // result is then refused below and dropped.
      ScannedFile file = scanCandidate(candidate, options, &lookup);
      if (!file.unchanged) lookup.endRead();
      if (!files.push(std::move(file))) return;
    }
  }
}

void runWriter(Database& db, BlockingQueue<ScannedFile>& files, ScanState& state, std::future<RemovalScope> removal,
               bool refreshNameCopy, bool background) {
  WriteBatch batch(db, kRecordsPerTransaction);
  FtsBacklog backlog(db, background);
  batch.start();
  SeenFiles seen;
  bool allStored = true;
  ScannedFile file;
  while (files.pop(file)) {
    if (file.unchanged) {
      seen.add(file.storedId);
      state.indexed.fetch_add(1);
      state.unchanged.fetch_add(1);
      continue;
    }
    int64_t id = 0;
    // A file new to the index gets its `fts` row later, with many others; a
    // changed one at once, so that its old text never outlives it.
    const bool stored = file.storedId == 0 ? backlog.insert(std::move(file.record), id) : db.upsert(file.record, id);
    if (stored) {
      state.indexed.fetch_add(1);
    } else {
      allStored = false;
    }
    // A row that stays in the index (written, or left as it was by a failed
    // write) was seen; only what is not seen may be removed.
    if (id != 0) seen.add(id);
    if (file.storedId != 0) seen.add(file.storedId);
    batch.count(1);
    if (backlog.full()) {
      batch.finish();
      backlog.handOn();
      batch.start();
    }
  }
  // A cancelled scan removes nothing, nor does one whose picture of the
  // index is incomplete because a write was lost.
  if (allStored && batch.allCommitted() && !state.cancelRequested.load()) {
    const RemovalScope scope = awaitRemovalScope(removal, state);
    removeVanishedFiles(db, scope, seen, batch, state);
  }
  batch.finish();
  backlog.flush();
  if (state.cancelRequested.load()) return;
  // Every name is stored: the stored copy of the name index follows (the
  // command-line tool searches through it), then the full-text rows of the
  // files that had no text to write.
  if (refreshNameCopy) refreshNameSnapshot(db.writerHandle(), &state.cancelRequested);
  if (ftsFillPending(db)) {
    // Said while it lasts; then the scan's own last word is back.
    const std::string message = state.copyMessage();
    state.completingText.store(true);
    state.setMessage(kCompletingTextMessage);
    completeFtsFill(db, &state.cancelRequested);
    state.setMessage(message);
    if (state.cancelRequested.load()) return;
  }
  // An index this scan filled first gets its index on names now.
  ensureNameOrderIndex(db.writerHandle());
}
