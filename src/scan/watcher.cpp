#include "scan/watcher.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <system_error>

#include "index/database.h"
#include "index/name_index_sync.h"
#include "platform/thread_priority.h"
#include "scan/change_apply.h"
#include "scan/indexer.h"
#include "scan/skip_rules.h"
#include "scan/write_batch.h"

namespace {

// Writes per transaction: each commit lets another writer of the index in,
// and a reader sees the changes in steps of whole files.
constexpr int kWritesPerTransaction = 500;
// Settled paths looked at (and read) before what they gave is written in
// one transaction: the files are read outside it, so the write lock is held
// only for the writes.
constexpr size_t kChecksPerRound = 64;
// Text read in one round at the most before it is written.
constexpr size_t kRoundTextBytes = 16u << 20;
// Longest single sleep while checks wait (a clock driven by hand may say
// anything): the watcher looks again after this at the latest.
constexpr int64_t kLongestSleepMs = 60 * 60 * 1000;
// The stored copy of the name index follows the changes applied: when this
// many have come since it was last brought up to date, or this few once the
// watcher has nothing left to do. Its journal is trimmed then too.
constexpr int64_t kChangesPerNameCopy = 20000;
constexpr int64_t kIdleChangesPerNameCopy = 1000;

// The roots that need a tree of their own: one that a walk of another root
// reaches is left to that one (shortest roots first).
std::vector<WatchRoot> outermostRoots(std::vector<WatchRoot> roots) {
  std::stable_sort(roots.begin(), roots.end(), [](const WatchRoot& a, const WatchRoot& b) {
    return a.options.root.size() < b.options.root.size();
  });
  std::vector<WatchRoot> kept;
  for (WatchRoot& root : roots) {
    if (root.options.root.empty() || kept.size() >= kMaxWatchedTrees) continue;
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const WatchRoot& outer) {
      return treeReaches(outer.options, root.options.root, /*asFolder=*/true);
    });
    if (!covered) kept.push_back(std::move(root));
  }
  return kept;
}

std::vector<ScanOptions> optionsOf(const std::vector<WatchRoot>& roots) {
  std::vector<ScanOptions> out;
  for (const WatchRoot& root : roots) out.push_back(root.options);
  return out;
}

std::vector<NativeString> rootsOf(const std::vector<WatchRoot>& roots) {
  std::vector<NativeString> out;
  for (const WatchRoot& root : roots) out.push_back(root.options.root);
  return out;
}

}  // namespace

WatcherSeam& watcherSeam() {
  static WatcherSeam live;
  return live;
}

// What the watcher's thread holds while it runs.
struct Watcher::Session {
  Session(SettleTimes times, const std::vector<WatchRoot>& roots, Database& db, const std::string& databasePath,
          WatchState& state)
      : pending(times, rootsOf(roots)), applier(db, optionsOf(roots), databasePath, state) {}

  ChangeSourceHandle handle = nullptr;
  bool sourceBroken = false;  // no change comes any more: only wake-ups
  PendingChanges pending;
  ChangeApplier applier;
  std::vector<ChangeEvent> events;  // reused for every wait
};

Watcher::Watcher(Database& db, WatchState& state, WatchSettings settings)
    : db_(db), state_(state), settings_(std::move(settings)) {}

Watcher::~Watcher() { stop(); }

bool Watcher::start(std::vector<WatchRoot> roots, const std::string& databasePath, bool holdWrites) {
  if (running()) return false;
  roots_ = outermostRoots(std::move(roots));
  databasePath_ = databasePath;
  access_ = watcherSeam().changeSource;
  stopRequested_.store(false);
  writesAllowed_.store(!holdWrites);
  wake_.clear();
  state_.ready.store(false);
  state_.idle.store(false);
  state_.watching.store(false);
  state_.rescanning.store(false);
  state_.applied.store(0);
  appliedAtNameCopy_ = 0;
  state_.filesRead.store(0);
  state_.limitReached.store(false);
  state_.setNotice(std::string());
  state_.running.store(true);
  try {
    thread_ = std::thread(&Watcher::run, this);
  } catch (const std::system_error&) {
    state_.running.store(false);
    roots_.clear();
    return false;
  }
  return true;
}

void Watcher::startWriting() {
  writesAllowed_.store(true);
  wake_.raise();
}

void Watcher::stop() {
  stopRequested_.store(true);
  // After the flag: a rescan that begins meanwhile sees the flag, one that
  // runs sees its cancel.
  rescanState_.cancelRequested.store(true);
  wake_.raise();
  if (thread_.joinable()) thread_.join();
  roots_.clear();
  state_.running.store(false);
}

void Watcher::postContent(int64_t id, std::string text) {
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.emplace_back(id, std::move(text));
  }
  wake_.raise();
}

void Watcher::nudge() { wake_.raise(); }

WatchClock::time_point Watcher::now() const { return settings_.clock ? settings_.clock() : WatchClock::now(); }

void Watcher::run() {
  if (settings_.background) lowerThreadPriority();
  Session session(settings_.settle, roots_, db_, databasePath_, state_);
  std::vector<WatchedTree> trees;
  for (const WatchRoot& root : roots_) {
    const bool skipSystem = root.options.skipSystem;
    trees.push_back({root.options.root, [skipSystem](NativeStringView name) {
                       return shouldSkipDirectory(name, skipSystem);
                     }});
  }
  session.handle = access_.open ? access_.open(trees, stopRequested_, wake_) : nullptr;
  session.sourceBroken = session.handle == nullptr;
  state_.watching.store(!session.sourceBroken);
  state_.ready.store(true);

  gatherUntilWritable(session);
  for (size_t tree = 0; tree < roots_.size(); ++tree) {
    if (roots_[tree].rescanFirst) session.pending.addRescan(tree, roots_[tree].options.root);
  }
  while (!stopping()) {
    // Lowered before anything is looked at: a raise from now on ends the
    // next wait at once.
    wake_.clear();
    if (stopping()) break;
    applyReady(session);
    if (stopping()) break;
    keepNameCopy(session);
    waitForChanges(session);
  }
  if (session.handle) access_.close(session.handle);
  state_.watching.store(false);
  state_.rescanning.store(false);
  state_.idle.store(false);
}

void Watcher::keepNameCopy(Session& session) {
  const int64_t since = state_.applied.load() - appliedAtNameCopy_;
  if (since < kChangesPerNameCopy && (since < kIdleChangesPerNameCopy || !session.pending.empty())) return;
  refreshNameSnapshot(db_.writerHandle(), &stopRequested_);
  appliedAtNameCopy_ = state_.applied.load();
}

void Watcher::gatherUntilWritable(Session& session) {
  while (!stopping() && !writesAllowed_.load()) {
    wake_.clear();
    if (stopping() || writesAllowed_.load()) return;
    session.events.clear();
    if (session.sourceBroken) {
      wake_.wait(-1);
    } else if (!access_.wait(session.handle, session.events, -1)) {
      session.sourceBroken = true;
      state_.watching.store(false);
    }
    take(session, session.events);
  }
}

void Watcher::take(Session& session, std::vector<ChangeEvent>& events) {
  if (events.empty()) return;
  state_.idle.store(false);
  const WatchClock::time_point seen = now();
  for (const ChangeEvent& event : events) {
    if (settings_.onChange) settings_.onChange(event);
    if (event.kind == ChangeKind::kLost && event.reason == LossReason::kWatchLimit && !state_.limitReached.load()) {
      state_.setNotice(watchLimitAdvice());
      state_.limitReached.store(true);
    }
    session.pending.add(event, seen);
  }
  events.clear();
}

void Watcher::drain(Session& session) {
  if (session.sourceBroken) return;
  session.events.clear();
  if (!access_.wait(session.handle, session.events, 0)) {
    session.sourceBroken = true;
    state_.watching.store(false);
  }
  take(session, session.events);
}

void Watcher::waitForChanges(Session& session) {
  int timeoutMs = -1;
  bool posted;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted = !posted_.empty();
  }
  WatchClock::time_point due;
  if (posted || session.pending.hasUrgent()) {
    timeoutMs = 0;
  } else if (session.pending.nextDue(due) && !settings_.clock) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now()).count();
    timeoutMs = static_cast<int>(std::clamp<int64_t>(left, 0, kLongestSleepMs));
  }
  state_.idle.store(!posted && session.pending.empty());
  session.events.clear();
  if (session.sourceBroken) {
    wake_.wait(timeoutMs);
  } else if (!access_.wait(session.handle, session.events, timeoutMs)) {
    session.sourceBroken = true;
    state_.watching.store(false);
  }
  take(session, session.events);
}

void Watcher::applyReady(Session& session) {
  applyPosted(session);
  applyMoves(session);
  applyRescans(session);
  applyDueChecks(session);
}

void Watcher::applyPosted(Session&) {
  std::vector<std::pair<int64_t, std::string>> items;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    items.swap(posted_);
  }
  if (items.empty()) return;
  WriteBatch batch(db_, kWritesPerTransaction);
  batch.start();
  for (const auto& [id, text] : items) {
    db_.updateContent(id, text);
    batch.count(1);
  }
  batch.finish();
}

void Watcher::applyMoves(Session& session) {
  PathMove move;
  if (!session.pending.takeMove(move)) return;
  // Committed before anything is looked at: the lookups read through
  // another connection, which sees only what is committed.
  WriteBatch batch(db_, kWritesPerTransaction);
  batch.start();
  do {
    session.applier.move(move, batch, session.pending, now());
  } while (!stopping() && session.pending.takeMove(move));
  batch.finish();
}

void Watcher::applyRescans(Session& session) {
  for (const FolderRescan& request : session.pending.takeRescans()) {
    if (stopping()) return;
    rescan(session, request.tree, request.folder);
  }
}

void Watcher::rescan(Session& session, size_t tree, const NativeString& folder) {
  // Everything waiting below the folder happened before the walk looks.
  session.pending.dropUnder(folder);
  ScanOptions options = roots_[tree].options;
  const bool wholeTree = folder == options.root;
  options.root = folder;
  options.rootIsSubfolder = !wholeTree;
  options.useUsn = options.useUsn && wholeTree;
  options.refreshNameCopy = false;  // keepNameCopy's work
  // Cleared before the stop flag is looked at: a stop from now on cancels.
  rescanState_.cancelRequested.store(false);
  if (stopping()) return;
  rescanState_.scanned.store(0);
  rescanState_.indexed.store(0);
  rescanState_.unchanged.store(0);
  rescanState_.removed.store(0);
  state_.rescanning.store(true);
  {
    // The scan's own pipeline, run on this thread: the same walk, workers
    // and writer, and the removal of what the walk no longer finds.
    Indexer rescanner(db_, rescanState_);
    rescanner.run(options);
  }
  state_.rescanning.store(false);
  state_.applied.fetch_add(rescanState_.indexed.load() - rescanState_.unchanged.load() + rescanState_.removed.load());
}

void Watcher::applyDueChecks(Session& session) {
  std::vector<PathCheck> checks;
  session.pending.takeDue(now(), kChecksPerRound, checks);
  if (checks.empty()) return;
  std::vector<CheckOutcome> outcomes;
  std::vector<CheckOutcome> walks;
  size_t textBytes = 0;
  const auto writeOutcomes = [&] {
    if (outcomes.empty()) return;
    WriteBatch batch(db_, kWritesPerTransaction);
    batch.start();
    session.applier.writeAll(outcomes, batch);
    batch.finish();
    outcomes.clear();
    textBytes = 0;
  };
  for (const PathCheck& check : checks) {
    if (stopping()) break;
    CheckOutcome outcome = session.applier.look(check);
    if (outcome.action == CheckOutcome::Action::kWalk) {
      walks.push_back(std::move(outcome));
    } else if (outcome.action != CheckOutcome::Action::kNothing) {
      textBytes += outcome.file.record.content.size();
      outcomes.push_back(std::move(outcome));
      if (textBytes >= kRoundTextBytes) writeOutcomes();
    }
    // Keeps the system's queue of changes short while files are read.
    drain(session);
  }
  // What was read is written even when stopping: the files are read already.
  writeOutcomes();
  for (const CheckOutcome& walk : walks) {
    if (stopping()) return;
    // A file that became a folder: its row goes, the folder is walked.
    WriteBatch batch(db_, kWritesPerTransaction);
    batch.start();
    session.applier.removeExact(walk.path, batch);
    batch.finish();
    rescan(session, walk.tree, walk.path);
  }
}
