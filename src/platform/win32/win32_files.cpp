#include "platform/win32/win32_files.h"

#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One ReadFile or WriteFile request at most this large.
constexpr size_t kTransferChunk = size_t{8} << 20;

DWORD pieceOf(size_t left) { return static_cast<DWORD>(std::min(left, kTransferChunk)); }

// The loop of readFully and readFullyAt; `offset` null for the file's own
// position.
int64_t readLoop(HANDLE file, const uint64_t* offset, void* buffer, size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED position{};
    if (offset) {
      const uint64_t at = *offset + done;
      position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
    }
    DWORD got = 0;
    if (!ReadFile(file, bytes + done, pieceOf(size - done), &got, offset ? &position : nullptr)) {
      // A positioned read past the end fails with ERROR_HANDLE_EOF.
      if (offset && GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// Paths at least this long get the extended form: CreateDirectoryW refuses
// names that leave no room for an 8.3 file name below MAX_PATH.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;
// 100-nanosecond intervals per second, and seconds from 1601 to 1970.
constexpr uint64_t kIntervalsPerSecond = 10000000;
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

bool startsWith(const NativeString& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// The SID of the user this process runs as, in its string form; empty
// when it cannot be read.
NativeString currentUserSid() {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return NativeString();
  WinHandle token(rawToken);
  DWORD needed = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  if (needed == 0) return NativeString();
  std::vector<unsigned char> buffer(needed);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) return NativeString();
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return NativeString();
  NativeString sid(text);
  LocalFree(text);
  return sid;
}

}  // namespace

NativeString extendedPath(const NativeString& path) {
  if (path.size() < kPlainPathLimit || startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\")) return path;
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

int64_t unixSecondsOfFileTime(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks == 0) return 0;
  return static_cast<int64_t>(ticks / kIntervalsPerSecond) - kEpochDifferenceSeconds;
}

DWORD reparseTagOf(const NativeString& path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(extendedPath(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

PrivateSecurity::PrivateSecurity(bool inheritable) {
  const NativeString sid = currentUserSid();
  if (sid.empty()) return;
  // A protected list (nothing inherited from above): full access for the
  // user and for the system account, none for anybody else.
  const wchar_t* flags = inheritable ? L"OICI" : L"";
  const NativeString sddl = NativeString(L"D:P(A;") + flags + L";FA;;;" + sid + L")(A;" + flags + L";FA;;;SY)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
    descriptor_ = nullptr;
    return;
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

PrivateSecurity::~PrivateSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

int64_t readFully(HANDLE file, void* buffer, size_t size) { return readLoop(file, nullptr, buffer, size); }

int64_t readFullyAt(HANDLE file, uint64_t offset, void* buffer, size_t size) {
  return readLoop(file, &offset, buffer, size);
}

bool writeFully(HANDLE file, const void* bytes, size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    if (!WriteFile(file, data + done, pieceOf(size - done), &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}
