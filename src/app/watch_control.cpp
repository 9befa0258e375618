#include "app/watch_control.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "common/log.h"
#include "common/text.h"
#include "index/index_roots.h"

bool g_watchChanges = true;
WatchState g_watchState;

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The header's count follows the applied changes at most this often.
constexpr int64_t kRecountIntervalSeconds = 1;

WatchSettings g_watchSettings;
std::unique_ptr<Watcher> g_watcher;  // bound to g_db and g_watchState; null when none
bool g_writesAwaitScan = false;      // the running scan owns the writer: the watcher only gathers
NativeString g_scannedRoot;          // the root of the scan the watcher waits for
int64_t g_appliedAtCount = 0;        // g_watchState.applied at the last recount
int64_t g_lastWatchCount = 0;        // Unix seconds of that recount
bool g_limitLogged = false;          // the watch limit went to the log (once per run)

ScanOptions optionsOf(const IndexRoot& root) {
  ScanOptions options;
  options.root = utf8ToNative(root.path);
  options.skipSystem = root.skipSystem;
  options.extractContent = root.extractContent;
  options.indexCloudContent = root.indexCloudContent;
  // Rescans walk: the volume's table would be read whole for every root.
  options.useUsn = false;
  options.contentLimit = kDefaultContentLimit;
  options.background = true;  // below the window: the user types meanwhile
  return options;
}

// Watches every remembered root; each is rescanned first unless it is
// `scanned` (the scan that runs covers it). With `holdWrites` the changes
// are only gathered until the scan's end.
void startWatching(const NativeString* scanned, bool holdWrites) {
  stopWatching();
  if (!g_watchChanges || !g_indexStatus.dataReady) return;
  std::vector<WatchRoot> roots;
  for (const IndexRoot& root : rememberedRoots(g_db)) {
    WatchRoot watched;
    watched.options = optionsOf(root);
    watched.rescanFirst = scanned == nullptr || watched.options.root != *scanned;
    roots.push_back(std::move(watched));
  }
  if (roots.empty()) return;
  WatchSettings settings = g_watchSettings;
  settings.background = true;
  g_watcher = std::make_unique<Watcher>(g_db, g_watchState, std::move(settings));
  if (!g_watcher->start(std::move(roots), g_db.filePath(), holdWrites)) {
    g_watcher.reset();
    return;
  }
  g_writesAwaitScan = holdWrites;
  g_appliedAtCount = 0;
}

std::string watchedRootsText() {
  const std::vector<WatchRoot>& roots = g_watcher->roots();
  if (roots.empty()) return std::string();
  std::string text = nativeToUtf8(roots.front().options.root);
  if (roots.size() == 2) text += " and 1 more folder";
  if (roots.size() > 2) text += " and " + std::to_string(roots.size() - 1) + " more folders";
  return text;
}

}  // namespace

void watchOpenedIndex(bool writerBusy) { startWatching(nullptr, /*holdWrites=*/writerBusy); }

void stopWatching() {
  if (!g_watcher) return;
  g_watcher->stop();
  g_watcher.reset();
  g_writesAwaitScan = false;
}

void rememberScannedRoot(const ScanOptions& scanned) {
  IndexRoot root;
  root.path = nativeToUtf8(scanned.root);
  root.skipSystem = scanned.skipSystem;
  root.extractContent = scanned.extractContent;
  root.indexCloudContent = scanned.indexCloudContent;
  rememberRoot(g_db, root);
}

void watchDuringScan(const ScanOptions& scanned) {
  g_scannedRoot = scanned.root;
  startWatching(&g_scannedRoot, /*holdWrites=*/true);
}

void runWatchTasks(int64_t nowUnixSeconds) {
  if (!g_watcher) return;
  if (g_writesAwaitScan && !g_state.running) {
    // The scan's threads are done with the writer (its writer thread was
    // joined before `running` turned false).
    g_writesAwaitScan = false;
    g_watcher->startWriting();
  }
  const int64_t applied = g_watchState.applied.load();
  if (applied != g_appliedAtCount && nowUnixSeconds - g_lastWatchCount >= kRecountIntervalSeconds &&
      !g_state.running) {
    g_indexStatus.fileCount = g_db.countFiles();
    g_appliedAtCount = applied;
    g_lastWatchCount = nowUnixSeconds;
  }
  if (g_watchState.limitReached.load() && !g_limitLogged) {
    g_limitLogged = true;
    appendLog(g_watchState.copyNotice());
  }
}

void watchChangesToggled() {
  if (!g_watchChanges) {
    stopWatching();
    return;
  }
  if (g_state.running) {
    startWatching(&g_scannedRoot, /*holdWrites=*/true);
  } else {
    startWatching(nullptr, /*holdWrites=*/false);
  }
}

std::string watchStatusText() {
  if (!g_watcher || !g_watchState.watching.load()) return std::string();
  std::string text = "Watching " + watchedRootsText();
  if (g_writesAwaitScan) return text + " " + kMiddleDot + " changes wait for the scan";
  const int64_t applied = g_watchState.applied.load();
  text.append(" ").append(kMiddleDot).append(" ").append(std::to_string(applied));
  text.append(applied == 1 ? " change applied" : " changes applied");
  if (g_watchState.rescanning.load()) {
    text.append(" ").append(kMiddleDot).append(" checking for changes").append(kEllipsis);
  }
  return text;
}

std::string watchNoticeText() {
  if (!g_watcher || !g_watchState.limitReached.load()) return std::string();
  return g_watchState.copyNotice();
}

void writeBackContent(int64_t id, const std::string& text) {
  if (!g_indexStatus.dataReady) return;
  if (g_watcher) {
    g_watcher->postContent(id, text);
  } else if (!g_state.running) {
    g_db.updateContent(id, text);
  }
}

void setWatchSettings(WatchSettings settings) { g_watchSettings = std::move(settings); }

void resetWatchControl() {
  stopWatching();
  g_watchChanges = true;
  g_watchSettings = WatchSettings();
  g_scannedRoot.clear();
  g_appliedAtCount = 0;
  g_lastWatchCount = 0;
  g_limitLogged = false;
}
