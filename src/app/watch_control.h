#pragma once

// Watching the index's folders from the desktop program: every root the
// index was scanned from (remembered in the index) is watched while the
// index is open and "Watch for changes" is on, so that files saved, renamed
// or deleted reach the index within a second or two. UI thread only; the
// watcher's own thread stays behind its interface.
//
// Who owns the index's writer connection: the scan's writer thread while a
// scan runs, the watcher's thread while it watches, the UI thread
// otherwise. The preview's write-back goes through writeBackContent, which
// hands it to the watcher while the watcher owns the writer.

#include <cstdint>
#include <string>

#include "platform/native_path.h"
#include "scan/scan_options.h"
#include "scan/watch_state.h"
#include "scan/watcher.h"

extern bool g_watchChanges;     // "Watch for changes", initially true
extern WatchState g_watchState;  // what the watcher does, for the status line

// The index was opened (ensureData): rescans the remembered roots quietly
// (unchanged files cost nothing) and watches them, when the box is ticked.
// With `writerBusy` (the indexer holds the writer for a while), changes are
// gathered until its work has ended, as during a scan.
void watchOpenedIndex(bool writerBusy = false);

// Stops the watcher and waits for it: afterwards it reads no file and
// writes nothing. First of all in closeData (before the vault may lock),
// and before a scan takes the writer.
void stopWatching();

// A scan of `scanned` is about to start (the watcher is stopped): the root
// is remembered in the index with the scan's options.
void rememberScannedRoot(const ScanOptions& scanned);

// The scan of `scanned` has started: the remembered roots are watched, the
// changes gathered until the scan has ended and applied afterwards (the
// other roots are rescanned first: nothing watched them meanwhile).
void watchDuringScan(const ScanOptions& scanned);

// Per frame: hands the writer to the watcher once the scan has ended,
// recounts the index's files as changes are applied, and logs the watch
// limit once.
void runWatchTasks(int64_t nowUnixSeconds);

// "Watch for changes" was ticked or cleared.
void watchChangesToggled();

// The status line's text: "Watching ROOT · N changes applied" (with how
// the watcher is busy); empty while nothing is watched.
std::string watchStatusText();
// The watch limit's advice once it was reached; empty otherwise.
std::string watchNoticeText();

// Stores the preview's fresh text of file `id`: through the watcher while
// it owns the writer, else at once unless a scan owns it (then dropped).
void writeBackContent(int64_t id, const std::string& text);

// Tests: the settings of the watchers started from now on.
void setWatchSettings(WatchSettings settings);
// Back to the initial values (tests; the index is closed already).
void resetWatchControl();
