#pragma once

#include <thread>

#include "scan/scan_options.h"
#include "scan/scan_state.h"

class Database;

// Runs scans of one folder tree into `db` on threads of its own and reports
// progress in `state`. The constructor, start, cancel, join and the
// destructor are for the UI thread; run is the body of the scan thread.
// The database and the state belong to the caller and must outlive this.
class Indexer {
 public:
  Indexer(Database& db, ScanState& state) : db_(db), state_(state) {}
  // Asks a running scan to stop and waits until all its threads have ended.
  ~Indexer();
  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // Resets the state and starts a scan thread with a copy of `options`.
  // Waits (without cancelling) for a previous scan that is still running.
  void start(const ScanOptions& options);
  // Completes, on a thread of its own, what an earlier scan left of the
  // full-text table (cut short by a cancel or a crash), then brings the
  // stored name index up to date. `state` shows it running, with
  // completingText set, its counters untouched and no start or end time; a cancel stops it, and
  // the next scan or completion finishes the work. Waits (without
  // cancelling) for a scan that is still running.
  void startCompletion();
  // Sets the cancel flag and returns at once.
  void cancel();
  // Waits for the scan thread, if any.
  void join();
  // The whole scan: enumeration, workers, writer; after a walk that ran to
  // its end, the writer also removes the stored files under the root that
  // the walk did not find. Scan thread only.
  void run(ScanOptions options);
  // The completion's body. Completion thread only.
  void complete();

 private:
  Database& db_;
  ScanState& state_;
  std::thread thread_;
};
