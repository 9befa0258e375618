#include "platform/private_file.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

#include "platform/win32/win32_files.h"

namespace {

std::atomic<FileStepHook> g_stepHook{nullptr};

// True when the test hook (if any) lets `step` happen.
bool stepAllowed(FileStep step, const NativeString& path, const NativeString& target = NativeString()) {
  const FileStepHook hook = g_stepHook.load(std::memory_order_acquire);
  return hook == nullptr || hook(step, path, target);
}

// One ReadFile or WriteFile request at most this large (their counts are
// 32-bit, and smaller requests keep each call short).
constexpr size_t kTransferChunk = size_t{8} << 20;

bool isMissingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Erases bytes that may be secret before the buffer is given up.
void wipeAndClear(std::vector<uint8_t>& bytes) {
  if (!bytes.empty()) SecureZeroMemory(bytes.data(), bytes.size());
  bytes.clear();
}

bool readExactly(HANDLE file, uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(size - done, kTransferChunk));
    if (!ReadFile(file, buffer + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

bool atEndOfFile(HANDLE file) {
  uint8_t probe = 0;
  DWORD got = 0;
  return ReadFile(file, &probe, 1, &got, nullptr) && got == 0;
}

// Writes all of `bytes`; a hook-refused write stores only the first half,
// as a crash in the middle would.
bool writeAll(HANDLE file, std::span<const uint8_t> bytes, const NativeString& path) {
  const bool allowed = stepAllowed(FileStep::kWrite, path);
  const size_t want = allowed ? bytes.size() : bytes.size() / 2;
  size_t done = 0;
  while (done < want) {
    DWORD put = 0;
    const DWORD piece = static_cast<DWORD>(std::min(want - done, kTransferChunk));
    if (!WriteFile(file, bytes.data() + done, piece, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return allowed;
}

}  // namespace

WholeFileRead readWholeFile(const NativeString& path, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  if (!stepAllowed(FileStep::kRead, path)) return WholeFileRead::kFailed;
  // The entry itself (a link is opened as the link, and refused below).
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return isMissingError(GetLastError()) ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
    return WholeFileRead::kFailed;
  }
  const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit || size > std::numeric_limits<size_t>::max() / 2) return WholeFileRead::kTooLarge;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    out.clear();
    return WholeFileRead::kFailed;
  }
  // A file that shrinks or grows while it is read is being written by
  // someone: its bytes are no consistent whole.
  if (!readExactly(file.get(), out.data(), out.size()) || !atEndOfFile(file.get())) {
    wipeAndClear(out);
    return WholeFileRead::kFailed;
  }
  return WholeFileRead::kOk;
}

bool writePrivateFile(const NativeString& path, std::span<const uint8_t> bytes) {
  if (!stepAllowed(FileStep::kCreate, path)) return false;
  // CREATE_NEW: an existing file or link at the path is never written
  // through. The file is the user's alone from its first instant, and
  // nobody else may open it while it is written.
  PrivateSecurity security(/*inheritable=*/false);
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  bool ok = writeAll(file.get(), bytes, path);
  ok = ok && stepAllowed(FileStep::kFlush, path) && FlushFileBuffers(file.get());
  const bool closeAllowed = stepAllowed(FileStep::kClose, path);
  const bool closed = CloseHandle(file.release()) != FALSE;
  if (ok && closeAllowed && closed) return true;
  removePrivateFile(path);
  return false;
}

bool renameFile(const NativeString& from, const NativeString& to) {
  if (!stepAllowed(FileStep::kRename, from, to)) return false;
  // Replaces an existing `to` in one step, and returns only once the new
  // name is on disk.
  return MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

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

void setFileStepHook(FileStepHook hook) { g_stepHook.store(hook, std::memory_order_release); }
