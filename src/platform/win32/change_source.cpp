#include "platform/change_source.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_source_os.h"
#include "platform/win32/win32_files.h"

namespace {

// Names made, deleted and renamed (files and folders), and files written,
// resized or given new attributes or times.
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION;
// The most a reply may hold (also the limit for folders on network shares).
// A burst that does not fit overflows: a reply of zero bytes.
constexpr DWORD kReplyBytes = 64 * 1024;

// One tree's recursive watch on its root, with its outstanding read.
struct TreeWatch {
  size_t tree = 0;
  NativeString root;
  WinHandle folder;
  WinHandle done;  // signalled when the read completes
  OVERLAPPED overlapped{};
  std::unique_ptr<DWORD[]> reply;  // DWORD-aligned, as the records need
  bool reading = false;
  bool broken = false;  // the root went away or cannot be read any more

  ~TreeWatch() {
    if (!reading) return;
    // The system writes into `reply` until the read has ended: cancel it
    // and wait for the end before the buffer goes.
    DWORD bytes = 0;
    CancelIoEx(folder.get(), &overlapped);
    GetOverlappedResult(folder.get(), &overlapped, &bytes, TRUE);
  }
};

struct DirectorySource {
  WakeSignal* wake = nullptr;
  std::vector<WatchedTree> trees;
  std::vector<std::unique_ptr<TreeWatch>> watches;
};

ChangeEvent makeEvent(ChangeKind kind, size_t tree, NativeString path) {
  ChangeEvent event;
  event.kind = kind;
  event.tree = tree;
  event.path = std::move(path);
  return event;
}

bool startRead(TreeWatch& watch) {
  watch.overlapped = OVERLAPPED{};
  watch.overlapped.hEvent = watch.done.get();
  ResetEvent(watch.done.get());
  watch.reading = ReadDirectoryChangesW(watch.folder.get(), watch.reply.get(), kReplyBytes, /*bWatchSubtree=*/TRUE,
                                        kNotifyFilter, nullptr, &watch.overlapped, nullptr) != FALSE;
  if (!watch.reading) watch.broken = true;
  return watch.reading;
}

std::unique_ptr<TreeWatch> openWatch(size_t tree, const NativeString& root) {
  auto watch = std::make_unique<TreeWatch>();
  watch->tree = tree;
  watch->root = root;
  // The root is what the user chose: a link there is followed, as the walk
  // does. Changes below it are reported for the folders it holds, never
  // through the links among them.
  watch->folder.reset(CreateFileW(extendedPath(root).c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  watch->done.reset(CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE, nullptr));
  if (!watch->folder.valid() || !watch->done.valid()) return nullptr;
  watch->reply = std::make_unique<DWORD[]>(kReplyBytes / sizeof(DWORD));
  if (!startRead(*watch)) return nullptr;
  return watch;
}

// True when a folder between the root and the entry's own name is one the
// tree's rule skips: nothing there is watched.
bool underSkippedFolder(const WatchedTree& rule, NativeStringView relative) {
  if (!rule.skipFolder) return false;
  size_t start = 0;
  for (size_t slash = relative.find(L'\\'); slash != NativeStringView::npos; slash = relative.find(L'\\', start)) {
    if (rule.skipFolder(relative.substr(start, slash - start))) return true;
    start = slash + 1;
  }
  return false;
}

// Turns one reply into events. A rename comes as its old name followed by
// its new name; a half whose other half lies in a skipped folder is a
// removal or an arrival.
void readReply(const TreeWatch& watch, const WatchedTree& rule, DWORD bytes, std::vector<ChangeEvent>& out) {
  const auto* base = reinterpret_cast<const unsigned char*>(watch.reply.get());
  bool haveOldName = false;
  NativeString oldName;
  for (DWORD offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= bytes;) {
    const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
    const NativeStringView relative(info->FileName, info->FileNameLength / sizeof(WCHAR));
    const bool skipped = underSkippedFolder(rule, relative);
    NativeString path = joinPath(watch.root, relative);
    switch (info->Action) {
      case FILE_ACTION_ADDED:
        if (!skipped) out.push_back(makeEvent(ChangeKind::kCreated, watch.tree, std::move(path)));
        break;
      case FILE_ACTION_REMOVED:
        if (!skipped) out.push_back(makeEvent(ChangeKind::kRemoved, watch.tree, std::move(path)));
        break;
      case FILE_ACTION_MODIFIED:
        if (!skipped) out.push_back(makeEvent(ChangeKind::kModified, watch.tree, std::move(path)));
        break;
      case FILE_ACTION_RENAMED_OLD_NAME:
        if (haveOldName) out.push_back(makeEvent(ChangeKind::kRemoved, watch.tree, std::move(oldName)));
        haveOldName = !skipped;
        oldName = std::move(path);
        break;
      case FILE_ACTION_RENAMED_NEW_NAME:
        if (haveOldName && !skipped) {
          ChangeEvent moved = makeEvent(ChangeKind::kMoved, watch.tree, std::move(oldName));
          moved.newPath = std::move(path);
          out.push_back(std::move(moved));
        } else if (haveOldName) {
          out.push_back(makeEvent(ChangeKind::kRemoved, watch.tree, std::move(oldName)));
        } else if (!skipped) {
          out.push_back(makeEvent(ChangeKind::kCreated, watch.tree, std::move(path)));
        }
        haveOldName = false;
        break;
      default:
        break;
    }
    if (info->NextEntryOffset == 0) break;
    offset += info->NextEntryOffset;
  }
  if (haveOldName) out.push_back(makeEvent(ChangeKind::kRemoved, watch.tree, std::move(oldName)));
}

// Takes the completed read of `watch` and starts the next one.
void collect(TreeWatch& watch, const WatchedTree& rule, std::vector<ChangeEvent>& out) {
  DWORD bytes = 0;
  const bool ok = GetOverlappedResult(watch.folder.get(), &watch.overlapped, &bytes, FALSE) != FALSE;
  watch.reading = false;
  if (!ok && GetLastError() != ERROR_NOTIFY_ENUM_DIR) {
    watch.broken = true;  // the root was deleted, or access to it was lost
    return;
  }
  if (!ok || bytes == 0) {
    // More changes than the reply holds: which ones is not known.
    ChangeEvent lost = makeEvent(ChangeKind::kLost, watch.tree, watch.root);
    lost.isFolder = true;
    lost.reason = LossReason::kOverflow;
    out.push_back(std::move(lost));
  } else {
    readReply(watch, rule, bytes, out);
  }
  startRead(watch);
}

}  // namespace

ChangeSourceHandle openSystemChangeSource(std::span<const WatchedTree> trees, const std::atomic<bool>& stop,
                                          WakeSignal& wake) {
  if (trees.size() > kMaxWatchedTrees) return nullptr;
  auto source = std::make_unique<DirectorySource>();
  source->wake = &wake;
  source->trees.assign(trees.begin(), trees.end());
  for (size_t tree = 0; tree < trees.size(); ++tree) {
    if (stop.load()) return nullptr;
    // A root that cannot be watched (missing, not a folder) gives no events.
    if (auto watch = openWatch(tree, trees[tree].root)) source->watches.push_back(std::move(watch));
  }
  return source.release();
}

bool waitSystemChangeSource(ChangeSourceHandle handle, std::vector<ChangeEvent>& out, int timeoutMs) {
  auto& source = *static_cast<DirectorySource*>(handle);
  std::vector<HANDLE> handles;
  std::vector<TreeWatch*> waiting;
  for (const auto& watch : source.watches) {
    if (!watch->reading) continue;
    handles.push_back(watch->done.get());
    waiting.push_back(watch.get());
  }
  handles.push_back(reinterpret_cast<HANDLE>(source.wake->nativeHandle()));
  const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, limit);
  if (result == WAIT_FAILED) return false;
  if (result == WAIT_TIMEOUT) return true;
  for (TreeWatch* watch : waiting) {
    if (WaitForSingleObject(watch->done.get(), 0) == WAIT_OBJECT_0) collect(*watch, source.trees[watch->tree], out);
  }
  return true;
}

void closeSystemChangeSource(ChangeSourceHandle handle) { delete static_cast<DirectorySource*>(handle); }

// Windows has no limit of watches: each tree is one.
std::string watchLimitAdvice() { return std::string(); }
