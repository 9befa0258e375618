#include "scan/usn_enumeration.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "platform/case_fold.h"
#include "scan/file_names.h"
#include "scan/usn_blocked.h"
#include "scan/usn_paths.h"
#include "scan/usn_records.h"

namespace {

// One read buffer for the whole table: each reply carries thousands of
// records, so the number of device calls stays small.
constexpr size_t kReadBufferBytes = 4194304;
// Buckets reserved before the first insert: a volume's table easily holds a
// million entries, and growing the map step by step would rehash it often.
constexpr size_t kNodeBuckets = 0x100000;
// Files outside the root that are named in the log; the rest are counted.
constexpr uint64_t kLoggedFilterSkips = 3;

std::mutex g_accessMutex;

// GUARDED_BY(g_accessMutex)
NtfsVolumeAccess& accessSlot() {
  static NtfsVolumeAccess access = systemNtfsVolumeAccess();
  return access;
}

NtfsVolumeAccess currentAccess() {
  std::lock_guard<std::mutex> lock(g_accessMutex);
  return accessSlot();
}

bool isAsciiLetter(NativeChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNtfsVolumeWith(const NtfsVolumeAccess& access, const NativeString& root, NativeString& volumeRoot,
                      NativeString& devicePath) {
  // "D:" alone or "D:folder" is relative to the drive's current folder,
  // which the table cannot tell: only "D:\..." and "D:/..." qualify.
  if (root.size() <= 2 || !isAsciiLetter(root[0]) || root[1] != TW_NATIVE(':')) return false;
  if (root[2] != TW_NATIVE('\\') && root[2] != TW_NATIVE('/')) return false;
  NativeString candidateRoot{root[0], TW_NATIVE(':'), TW_NATIVE('\\')};
  NativeString fileSystem;
  if (!access.fileSystemName || !access.fileSystemName(candidateRoot, fileSystem)) return false;
  if (toLower(fileSystem) != TW_NATIVE("ntfs")) return false;
  volumeRoot = std::move(candidateRoot);
  devicePath = NativeString(TW_NATIVE("\\\\.\\")) + root[0] + TW_NATIVE(':');
  return true;
}

// The open volume device; closed exactly once, at close() or at the end of
// the scope.
class VolumeDevice {
 public:
  explicit VolumeDevice(const NtfsVolumeAccess& access) : access_(access) {}
  ~VolumeDevice() { close(); }
  VolumeDevice(const VolumeDevice&) = delete;
  VolumeDevice& operator=(const VolumeDevice&) = delete;

  bool open(const NativeString& devicePath, uint32_t& error) {
    error = 0;
    open_ = access_.openVolume && access_.openVolume(devicePath, handle_, error);
    return open_;
  }
  NtfsVolumeHandle handle() const { return handle_; }
  void close() {
    if (!open_) return;
    open_ = false;
    if (access_.closeVolume) access_.closeVolume(handle_);
  }

 private:
  const NtfsVolumeAccess& access_;
  NtfsVolumeHandle handle_ = nullptr;
  bool open_ = false;
};

struct UsnCounters {
  uint64_t records = 0;
  uint64_t nodes = 0;
  uint64_t resolved = 0;
  uint64_t resolveFailed = 0;
  uint64_t filterSkipped = 0;
  uint64_t blockedSkipped = 0;
  uint64_t emitted = 0;
};

// Reads the whole table into `nodes`, counting the stored records. No
// cancel check: the table is read to its end. False, with the failed call's
// error code (0 for an empty or stalled reply), when reading stopped before
// any entry was stored; a failure after that keeps what was read.
bool readMasterFileTable(const NtfsVolumeAccess& access, NtfsVolumeHandle volume, UsnNodeMap& nodes,
                         uint64_t& records, uint32_t& error, bool& complete) {
  complete = false;
  if (!access.enumUsnData) return false;
  std::vector<unsigned char> buffer(kReadBufferBytes);  // zero-filled once
  UsnEnumRequest request;
  while (true) {
    size_t replyBytes = 0;
    uint32_t callError = 0;
    const bool ok = access.enumUsnData(volume, request, buffer.data(), buffer.size(), replyBytes, callError);
    if (!ok && callError == kNtfsErrorHandleEof) {
      complete = true;  // the only way to know that no record was left out
      return true;
    }
    if (!ok || replyBytes <= kUsnReplyHeaderBytes) {
      error = ok ? 0 : callError;
      return !nodes.empty();
    }
    replyBytes = std::min(replyBytes, buffer.size());
    const uint64_t next = usnReplyNextStart(buffer.data(), replyBytes);
    records += parseUsnRecords(buffer.data(), replyBytes, nodes);
    // The same start number again would bring the same reply forever.
    if (next == request.startFileReferenceNumber) {
      error = 0;
      return !nodes.empty();
    }
    request.startFileReferenceNumber = next;
  }
}

// What the emit loop needs to know about the scan besides the table.
struct EmitScope {
  NativeString volumeRoot;
  NativeString lowerFilterRoot;  // the normalized root, lower-cased
  bool useFilter = false;
  bool skipSystem = false;
};

Candidate makeCandidate(NativeString path, const UsnNode& node, const NativeString& volumeRoot) {
  Candidate candidate;
  candidate.parent = usnParentOf(path, volumeRoot);
  candidate.path = std::move(path);
  candidate.name = node.name;
  candidate.ext = extensionOf(node.name);
  candidate.size = 0;
  candidate.modified = node.timestamp;
  candidate.created = 0;
  candidate.needsStat = true;  // the table gives no size; the worker reads it
  candidate.cloud = false;
  return candidate;
}

// Builds the path of every file in `nodes`, filters it and pushes it. Stops
// at a cancel or a refused push, and then returns false.
bool emitCandidates(const UsnNodeMap& nodes, const EmitScope& scope, BlockingQueue<Candidate>& queue,
                    ScanState& state, UsnCounters& counters) {
  std::vector<const NativeString*> chain;
  NativeString path;
  for (const auto& [reference, node] : nodes) {
    if (state.cancelRequested.load()) return false;
    // Folders give no candidates; "$" names are the volume's own metadata.
    if (node.isDir || (!node.name.empty() && node.name[0] == TW_NATIVE('$'))) continue;
    if (!resolveUsnPath(nodes, reference, scope.volumeRoot, chain, path)) {
      ++counters.resolveFailed;
      continue;
    }
    ++counters.resolved;
    const NativeString lowerPath = (scope.useFilter || scope.skipSystem) ? toLower(path) : NativeString();
    if (scope.useFilter && lowerPath.compare(0, scope.lowerFilterRoot.size(), scope.lowerFilterRoot) != 0) {
      ++counters.filterSkipped;
      if (counters.filterSkipped <= kLoggedFilterSkips) appendLog("usn filter skip " + nativeToUtf8(path));
      continue;
    }
    if (scope.skipSystem && containsBlockedFragment(lowerPath)) {
      ++counters.blockedSkipped;
      continue;
    }
    if (!queue.push(makeCandidate(std::move(path), node, scope.volumeRoot))) return false;
    state.scanned.fetch_add(1);
    ++counters.emitted;
  }
  return true;
}

std::string finalLine(const UsnCounters& c) {
  return "usn ok records=" + std::to_string(c.records) + " nodes=" + std::to_string(c.nodes) +
         " resolved=" + std::to_string(c.resolved) + " resolveFailed=" + std::to_string(c.resolveFailed) +
         " filterSkipped=" + std::to_string(c.filterSkipped) +
         " blockedSkipped=" + std::to_string(c.blockedSkipped) + " emitted=" + std::to_string(c.emitted);
}

}  // namespace

bool isNtfsVolume(const NativeString& root, NativeString& volumeRoot, NativeString& devicePath) {
  return isNtfsVolumeWith(currentAccess(), root, volumeRoot, devicePath);
}

void setNtfsVolumeAccess(NtfsVolumeAccess access) {
  std::lock_guard<std::mutex> lock(g_accessMutex);
  accessSlot() = std::move(access);
}

void restoreNtfsVolumeAccess() { setNtfsVolumeAccess(systemNtfsVolumeAccess()); }

bool tryEnumerateUsn(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state) {
  bool complete = false;
  return tryEnumerateUsn(options, queue, state, complete);
}

bool tryEnumerateUsn(const ScanOptions& options, BlockingQueue<Candidate>& queue, ScanState& state,
                     bool& complete) {
  complete = false;
  const NtfsVolumeAccess access = currentAccess();
  EmitScope scope;
  NativeString devicePath;
  if (!isNtfsVolumeWith(access, options.root, scope.volumeRoot, devicePath)) return false;
  const NativeString filterRoot = normalizedUsnRoot(options.root);
  // A root with "." or ".." (or the like) never matches the table's paths;
  // the walk lets the system resolve it instead.
  if (!isTableComparableRoot(filterRoot)) return false;

  UsnNodeMap nodes;
  UsnCounters counters;
  bool wholeTable = false;
  {
    VolumeDevice device(access);
    uint32_t error = 0;
    if (!device.open(devicePath, error)) {
      appendLog("usn open failed err=" + std::to_string(error));
      return false;
    }
    nodes.reserve(kNodeBuckets);
    const bool read = readMasterFileTable(access, device.handle(), nodes, counters.records, error, wholeTable);
    device.close();  // before any path is built
    if (!read) {
      appendLog("usn enum failed err=" + std::to_string(error));
      return false;
    }
  }
  counters.nodes = nodes.size();

  state.setMessage("NTFS USN " + nativeToUtf8(scope.volumeRoot));
  scope.lowerFilterRoot = toLower(filterRoot);
  scope.useFilter = scope.lowerFilterRoot != toLower(scope.volumeRoot);
  scope.skipSystem = options.skipSystem;
  appendLog("usn nodes=" + std::to_string(counters.nodes) + " filter=" + nativeToUtf8(filterRoot) +
            " useFilter=" + (scope.useFilter ? "1" : "0"));

  const bool emittedAll = emitCandidates(nodes, scope, queue, state, counters);
  appendLog(finalLine(counters));
  // A file whose path could not be built may still lie under the root.
  complete = wholeTable && emittedAll && counters.resolveFailed == 0;
  return true;
}
