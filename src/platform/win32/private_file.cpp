#include "platform/private_file.h"

#include "platform/private_file_os.h"
#include "platform/win32/win32_files.h"

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool createPrivate(const NativeString& path, intptr_t& handle) {
  // CREATE_NEW: an existing file or link at the path is never written
  // through. The file is the user's alone from its first instant, and
  // nobody else may open it while it is written.
  PrivateSecurity security(/*inheritable=*/false);
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  handle = reinterpret_cast<intptr_t>(file.release());
  return true;
}

WholeFileRead openPrivateForReading(const NativeString& path, intptr_t& handle, uint64_t& size) {
  // The entry itself (a link is opened as the link, and refused below).
  // Others may keep it open for writing, as POSIX allows: the vault reads
  // the index while a SQLite connection of its own (which writes nothing)
  // checks it. A file that changes while it is read shows in its size.
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                             nullptr));
  if (!file.valid()) return isMissingError(GetLastError()) ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
    return WholeFileRead::kFailed;
  }
  handle = reinterpret_cast<intptr_t>(file.release());
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return WholeFileRead::kOk;
}

bool writeAllTo(intptr_t handle, const uint8_t* bytes, size_t size) { return writeFully(handleOf(handle), bytes, size); }

bool readAllFrom(intptr_t handle, uint8_t* bytes, size_t size) {
  return readFully(handleOf(handle), bytes, size) == static_cast<int64_t>(size);
}

bool readsAtEnd(intptr_t handle) {
  uint8_t probe = 0;
  DWORD got = 0;
  return ReadFile(handleOf(handle), &probe, 1, &got, nullptr) && got == 0;
}

bool flushToDisk(intptr_t handle) { return FlushFileBuffers(handleOf(handle)) != FALSE; }

// The cache manager writes a file's pages behind on its own.
void startWriteBack(intptr_t, uint64_t, uint64_t) {}
void awaitWriteBack(intptr_t, uint64_t, uint64_t) {}

bool closeFile(intptr_t& handle) {
  if (handle == kNoFile) return true;
  const HANDLE file = handleOf(handle);
  handle = kNoFile;
  return CloseHandle(file) != FALSE;
}

bool renameFile(const NativeString& from, const NativeString& to) {
  if (!stepAllowed(FileStep::kRename, from, to)) return false;
  // Replaces an existing `to` in one step, and returns only once the new
  // name is on disk.
  return MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// A file deleted while open stays in its folder, taking its name, until the
// last handle closes: it is deleted outright instead.
intptr_t openToHoldDeletion(const NativeString& /*path*/) { return kNoFile; }

bool removePrivateFile(const NativeString& path) {
  if (!stepAllowed(FileStep::kRemove, path)) return false;
  return DeleteFileW(extendedPath(path).c_str()) || isMissingError(GetLastError());
}

bool syncDirectory(const NativeString& path) {
  if (!stepAllowed(FileStep::kSyncDirectory, path)) return false;
  // NTFS logs changes of folder entries in its journal, and every rename
  // here is made with MOVEFILE_WRITE_THROUGH: there is nothing left to
  // flush. The folder must still be there.
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
