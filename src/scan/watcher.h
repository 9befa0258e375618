#pragma once

// Keeping the index in step with folder trees while the program runs. A
// watcher opens the platform's change source over its trees, and applies
// what it reports as it settles: new and changed files are read as a scan
// reads them, deleted ones leave the index, renamed and moved ones (and
// whole folders) have their rows carried to the new place without being
// read again; changes it may have missed (an overflow, a folder it could
// not watch) make it rescan the folder concerned. All its writes go through
// the database's writer connection, in short transactions, from its own
// thread; it uses no processor time while nothing changes.
//
// The watcher's thread owns the writer connection from the moment writes
// are allowed (start without holdWrites, or startWriting) until stop
// returns. Text that another part of the program wants stored meanwhile is
// handed over with postContent and written by the watcher itself.
//
// start, startWriting and stop are for one controlling thread (the UI
// thread, the command line's main thread); postContent and nudge may come
// from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/change_source.h"
#include "platform/wake_signal.h"
#include "scan/pending_changes.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"
#include "scan/watch_state.h"

class Database;

// One tree to watch: its root and the options its files are read with, as
// for a scan of it.
struct WatchRoot {
  ScanOptions options;
  // Look at the whole tree again before following its changes: it may have
  // changed while nothing watched it. Unchanged files cost a lookup each.
  bool rescanFirst = false;
};

struct WatchSettings {
  SettleTimes settle;
  // The clock the settle times are measured by; empty: the steady clock.
  // With a clock of its own the watcher does not sleep until the next
  // change settles but until a change comes or it is nudged: tests drive
  // such a clock by hand and nudge the watcher after each step.
  std::function<WatchClock::time_point()> clock;
  // Called on the watcher's thread with every change the source reports,
  // before it is taken in (tests wait on it).
  std::function<void(const ChangeEvent&)> onChange;
  // The watcher's thread runs below the window's (lowerThreadPriority).
  bool background = false;
};

class Watcher {
 public:
  Watcher(Database& db, WatchState& state, WatchSettings settings = WatchSettings());
  // Stops (see stop).
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Starts the thread: it opens the change source over `roots` (a root
  // inside another one's tree is left to that one), and, once writes are
  // allowed, rescans the roots marked rescanFirst and applies changes as
  // they settle. With `holdWrites` it only gathers changes until
  // startWriting (a scan owns the writer meanwhile). `databasePath` is the
  // index file, for the watcher's read-only lookups. False when it runs
  // already or no thread could be had.
  bool start(std::vector<WatchRoot> roots, const std::string& databasePath, bool holdWrites);
  // From now on the writer connection is the watcher's. Call after the
  // last use of the writer by anyone else (a scan's threads joined).
  void startWriting();
  // Asks the thread to end and waits for it: a file being read is finished
  // first, a rescan is cancelled, a transaction is committed. When it
  // returns the watcher reads no file and writes nothing any more. Safe
  // when not running.
  void stop();

  // Stores `text` as the text of file `id` (Database::updateContent) in a
  // transaction of the watcher's own, before the next changes. Never waits.
  void postContent(int64_t id, std::string text);
  // Makes the thread look at its clock again at once.
  void nudge();

  bool running() const { return thread_.joinable(); }
  // The trees being watched (start's roots without those nested in
  // another); empty when not running. Controlling thread.
  const std::vector<WatchRoot>& roots() const { return roots_; }

 private:
  struct Session;

  void run();
  void gatherUntilWritable(Session& session);
  void applyReady(Session& session);
  void applyPosted(Session& session);
  void applyMoves(Session& session);
  void applyRescans(Session& session);
  void applyDueChecks(Session& session);
  // Brings the stored name index up to date when enough has changed.
  void keepNameCopy(Session& session);
  void rescan(Session& session, size_t tree, const NativeString& folder);
  // Takes what the source holds now (no wait) into the pending changes.
  void drain(Session& session);
  // Waits for changes or a wake-up, as long as the pending changes allow.
  void waitForChanges(Session& session);
  void take(Session& session, std::vector<ChangeEvent>& events);
  WatchClock::time_point now() const;
  bool stopping() const { return stopRequested_.load(); }

  Database& db_;
  WatchState& state_;
  const WatchSettings settings_;
  ChangeSourceAccess access_;  // copied at start
  std::vector<WatchRoot> roots_;
  std::string databasePath_;
  std::thread thread_;
  WakeSignal wake_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> writesAllowed_{false};
  // Progress of the rescans; its cancel flag follows stop.
  ScanState rescanState_;
  int64_t appliedAtNameCopy_ = 0;  // the watcher thread's
  std::mutex postedMutex_;
  std::vector<std::pair<int64_t, std::string>> posted_;  // GUARDED_BY(postedMutex_)
};

// Test seam (common/test_seam.h): the change source every watcher opens
// when it starts.
struct WatcherSeam {
  ChangeSourceAccess changeSource = systemChangeSource();
};
WatcherSeam& watcherSeam();
