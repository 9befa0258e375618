#include "scan/indexer.h"

#include <chrono>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "index/database.h"
#include "index/fts_fill.h"
#include "index/name_index_sync.h"
#include "index/own_tables.h"
#include "platform/env.h"
#include "platform/local_time.h"
#include "platform/thread_priority.h"
#include "scan/directory_walk.h"
#include "scan/scan_pipeline.h"
#include "scan/usn_enumeration.h"
#include "scan/usn_paths.h"

namespace {

void joinIfRunning(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

Indexer::~Indexer() {
  state_.cancelRequested.store(true);
  joinIfRunning(thread_);
}

void Indexer::start(const ScanOptions& options) {
  joinIfRunning(thread_);  // waits for a previous scan; does not cancel it
  state_.cancelRequested.store(false);
  state_.scanned.store(0);
  state_.indexed.store(0);
  state_.unchanged.store(0);
  state_.removed.store(0);
  state_.completingText.store(false);
  state_.startedAt.store(unixNow());
  state_.finishedAt.store(0);
  state_.setMessage(std::string());
  state_.running.store(true);
  try {
    thread_ = std::thread([this, copy = options]() mutable { run(std::move(copy)); });
  } catch (const std::system_error&) {
    // No thread to be had: the scan ends at once, as one of an empty root.
    state_.finishedAt.store(unixNow());
    state_.running.store(false);
  }
}

void Indexer::startCompletion() {
  joinIfRunning(thread_);
  state_.cancelRequested.store(false);
  state_.startedAt.store(0);  // no scan: nothing to count, no "Done" line after
  state_.finishedAt.store(0);
  state_.setMessage(kCompletingTextMessage);
  state_.completingText.store(true);
  state_.running.store(true);
  try {
    thread_ = std::thread([this] { complete(); });
  } catch (const std::system_error&) {
    state_.completingText.store(false);
    state_.running.store(false);
  }
}

void Indexer::complete() {
  completeFtsFill(db_, &state_.cancelRequested);
  if (!state_.cancelRequested.load()) refreshNameSnapshot(db_.writerHandle(), &state_.cancelRequested);
  if (!state_.cancelRequested.load()) ensureNameOrderIndex(db_.writerHandle());
  state_.setMessage(std::string());
  state_.completingText.store(false);
  state_.running.store(false);
}

void Indexer::cancel() { state_.cancelRequested.store(true); }

void Indexer::join() { joinIfRunning(thread_); }

void Indexer::run(ScanOptions options) {
  BlockingQueue<Candidate> candidates(kScanQueueCapacity, &state_.cancelRequested);
  BlockingQueue<ScannedFile> records(kScanQueueCapacity, &state_.cancelRequested, queuedRecordBytes,
                                     kScanRecordQueueBytes);
  // What the writer may remove once every file has passed it: set below,
  // always, before the queues close.
  std::promise<RemovalScope> removal;
  // Read here, on the scan thread, before the writer thread owns the writer.
  const std::string databasePath = db_.filePath();

  // Each thread of a background scan lowers itself first.
  const bool background = options.background;
  if (background) lowerThreadPriority();
  std::vector<std::thread> workers;
  std::thread writer;
  const unsigned workerCount = workerCountFor(processorCount());
  try {
    workers.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; ++i) {
      workers.emplace_back([&, background] {
        if (background) lowerThreadPriority();
        runWorker(options, candidates, records, databasePath);
      });
    }
    writer = std::thread([&, background, scope = removal.get_future()]() mutable {
      if (background) lowerThreadPriority();
      runWriter(db_, records, state_, std::move(scope), options.refreshNameCopy, background);
    });
  } catch (const std::system_error&) {
    // Without a worker or the writer, nothing would drain the queues and
    // enumeration would wait forever: skip it, and end like an empty scan.
  }

  RemovalScope scope;
  if (!workers.empty() && writer.joinable()) {
    bool wholeTable = false;
    if (options.useUsn && tryEnumerateUsn(options, candidates, state_, wholeTable)) {
      // The table names every file of the volume: what it did not give is
      // gone, once it was read whole and every file was handed on. Its
      // paths are spelled with '\' on every platform.
      if (wholeTable) scope.prefix = nativeToUtf8(normalizedUsnRoot(options.root));
    } else {
      WalkReport report;
      walkDirectory(options, candidates, state_, report);
      scope = removalScopeFor(options.root, report);
    }
  }
  removal.set_value(std::move(scope));

  candidates.close();
  for (std::thread& worker : workers) worker.join();
  records.close();
  joinIfRunning(writer);

  state_.finishedAt.store(unixNow());
  state_.completingText.store(false);
  state_.running.store(false);
  // The queues go last; whatever a cancel left in them is freed unprocessed.
}
