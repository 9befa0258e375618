// Documents on Windows are opened by the shell (ShellExecuteW), which
// starts the default application and keeps no tie to it: there is no opener
// program and nothing to keep or reap (default_app.cpp).

#include "platform/default_app_os.h"

// windows.h first: the shell headers build on it.
#include "platform/mingw_declarations.h"

#include <shellapi.h>

#include "platform/win32/win32_files.h"

namespace {

bool isAbsolute(const NativeString& path) {
  return path.size() >= 3 && ((path[1] == L':' && isPathSeparator(path[2])) ||
                              (isPathSeparator(path[0]) && isPathSeparator(path[1])));
}

}  // namespace

NativeString desktopOpener() { return NativeString(); }

bool openWithShell(const NativeString& path) {
  // Only an absolute path: anything else could read as a program name or a
  // URL to the shell.
  if (!isAbsolute(path)) return false;
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > kShellSuccessAbove;
}
