#include "app/index_control.h"

#include <memory>

#include "app/app_state.h"
#include "app/preview.h"
#include "app/search_actions.h"
#include "app/vault_actions.h"
#include "app/watch_control.h"
#include "index/fts_fill.h"
#include "platform/env.h"
#include "scan/scan_options.h"

namespace {

constexpr const char* kOpenFailedMessage = "Could not open the index database.";
constexpr const char* kNoRootMessage = "Choose a folder first.";

// Recount no more often than this: the header follows a finished scan
// within two seconds.
constexpr int64_t kRecountIntervalSeconds = 1;

}  // namespace

bool ensureData() {
  if (g_indexStatus.dataReady) return true;
  const NativeString path = g_vault.databasePath();
  // Held shared for as long as the index is open: no process (not even
  // this one) can then lock, unlock or reset the vault under it. A vault
  // operation of another process in progress makes this fail, and the
  // next frame tries again.
  if (!g_indexLock.acquire(indexLockPath(), LockKind::kShared, /*waitMilliseconds=*/0) || !g_db.open(path)) {
    g_indexStatus.error = g_indexLock.heldElsewhere() ? kIndexInUseMessage : kOpenFailedMessage;
    g_indexLock.release();
    return false;
  }
  g_indexStatus.fileCount = g_db.countFiles();
  // Without its own connection the search falls back to the UI thread's.
  g_searchWorker.start(g_db, kMaxResults);
  if (!g_indexer) g_indexer = std::make_unique<Indexer>(g_db, g_state);
  g_indexStatus.dataReady = true;
  // A scan cut short (by a cancel, a crash, or the end of the program) may
  // have left files out of the full-text table: completed in the
  // background, the watcher gathering changes meanwhile.
  const bool completing = ftsFillPending(g_db);
  if (completing) g_indexer->startCompletion();
  watchOpenedIndex(/*writerBusy=*/completing);
  return true;
}

void closeData() {
  // Before anything closes: the watcher reads files and writes the index,
  // and nothing of either may happen once the vault may lock.
  stopWatching();
  // No search may touch the database once it closes. A
  // search that was still running is forgotten; the next frame asks again
  // for the box's text once the index is ready.
  g_searchWorker.stop();
  g_snippetWorker.stop();
  forgetMarks();
  g_searchBox.lastQuery = g_results.query;
  // A preview's fresh text on its way belongs to this index: it must not be
  // written into whatever opens next. The reading reads only the file, so
  // it may finish on its own.
  forgetPreviewReading();
  if (g_indexer) {
    g_indexer->cancel();
    g_indexer->join();
    g_indexer.reset();
  }
  g_db.close();
  g_indexLock.release();
  g_indexStatus.dataReady = false;
  g_indexStatus.fileCount = 0;
}

void startScan() {
  if (g_state.running || !g_indexer) return;
  const NativeString root = utf8ToNative(g_scanChoices.rootUtf8);
  if (root.empty()) {
    g_indexStatus.error = kNoRootMessage;
    return;
  }
  ScanOptions options;
  options.root = root;
  options.skipSystem = g_scanChoices.skipSystem;
  options.extractContent = g_scanChoices.extractContent;
  options.indexCloudContent = g_scanChoices.indexCloudContent;
  options.useUsn = g_scanChoices.useUsn;
  options.contentLimit = kDefaultContentLimit;
  options.background = true;  // below the window: the user types meanwhile
  g_indexStatus.error.clear();
  // The scan's writer takes the writer connection from the watcher.
  stopWatching();
  rememberScannedRoot(options);
  g_indexer->start(options);
  watchDuringScan(options);
}

void stopScan() {
  if (g_indexer) g_indexer->cancel();
}

bool scanRunning() { return g_state.running; }

void startRequestedScan() {
  if (!g_launch.scanRequested || !g_indexStatus.dataReady) return;
  g_launch.scanRequested = false;
  startScan();
}

void recountIfDue(int64_t nowUnixSeconds) {
  if (!g_indexStatus.dataReady || !g_indexer || g_state.running || g_state.finishedAt <= 0) return;
  if (nowUnixSeconds - g_indexStatus.lastCountUpdate <= kRecountIntervalSeconds) return;
  g_indexStatus.fileCount = g_db.countFiles();
  g_indexStatus.lastCountUpdate = nowUnixSeconds;
}
