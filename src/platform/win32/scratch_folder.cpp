#include "platform/scratch_folder.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/win32/win32_files.h"

namespace {

constexpr const wchar_t* kFolderPrefix = L"tarnwick-scratch-";
// Names tried before giving up, should others hold the first ones.
constexpr int kNameAttempts = 16;
// One transfer of a copy.
constexpr DWORD kCopyChunk = 1 << 20;

std::atomic<uint32_t> g_folderCounter{0};

// The user's temporary folder (GetTempPathW: TMP, TEMP, USERPROFILE, the
// Windows folder, in that order); empty when unknown.
NativeString temporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return NativeString();
  return NativeString(buffer, length);
}

// A name unlikely to be taken: the process, a counter of this process and
// the time.
NativeString uniqueName() {
  const uint32_t count = g_folderCounter.fetch_add(1, std::memory_order_relaxed);
  return kFolderPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(count) + L"-" +
         std::to_wstring(GetTickCount64());
}

bool writeAll(HANDLE file, const char* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD put = 0;
    if (!WriteFile(file, bytes + done, size - done, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Deletes every file directly in `folder`.
void removeEntries(const NativeString& folder) {
  std::vector<NativeString> names;
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileExW(extendedPath(joinPath(folder, L"*")).c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const NativeString name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const NativeString& name : names) DeleteFileW(extendedPath(joinPath(folder, name)).c_str());
}

}  // namespace

ScratchFolder::ScratchFolder() {
  const NativeString parent = temporaryFolder();
  if (parent.empty()) return;
  PrivateSecurity security(/*inheritable=*/true);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const NativeString candidate = joinPath(parent, uniqueName());
    if (CreateDirectoryW(extendedPath(candidate).c_str(), security.attributes())) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  removeEntries(path_);
  RemoveDirectoryW(extendedPath(path_).c_str());
}

bool copyToNewFile(const ReadOnlyFile& source, const NativeString& target, uint64_t maxBytes, uint64_t& copied) {
  copied = 0;
  // CREATE_NEW: an existing file or link at the path is never written
  // through; the folder's inherited access list keeps the copy private.
  WinHandle file(CreateFileW(extendedPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  std::vector<char> buffer(kCopyChunk);
  bool ok = true;
  for (;;) {
    // One byte more than the bound may hold shows a file beyond it.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), maxBytes - copied + 1));
    const int64_t got = source.readAt(copied, buffer.data(), want);
    if (got < 0 || copied + static_cast<uint64_t>(got) > maxBytes) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!writeAll(file.get(), buffer.data(), static_cast<DWORD>(got))) {
      ok = false;
      break;
    }
    copied += static_cast<uint64_t>(got);
  }
  if (!CloseHandle(file.release())) ok = false;
  if (!ok) {
    DeleteFileW(extendedPath(target).c_str());
    copied = 0;
  }
  return ok;
}
