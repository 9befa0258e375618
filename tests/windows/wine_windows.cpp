// tests/support/wine.h for the Windows test executable: Wine's ntdll
// exports wine_get_version, which Windows' own does not.

#include "support/wine.h"

#include "platform/win32/windows_api.h"

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
