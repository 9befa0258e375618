#include "platform/desktop_shell.h"

// windows.h first: the shell headers build on it.
#include "platform/mingw_declarations.h"

#include <shellapi.h>

#include <vector>

#include "platform/win32/win32_files.h"

namespace {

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

bool elevatedRestartAvailable() { return true; }

bool restartElevated() {
  const NativeString self = ownExecutable();
  if (self.empty()) return false;
  const HINSTANCE result = ShellExecuteW(nullptr, L"runas", self.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= kShellSuccessAbove) return false;
  PostQuitMessage(0);
  return true;
}
