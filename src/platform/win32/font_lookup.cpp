#include "platform/font_lookup.h"

#include "platform/fs.h"
#include "platform/win32/win32_files.h"

namespace {

constexpr const wchar_t* kInterfaceFont = L"Fonts\\segoeui.ttf";

}  // namespace

// Segoe UI, the system's interface font, which covers the Latin and
// punctuation ranges the screens use. The Windows folder is asked rather
// than assumed to be C:\Windows.
FontFile findSansSerifFont(const std::vector<std::pair<uint32_t, uint32_t>>& /*required*/) {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return {};
  const NativeString path = joinPath(folder, kInterfaceFont);
  if (!isRegularFile(path)) return {};
  return FontFile{path, 0};
}
