#pragma once

// Watching folder trees for changes: inotify on Linux (one watch per
// folder, added as folders appear), ReadDirectoryChangesW on Windows (one
// recursive watch on each root). A source only says where something
// changed; what is there now the caller learns from the disk.
//
// Links are never followed: a link to a folder is reported as an entry
// that changed, never watched through. Folders that a tree's rule skips are
// not watched, nor is anything below them. Nothing watched is ever opened
// for reading or writing.
//
// The access is a table of functions (no hidden state of its own) so that a
// test can put a scripted source in place of the system's.

#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/wake_signal.h"

enum class ChangeKind {
  kCreated,   // appeared: made, or moved in from outside the trees (a folder with all it holds)
  kModified,  // its data or its metadata changed
  kRemoved,   // gone: deleted, or moved out of the trees
  kMoved,     // renamed or moved within one tree: from `path` to `newPath`
  kLost,      // changes below the folder `path` may have been missed: look at all of it again
};

// Why changes were lost.
enum class LossReason {
  kOverflow,    // the system's queue of changes overflowed (`path` is the tree's root)
  kWatchLimit,  // the per-user limit of watches is reached: `path` and all below it is not watched
};

struct ChangeEvent {
  ChangeKind kind = ChangeKind::kModified;
  size_t tree = 0;  // which of the trees given to open
  NativeString path;
  NativeString newPath;    // kMoved only
  bool isFolder = false;   // the entry is known to be a folder (false: a file, or not known)
  LossReason reason = LossReason::kOverflow;  // kLost only
};

// One tree to watch.
struct WatchedTree {
  NativeString root;
  // True for the name (not the path) of a folder below the root that is not
  // watched, nor anything below it; empty: every folder is watched. Called
  // on the thread that opens and waits.
  std::function<bool(NativeStringView folderName)> skipFolder;
};

// An open source, opaque to everything but the access that opened it.
using ChangeSourceHandle = void*;

struct ChangeSourceAccess {
  // Starts watching `trees` (at most kMaxWatchedTrees). Folders are watched
  // from the root down, `stop` looked at between them: once it is set the
  // source is closed again and null returned. Null also when the system has
  // no watching to give (the events of a root that cannot be watched come
  // as kLost, or not at all for a root that is missing). `wake` must outlive
  // the handle; a raise ends a running wait. Hand the handle to close once.
  std::function<ChangeSourceHandle(std::span<const WatchedTree> trees, const std::atomic<bool>& stop,
                                   WakeSignal& wake)>
      open;
  // Waits up to `timeoutMs` milliseconds (-1: no limit, 0: only what is
  // there) until changes come or the wake signal is raised, and appends the
  // changes to `out` in the order they happened. False once the source has
  // broken down and nothing more will come.
  std::function<bool(ChangeSourceHandle handle, std::vector<ChangeEvent>& out, int timeoutMs)> wait;
  std::function<void(ChangeSourceHandle handle)> close;
};

// Trees one source watches at most (Windows waits on one event per tree).
inline constexpr size_t kMaxWatchedTrees = 32;

// The platform's source.
ChangeSourceAccess systemChangeSource();

// One line for the person at the screen once kWatchLimit came: the limit
// with its value and how to raise it; "" where the system has no such limit.
std::string watchLimitAdvice();
