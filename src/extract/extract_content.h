#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// Turns one file into searchable UTF-8 text of at most about `limit` bytes:
// picks the reader that the file types give its extension and kind label
// (readerFor in extract/file_types.h) and returns what it produced; "" when the file holds nothing readable or cannot be read. A
// file that no reader takes (kind "other", images, sound, video, archives
// but ZIP) is read as text when its first bytes are text, else gives "".
// Safe to call from many threads at once. `size` is not consulted: every
// reader bounds its own reading.
std::string extractContent(const NativeString& path, const NativeString& ext, const std::string& kind,
                           int64_t size, uint64_t limit);

// True when the file is a cloud placeholder whose data is not on the disk
// (always false where the platform has no such files).
bool isCloudPlaceholder(const NativeString& path);

// True when `ext` equals one entry of `list` exactly; "" matches nothing.
template <typename List>
bool hasExt(const NativeString& ext, const List& list) {
  if (ext.empty()) return false;
  for (const auto& entry : list) {
    if (ext == entry) return true;
  }
  return false;
}
