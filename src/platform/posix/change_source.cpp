#include "platform/change_source.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/change_source_os.h"
#include "platform/dir_list.h"
#include "platform/file_read.h"
#include "platform/posix/long_path.h"

namespace {

// What every folder's watch reports: entries made, deleted, moved in or
// out, and files written or given new metadata. Never through a link
// (IN_DONT_FOLLOW, IN_ONLYDIR), and nothing more about a file once it is
// unlinked (IN_EXCL_UNLINK: a deleted file still open and written).
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// One read takes many events at once; each is 16 bytes and a name of at
// most NAME_MAX + 1 bytes.
constexpr size_t kReadBufferBytes = 64 * 1024;
// Reads one wait makes at most (4 MiB of events), so that a flood of
// changes still returns to the caller now and then.
constexpr int kReadsPerWait = 64;
// How long the first half of a move waits for its second half before the
// entry counts as moved out of the trees. The kernel queues both halves
// within one rename; this only covers a read that split them.
constexpr int kMovePairWaitMs = 10;

constexpr const char* kMaxWatchesFile = "/proc/sys/fs/inotify/max_user_watches";
// Suggested when the limit is lower: enough for a large home folder.
constexpr uint64_t kSuggestedWatches = 524288;

struct Watch {
  size_t tree = 0;
  NativeString path;  // the folder, spelled from its tree's root
};

// The first half of a move, waiting for its second.
struct MovedFrom {
  uint32_t cookie = 0;
  ChangeEvent event;  // as a removal, should no second half come
};

struct InotifySource {
  int fd = -1;
  WakeSignal* wake = nullptr;
  std::vector<WatchedTree> trees;
  std::unordered_map<int, Watch> watches;  // by watch descriptor
  std::vector<ChangeEvent> found;          // while watching the trees: handed out by the next wait
  std::vector<MovedFrom> movedFrom;
  std::unique_ptr<char[]> buffer;

  ~InotifySource() {
    if (fd >= 0) ::close(fd);
  }
};

ChangeEvent makeEvent(ChangeKind kind, size_t tree, NativeString path, bool isFolder) {
  ChangeEvent event;
  event.kind = kind;
  event.tree = tree;
  event.path = std::move(path);
  event.isFolder = isFolder;
  return event;
}

ChangeEvent lostEvent(size_t tree, NativeString folder, LossReason reason) {
  ChangeEvent event = makeEvent(ChangeKind::kLost, tree, std::move(folder), /*isFolder=*/true);
  event.reason = reason;
  return event;
}

bool skips(const InotifySource& source, size_t tree, NativeStringView name) {
  const WatchedTree& rule = source.trees[tree];
  return rule.skipFolder && rule.skipFolder(name);
}

bool isUnder(const NativeString& path, const NativeString& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

// Adds the watch of one folder; -1 with errno on failure. A tree's root is
// what the user chose, so a link there is followed (as the walk does); no
// other folder is watched through a link.
int addWatch(int fd, const NativeString& path, bool isRoot) {
  const uint32_t mask = isRoot ? (kWatchMask & ~IN_DONT_FOLLOW) : kWatchMask;
  const ResolvedPath resolved(path);
  if (!resolved.ok()) return -1;
  if (resolved.dirFd() == AT_FDCWD) return ::inotify_add_watch(fd, path.c_str(), mask);
  // Longer than one call takes: opened in steps (never through a link
  // below the root) and watched by the name of its descriptor, which the
  // kernel resolves to the folder itself.
  const int folder =
      openRetrying(resolved.dirFd(), resolved.rest(), O_PATH | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
  if (folder < 0) return -1;
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(folder);
  const int wd = ::inotify_add_watch(fd, byDescriptor.c_str(), mask & ~IN_DONT_FOLLOW);
  const int savedErrno = errno;
  ::close(folder);
  errno = savedErrno;
  return wd;
}

// Watches `top` and every folder below it that the tree's rule does not
// skip, from the top down; each watch is added before its folder is listed,
// so a folder made meanwhile is either listed or reported. At the per-user
// limit it stops and reports `top` as lost, to be looked at whole. False
// when `stop` was set.
bool watchFolders(InotifySource& source, size_t tree, const NativeString& top, bool topIsRoot,
                  const std::atomic<bool>* stop, std::vector<ChangeEvent>& out) {
  std::vector<NativeString> pending{top};
  bool isRoot = topIsRoot;
  while (!pending.empty()) {
    if (stop && stop->load()) return false;
    const NativeString dir = std::move(pending.back());
    pending.pop_back();
    const bool root = isRoot;
    isRoot = false;
    DirectoryListing listing(dir, /*followFinalLink=*/root);
    // Gone meanwhile, a link, not a folder, no permission: nothing below it.
    // Below a root, the walk does not enter virtual file systems, and
    // neither does this.
    if (!listing.isOpen() || (!root && listing.onVirtualFileSystem())) continue;
    const int wd = addWatch(source.fd, dir, root);
    if (wd < 0) {
      if (errno == ENOSPC) {
        out.push_back(lostEvent(tree, top, LossReason::kWatchLimit));
        return true;
      }
      continue;
    }
    // The same folder a second time (a bind mount inside itself, or trees
    // that overlap): watched and entered once.
    if (!source.watches.try_emplace(wd, Watch{tree, dir}).second) continue;
    DirEntry entry;
    while (listing.next(entry)) {
      if (entry.kind == EntryKind::Directory && !skips(source, tree, entry.name)) {
        pending.push_back(joinPath(dir, entry.name));
      }
    }
  }
  return true;
}

// A folder moved within the watched trees keeps its watches (they follow the
// folder); their paths, and those of every folder below, follow the move.
void renameWatches(InotifySource& source, const NativeString& from, const NativeString& to, size_t tree) {
  for (auto& [wd, watch] : source.watches) {
    if (watch.path == from) {
      watch.path = to;
    } else if (isUnder(watch.path, from)) {
      watch.path = to + watch.path.substr(from.size());
    } else {
      continue;
    }
    watch.tree = tree;
  }
}

// A folder that left the watched trees (moved out, or renamed to a skipped
// name): its watches and those below it go.
void unwatchFolders(InotifySource& source, const NativeString& folder) {
  for (auto it = source.watches.begin(); it != source.watches.end();) {
    if (it->second.path == folder || isUnder(it->second.path, folder)) {
      ::inotify_rm_watch(source.fd, it->first);
      it = source.watches.erase(it);
    } else {
      ++it;
    }
  }
}

void finishMove(InotifySource& source, MovedFrom from, size_t tree, const NativeString& to, bool isFolder,
                std::vector<ChangeEvent>& out) {
  ChangeEvent& removed = from.event;
  if (removed.tree == tree) {
    if (isFolder) renameWatches(source, removed.path, to, tree);
    ChangeEvent moved = makeEvent(ChangeKind::kMoved, tree, std::move(removed.path), isFolder);
    moved.newPath = to;
    out.push_back(std::move(moved));
    return;
  }
  // From one tree into another: gone from the first, new in the second.
  if (isFolder) renameWatches(source, removed.path, to, tree);
  out.push_back(std::move(removed));
  out.push_back(makeEvent(ChangeKind::kCreated, tree, to, isFolder));
}

void handleMovedTo(InotifySource& source, const inotify_event& event, const Watch& watch, const NativeString& path,
                   std::vector<ChangeEvent>& out) {
  const bool isFolder = (event.mask & IN_ISDIR) != 0;
  auto pair = std::find_if(source.movedFrom.begin(), source.movedFrom.end(),
                           [&](const MovedFrom& from) { return from.cookie == event.cookie; });
  const bool paired = pair != source.movedFrom.end();
  MovedFrom from;
  if (paired) {
    from = std::move(*pair);
    source.movedFrom.erase(pair);
  }
  if (isFolder && skips(source, watch.tree, event.name)) {
    // Renamed to a name that is skipped: it leaves what is watched.
    if (paired) {
      unwatchFolders(source, from.event.path);
      out.push_back(std::move(from.event));
    }
    return;
  }
  if (paired) {
    finishMove(source, std::move(from), watch.tree, path, isFolder, out);
    return;
  }
  // Moved in from outside the trees (or from a skipped folder).
  if (isFolder) watchFolders(source, watch.tree, path, /*topIsRoot=*/false, nullptr, out);
  out.push_back(makeEvent(ChangeKind::kCreated, watch.tree, path, isFolder));
}

void handleEvent(InotifySource& source, const inotify_event& event, std::vector<ChangeEvent>& out) {
  if (event.mask & IN_Q_OVERFLOW) {
    for (size_t tree = 0; tree < source.trees.size(); ++tree) {
      out.push_back(lostEvent(tree, source.trees[tree].root, LossReason::kOverflow));
    }
    return;
  }
  const auto found = source.watches.find(event.wd);
  if (found == source.watches.end()) return;  // a watch already taken away
  if (event.mask & IN_IGNORED) {
    source.watches.erase(found);
    return;
  }
  if (event.len == 0 || event.name[0] == '\0') return;  // about the watched folder itself
  const Watch watch = found->second;  // a copy: the handlers below change the table
  const bool isFolder = (event.mask & IN_ISDIR) != 0;
  const NativeString path = joinPath(watch.path, event.name);

  if (event.mask & IN_MOVED_TO) {
    handleMovedTo(source, event, watch, path, out);
    return;
  }
  // A folder the rule skips is neither watched nor reported, whatever
  // happens to it; only a rename to another name brings it in (above).
  if (isFolder && skips(source, watch.tree, event.name)) return;
  if (event.mask & IN_MOVED_FROM) {
    source.movedFrom.push_back({event.cookie, makeEvent(ChangeKind::kRemoved, watch.tree, path, isFolder)});
  } else if (event.mask & IN_CREATE) {
    if (isFolder) watchFolders(source, watch.tree, path, /*topIsRoot=*/false, nullptr, out);
    out.push_back(makeEvent(ChangeKind::kCreated, watch.tree, path, isFolder));
  } else if (event.mask & IN_DELETE) {
    out.push_back(makeEvent(ChangeKind::kRemoved, watch.tree, path, isFolder));
  } else if (!isFolder && (event.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB))) {
    out.push_back(makeEvent(ChangeKind::kModified, watch.tree, path, /*isFolder=*/false));
  }
}

// Reads and handles what the queue holds, up to kReadsPerWait reads. False
// when reading fails for good.
bool drainEvents(InotifySource& source, std::vector<ChangeEvent>& out) {
  for (int reads = 0; reads < kReadsPerWait; ++reads) {
    const ssize_t got = ::read(source.fd, source.buffer.get(), kReadBufferBytes);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;
    for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(source.buffer.get() + at);
      handleEvent(source, *event, out);
      at += sizeof(inotify_event) + event->len;
    }
  }
  return true;
}

bool waitReadable(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, timeoutMs) > 0 && (entry.revents & POLLIN) != 0;
}

// First halves left without their second: moved out of the trees.
void flushMovedOut(InotifySource& source, std::vector<ChangeEvent>& out) {
  for (MovedFrom& from : source.movedFrom) {
    if (from.event.isFolder) unwatchFolders(source, from.event.path);
    out.push_back(std::move(from.event));
  }
  source.movedFrom.clear();
}

}  // namespace

ChangeSourceHandle openSystemChangeSource(std::span<const WatchedTree> trees, const std::atomic<bool>& stop,
                                          WakeSignal& wake) {
  if (trees.size() > kMaxWatchedTrees) return nullptr;
  auto source = std::make_unique<InotifySource>();
  source->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (source->fd < 0) return nullptr;
  source->wake = &wake;
  source->trees.assign(trees.begin(), trees.end());
  source->buffer = std::make_unique<char[]>(kReadBufferBytes);
  for (size_t tree = 0; tree < trees.size(); ++tree) {
    if (!watchFolders(*source, tree, trees[tree].root, /*topIsRoot=*/true, &stop, source->found)) return nullptr;
  }
  return source.release();
}

bool waitSystemChangeSource(ChangeSourceHandle handle, std::vector<ChangeEvent>& out, int timeoutMs) {
  auto& source = *static_cast<InotifySource*>(handle);
  if (!source.found.empty()) {
    for (ChangeEvent& event : source.found) out.push_back(std::move(event));
    source.found.clear();
    timeoutMs = 0;
  }
  pollfd entries[2] = {{source.fd, POLLIN, 0},
                       {static_cast<int>(source.wake->nativeHandle()), POLLIN, 0}};
  const int ready = ::poll(entries, 2, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0 || !(entries[0].revents & POLLIN)) return true;
  if (!drainEvents(source, out)) return false;
  if (!source.movedFrom.empty() && waitReadable(source.fd, kMovePairWaitMs) && !drainEvents(source, out)) {
    return false;
  }
  flushMovedOut(source, out);
  return true;
}

void closeSystemChangeSource(ChangeSourceHandle handle) { delete static_cast<InotifySource*>(handle); }

std::string watchLimitAdvice() {
  std::string text;
  uint64_t limit = 0;
  if (readFilePrefix(kMaxWatchesFile, 64, text)) limit = std::strtoull(text.c_str(), nullptr, 10);
  const uint64_t suggested = std::max(kSuggestedWatches, limit * 2);
  std::string advice = "Watching stopped at the system's limit of ";
  advice += limit > 0 ? std::to_string(limit) : std::string("its");
  advice += " folders (fs.inotify.max_user_watches): changes in the folders beyond it are not seen. ";
  advice += "Raise it with: sudo sysctl fs.inotify.max_user_watches=" + std::to_string(suggested);
  return advice;
}
