#include "extract/open_file_vfs.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr const char* kVfsName = "tarnwick-open-file";
constexpr const char* kNamePrefix = "/tarnwick-open-file/";
// Reported to SQLite as the file's sector size: a common disk block.
constexpr int kSectorSize = 4096;

// The files reachable through the VFS, by the names handed out.
std::mutex g_filesMutex;
std::unordered_map<std::string, const ReadOnlyFile*> g_files;  // GUARDED_BY(g_filesMutex)
std::atomic<uint64_t> g_nameCounter{0};

const ReadOnlyFile* findFile(const char* name) {
  std::lock_guard<std::mutex> lock(g_filesMutex);
  const auto it = g_files.find(name);
  return it == g_files.end() ? nullptr : it->second;
}

// One open database file: SQLite's record first, so SQLite's pointer to it
// is a pointer to this.
struct OpenFile {
  sqlite3_file base;
  const ReadOnlyFile* file;
};

const ReadOnlyFile& fileOf(sqlite3_file* file) { return *reinterpret_cast<OpenFile*>(file)->file; }

sqlite3_vfs* defaultVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int fileClose(sqlite3_file*) { return SQLITE_OK; }  // the file belongs to the caller

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  const int64_t got = fileOf(file).readAt(static_cast<uint64_t>(offset), buffer, static_cast<size_t>(amount));
  if (got < 0) return SQLITE_IOERR_READ;
  if (got < amount) {
    // SQLite requires the rest zeroed on a short read.
    std::memset(static_cast<char*>(buffer) + got, 0, static_cast<size_t>(amount - got));
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int fileWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int fileTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int fileSync(sqlite3_file*, int) { return SQLITE_READONLY; }

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  const int64_t bytes = fileOf(file).size();
  if (bytes < 0) return SQLITE_IOERR_FSTAT;
  *size = bytes;
  return SQLITE_OK;
}

// No locks: the database is read as an immutable file.
int fileLock(sqlite3_file*, int) { return SQLITE_OK; }
int fileCheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int fileSectorSize(sqlite3_file*) { return kSectorSize; }
int fileCharacteristics(sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; }

// Version 1: no shared memory (no write-ahead log is ever read through
// this) and no memory mapping (every page comes through fileRead).
sqlite3_io_methods makeFileMethods() {
  sqlite3_io_methods methods{};
  methods.iVersion = 1;
  methods.xClose = fileClose;
  methods.xRead = fileRead;
  methods.xWrite = fileWrite;
  methods.xTruncate = fileTruncate;
  methods.xSync = fileSync;
  methods.xFileSize = fileSize;
  methods.xLock = fileLock;
  methods.xUnlock = fileLock;
  methods.xCheckReservedLock = fileCheckReservedLock;
  methods.xFileControl = fileControl;
  methods.xSectorSize = fileSectorSize;
  methods.xDeviceCharacteristics = fileCharacteristics;
  return methods;
}
const sqlite3_io_methods kFileMethods = makeFileMethods();

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  file->pMethods = nullptr;  // SQLite calls no method of a file that did not open
  // SQLite's own nameless temporary files (sorting, temporary tables) are
  // the default VFS's, in the system's temporary folder.
  if (name == nullptr) return defaultVfs(vfs)->xOpen(defaultVfs(vfs), name, file, flags, outFlags);
  const ReadOnlyFile* source = (flags & SQLITE_OPEN_MAIN_DB) ? findFile(name) : nullptr;
  // Nothing beside the database is opened: no journal, no log, no
  // attached file.
  if (source == nullptr || !source->isOpen()) return SQLITE_CANTOPEN;
  auto* open = reinterpret_cast<OpenFile*>(file);
  open->file = source;
  open->base.pMethods = &kFileMethods;
  if (outFlags) *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

// Nothing exists beside the database: no hot journal to roll back, no log.
int vfsAccess(sqlite3_vfs*, const char*, int, int* result) {
  *result = 0;
  return SQLITE_OK;
}

// Names are taken as they are: they name entries of the table, not paths.
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  const size_t length = std::strlen(name);
  if (size <= 0 || length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

// Extensions are never loaded through this VFS.
void* vfsDlOpen(sqlite3_vfs*, const char*) { return nullptr; }
void vfsDlError(sqlite3_vfs*, int size, char* message) {
  if (size > 0) message[0] = '\0';
}
void (*vfsDlSym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void vfsDlClose(sqlite3_vfs*, void*) {}

int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return defaultVfs(vfs)->xRandomness(defaultVfs(vfs), size, out);
}
int vfsSleep(sqlite3_vfs* vfs, int microseconds) { return defaultVfs(vfs)->xSleep(defaultVfs(vfs), microseconds); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* now) {
  return defaultVfs(vfs)->xCurrentTime(defaultVfs(vfs), now);
}
int vfsGetLastError(sqlite3_vfs*, int, char*) { return 0; }
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  sqlite3_vfs* base = defaultVfs(vfs);
  if (base->iVersion >= 2 && base->xCurrentTimeInt64) return base->xCurrentTimeInt64(base, now);
  double days = 0;
  const int rc = base->xCurrentTime(base, &days);
  *now = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

sqlite3_vfs g_vfs;  // filled once by registerVfs, then only read

bool registerVfs() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr) return false;
  g_vfs.iVersion = 2;
  g_vfs.szOsFile = std::max(static_cast<int>(sizeof(OpenFile)), base->szOsFile);
  g_vfs.mxPathname = base->mxPathname;
  g_vfs.zName = kVfsName;
  g_vfs.pAppData = base;
  g_vfs.xOpen = vfsOpen;
  g_vfs.xDelete = vfsDelete;
  g_vfs.xAccess = vfsAccess;
  g_vfs.xFullPathname = vfsFullPathname;
  g_vfs.xDlOpen = vfsDlOpen;
  g_vfs.xDlError = vfsDlError;
  g_vfs.xDlSym = vfsDlSym;
  g_vfs.xDlClose = vfsDlClose;
  g_vfs.xRandomness = vfsRandomness;
  g_vfs.xSleep = vfsSleep;
  g_vfs.xCurrentTime = vfsCurrentTime;
  g_vfs.xGetLastError = vfsGetLastError;
  g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  return sqlite3_vfs_register(&g_vfs, /*makeDflt=*/0) == SQLITE_OK;
}

}  // namespace

const char* openFileVfsName() {
  static const bool registered = registerVfs();
  return registered ? kVfsName : nullptr;
}

OpenFileVfsEntry::OpenFileVfsEntry(const ReadOnlyFile& file)
    : name_(kNamePrefix + std::to_string(g_nameCounter.fetch_add(1, std::memory_order_relaxed))) {
  std::lock_guard<std::mutex> lock(g_filesMutex);
  g_files[name_] = &file;
}

OpenFileVfsEntry::~OpenFileVfsEntry() {
  std::lock_guard<std::mutex> lock(g_filesMutex);
  g_files.erase(name_);
}
