#include <chrono>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/scan_run.h"
#include "common/text.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "scan/watch_state.h"
#include "scan/watcher.h"

namespace {

// How often the main thread looks at Ctrl-C and at the watcher's counts
// while it watches: the watcher itself sleeps until something changes, and
// five looks a second cost nothing.
constexpr std::chrono::milliseconds kLookInterval{200};

std::string appliedText(int64_t applied) {
  return std::to_string(applied) + (applied == 1 ? " change applied" : " changes applied");
}

// Waits until the watcher's folders are watched (or cannot be), or a
// termination signal comes.
void awaitWatching(const WatchState& state) {
  while (!state.ready.load() && terminationSignal() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Keeps the index current until a termination signal; on a terminal a live
// line shows the changes applied. Says the watch limit once. Returns the
// signal.
int watchUntilSignal(WatchState& state, const std::string& shownRoot) {
  const bool live = isTerminal(StandardStream::kError);
  int64_t shown = -1;
  bool limitSaid = false;
  while (terminationSignal() == 0) {
    if (state.limitReached.load() && !limitSaid) {
      limitSaid = true;
      if (live) writeErr(kClearLine);
      printError("warning: " + state.copyNotice());
      shown = -1;
    }
    const int64_t applied = state.applied.load();
    if (live && applied != shown) {
      shown = applied;
      const std::string line = "Watching " + shownRoot + "  " + kMiddleDot + "  " + appliedText(applied);
      writeErr(std::string(kClearLine) + keepHead(line, terminalColumns(StandardStream::kError) - 1));
    }
    std::this_thread::sleep_for(kLookInterval);
  }
  if (live) writeErr(kClearLine);
  return terminationSignal();
}

}  // namespace

int runWatch(const ParsedArguments& args) {
  IndexSession session;
  ScanOptions options;
  if (const int rc = openScanTarget("watch", args, session, options); rc != kExitOk) return rc;
  Database& db = session.database();
  const std::string shownRoot = displayText(nativeToUtf8(options.root));
  installTerminationHandlers(/*includeHangup=*/true);

  // The folders are watched before the scan reads them, so that nothing
  // changed meanwhile is missed; the changes wait until the scan is over.
  WatchState state;
  Watcher watcher(db, state);
  if (!watcher.start({WatchRoot{options, /*rescanFirst=*/false}}, db.filePath(), /*holdWrites=*/true)) {
    printError("cannot watch " + shownRoot + ": no thread could be started");
    return kExitUnreadable;
  }
  awaitWatching(state);
  if (terminationSignal() == 0 && !state.watching.load()) {
    watcher.stop();
    printError("cannot watch " + shownRoot + ": the system reports no changes of it");
    return kExitUnreadable;
  }
  rememberScanRoot(db, options);
  if (const int rc = runScanToEnd(db, options); rc != kExitOk) {
    watcher.stop();
    return rc;
  }
  watcher.startWriting();
  writeErr("Watching " + shownRoot + " (Ctrl-C to stop)\n");
  const int signal = watchUntilSignal(state, shownRoot);
  watcher.stop();
  writeErr(std::string("Stopped  ") + appliedText(state.applied.load()) + "\n");
  return kExitSignalBase + signal;
}
