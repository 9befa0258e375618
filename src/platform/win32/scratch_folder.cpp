#include "platform/scratch_folder.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/scratch_folder_os.h"
#include "platform/win32/win32_files.h"

namespace {

constexpr const wchar_t* kFolderPrefix = L"tarnwick-scratch-";
// Names tried before giving up, should others hold the first ones.
constexpr int kNameAttempts = 16;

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

intptr_t createScratchFile(const NativeString& path) {
  // CREATE_NEW: an existing file or link at the path is never written
  // through; the folder's inherited access list keeps the copy private.
  const HANDLE file = CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoScratchFile : reinterpret_cast<intptr_t>(file);
}

bool writeScratchFile(intptr_t file, const char* bytes, size_t size) {
  return writeFully(reinterpret_cast<HANDLE>(file), bytes, size);
}

bool closeScratchFile(intptr_t file) { return CloseHandle(reinterpret_cast<HANDLE>(file)) != FALSE; }

void removeScratchFile(const NativeString& path) { DeleteFileW(extendedPath(path).c_str()); }
