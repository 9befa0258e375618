#include "platform/desktop_shell.h"

// windows.h first: the shell headers build on it.
#include "platform/mingw_declarations.h"

#include <shellapi.h>

#include <vector>

namespace {

// ShellExecuteW reports success with a value above 32.
constexpr INT_PTR kShellSuccessAbove = 32;

bool isAbsolute(const NativeString& path) {
  return path.size() >= 3 && ((path[1] == L':' && isPathSeparator(path[2])) ||
                              (isPathSeparator(path[0]) && isPathSeparator(path[1])));
}

// The full path of this program's executable; empty when it cannot be had.
NativeString ownExecutable() {
  std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return NativeString();
    if (length < buffer.size()) return NativeString(buffer.data(), length);
    if (buffer.size() >= 32768) return NativeString();  // the longest path Windows has
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

}  // namespace

bool openWithShell(const NativeString& path) {
  // Only an absolute path: anything else could read as a program name or a
  // URL to the shell.
  if (!isAbsolute(path)) return false;
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > kShellSuccessAbove;
}

bool elevatedRestartAvailable() { return true; }

bool restartElevated() {
  const NativeString self = ownExecutable();
  if (self.empty()) return false;
  const HINSTANCE result = ShellExecuteW(nullptr, L"runas", self.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= kShellSuccessAbove) return false;
  PostQuitMessage(0);
  return true;
}
