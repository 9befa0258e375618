#include "scan/file_names.h"

NativeString extensionOf(NativeStringView name) {
  // Both separators count everywhere, so Windows paths read on any platform
  // give the same answer.
  const size_t separator = name.find_last_of(TW_NATIVE("\\/"));
  const size_t componentStart = separator == NativeStringView::npos ? 0 : separator + 1;
  const size_t dot = name.find_last_of(TW_NATIVE('.'));
  if (dot == NativeStringView::npos || dot < componentStart || dot + 1 == name.size()) return NativeString();
  return toLower(name.substr(dot + 1));
}

bool hasExtension(NativeStringView ext, std::span<const NativeStringView> list) {
  for (NativeStringView entry : list) {
    if (ext == entry) return true;
  }
  return false;
}
