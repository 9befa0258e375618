#include "platform/win32/win32_files.h"

#include <sddl.h>

#include <string>
#include <vector>


namespace {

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
