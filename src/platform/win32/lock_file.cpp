#include "platform/lock_file.h"

#include <chrono>
#include <thread>

#include "platform/env.h"
#include "platform/win32/win32_files.h"

namespace {

constexpr const wchar_t* kLockFileName = L"index.lock";

// How often a waiting acquire tries again.
constexpr auto kRetryInterval = std::chrono::milliseconds(10);

// The locked range: the whole file and beyond, so that every holder locks
// the same bytes whatever the file's size.
constexpr DWORD kRangeLow = MAXDWORD;
constexpr DWORD kRangeHigh = MAXDWORD;

HANDLE openLockFile(const NativeString& path) {
  // Shared for everybody: the lock is in the byte range, not in the open.
  // The file is the user's alone when created; a link planted at the path
  // is opened as the link and refused. The handle is not inherited by
  // child processes.
  PrivateSecurity security(/*inheritable=*/false);
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.attributes(),
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    return INVALID_HANDLE_VALUE;
  }
  return file.release();
}

// One attempt that does not wait; true when taken, else false with the
// reason in GetLastError.
bool tryLock(HANDLE file, LockKind kind) {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(file, flags, 0, kRangeLow, kRangeHigh, &at) != FALSE;
}

}  // namespace

FileLock::~FileLock() { release(); }

bool FileLock::acquire(const NativeString& path, LockKind kind, int waitMilliseconds) {
  release();
  heldElsewhere_ = false;
  WinHandle file(openLockFile(path));
  if (!file.valid()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (!tryLock(file.get(), kind)) {
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline) {
      heldElsewhere_ = error == ERROR_LOCK_VIOLATION;
      return false;
    }
    std::this_thread::sleep_for(kRetryInterval);
  }
  handle_ = reinterpret_cast<intptr_t>(file.release());
  return true;
}

void FileLock::release() {
  if (handle_ == kNoHandle) return;
  // Closing the handle drops its lock.
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoHandle;
}

NativeString indexLockPath() { return joinPath(dataFolder(), kLockFileName); }
