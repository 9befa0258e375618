#include "platform/env.h"

// windows.h first: the shell headers build on it.
#include "platform/mingw_declarations.h"

#include <shlobj.h>

#include <thread>

#include "platform/fs.h"

namespace {

constexpr const wchar_t* kAppFolderName = L"Tarnwick";
constexpr const wchar_t* kIndexFileName = L"index.sqlite";

// A known folder of the current user (FOLDERID_...); empty when unknown.
NativeString knownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  NativeString out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = path;
  CoTaskMemFree(path);
  return out;
}

NativeString variable(const wchar_t* name) {
  // Sized by a first call; the value may change in between, so try again
  // until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return NativeString();
    NativeString value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    if (length < needed) {
      value.resize(length);
      return value;
    }
  }
  return NativeString();
}

}  // namespace

NativeString environmentVariable(const char* name) {
  if (!name) return NativeString();
  // Variable names are ASCII.
  const NativeString wideName(name, name + std::char_traits<char>::length(name));
  return variable(wideName.c_str());
}

NativeString homeFolder() {
  NativeString profile = variable(L"USERPROFILE");
  if (!profile.empty()) return profile;
  return knownFolder(FOLDERID_Profile);
}

NativeString dataFolder() {
  // %LOCALAPPDATA%; without it the shell's own idea of the same folder, and
  // never a folder outside the user's profile that others could read.
  NativeString base = variable(L"LOCALAPPDATA");
  if (base.empty()) base = knownFolder(FOLDERID_LocalAppData);
  return joinPath(base, kAppFolderName);
}

bool ensureDataFolder() { return createDirectories(dataFolder(), /*privateMode=*/true); }

NativeString indexDatabasePath() { return joinPath(dataFolder(), kIndexFileName); }

bool isElevated() { return IsUserAnAdmin() != FALSE; }

unsigned processorCount() { return std::thread::hardware_concurrency(); }
