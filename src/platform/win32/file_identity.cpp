#include "platform/file_identity.h"

#include "platform/win32/win32_files.h"

namespace {

// Opens the file or folder that `path` leads to (links followed), only to
// ask who it is.
bool identify(const NativeString& path, BY_HANDLE_FILE_INFORMATION& info) {
  WinHandle file(CreateFileW(extendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.valid() && GetFileInformationByHandle(file.get(), &info);
}

}  // namespace

bool sameFile(const NativeString& a, const NativeString& b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!identify(a, first) || !identify(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}
