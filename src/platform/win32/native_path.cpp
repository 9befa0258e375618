#include "platform/native_path.h"

#include "common/text.h"

namespace {

std::u16string_view asUtf16(NativeStringView native) {
  // wchar_t is a UTF-16 code unit on Windows.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size());
}

// A drive name ("C:") left by cutting a path in a drive's root folder.
bool isDriveName(NativeStringView s) { return s.size() == 2 && s[1] == L':'; }

}  // namespace

std::string nativeToUtf8(NativeStringView native) { return wideToUtf8(asUtf16(native)); }

NativeString utf8ToNative(std::string_view utf8) {
  const std::u16string wide = utf8ToWide(utf8);
  return NativeString(wide.begin(), wide.end());
}

bool isPathSeparator(NativeChar c) { return c == L'\\' || c == L'/'; }

NativeString parentPath(NativeStringView path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == NativeStringView::npos) return NativeString();
  // A file directly in a root folder: the root itself, "\" or "C:\" ("C:"
  // alone would name the drive's current folder, not its root).
  if (slash == 0) return NativeString(1, kPathSeparator);
  if (isDriveName(path.substr(0, slash))) return NativeString(path.substr(0, slash + 1));
  return NativeString(path.substr(0, slash));
}
