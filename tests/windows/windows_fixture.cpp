/*
 * Makes links on disk for the tests, reads and sets file attributes, holds files open and finds
 * the test program's folder. UTF-8 paths are turned into native ones by native() just before each
 * system call. Both link makers trust a successful call only once isListed() finds the new entry
 * marked as a reparse point, so a call that reports success without making a link still gives
 * false.
 */
#include "windows_fixture.h"

#include "platform/win32/windows_api.h"
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/env.h"

namespace {

// REPARSE_DATA_BUFFER of a mount point, as FSCTL_SET_REPARSE_POINT takes it.
struct MountPointHeader {
  DWORD reparseTag;
  WORD reparseDataLength;
  WORD reserved;
  WORD substituteNameOffset;
  WORD substituteNameLength;
  WORD printNameOffset;
  WORD printNameLength;
};

// Looks the entry up through its parent folder's listing, which describes the link itself and does
// not follow it. An ordinary folder or file gives false.
bool isListed(const NativeString& path) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool makeJunction(const std::string& link, const std::string& target) {
  const NativeString linkPath = native(link);
  if (!CreateDirectoryW(linkPath.c_str(), nullptr)) return false;
  // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS; the other flag opens the link itself, not
  // its target.
  HANDLE handle = CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    RemoveDirectoryW(linkPath.c_str());
    return false;
  }
  const NativeString substitute = L"\\??\\" + native(target);
  const NativeString print = native(target);
  // Both names are stored with a terminator. For the target C:\t they have 8 and 4 units, so (9 +
  // 5) * 2 = 28 bytes.
  const size_t namesBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(MountPointHeader) + namesBytes, 0);
  MountPointHeader header{};
  header.reparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  // The length counts what follows the first 8 bytes of the header: the four name fields (8 bytes)
  // and the names, so 8 + 28 = 36 for C:\t.
  header.reparseDataLength = static_cast<WORD>(8 + namesBytes);
  header.substituteNameLength = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  // Offsets count bytes from the end of the header, and lengths leave out the terminators: for
  // C:\t the print name starts at 18 and is 8 long.
  header.printNameOffset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
  header.printNameLength = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + sizeof header + header.printNameOffset, print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  nullptr, 0, &returned, nullptr);
  // The handle shares nothing, so it has to be closed before the folder can be removed or its link
  // followed.
  CloseHandle(handle);
  if (!ok) RemoveDirectoryW(linkPath.c_str());
  return ok && isListed(linkPath);
}

bool makeSymlink(const std::string& link, const std::string& target, bool toFolder) {
  // The unprivileged flag lets the call work without administrator rights when developer mode is
  // on.
  const DWORD flags = (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  return CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(), flags) && isListed(native(link));
}

std::string linkFixture() { return nativeToUtf8(environmentVariable("TARNWICK_LINK_FIXTURE")); }

bool setFileAttributes(const std::string& path, uint32_t attributes) {
  return SetFileAttributesW(native(path).c_str(), attributes) != FALSE;
}

uint32_t fileAttributes(const std::string& path) { return GetFileAttributesW(native(path).c_str()); }

HeldOpenForWriting::HeldOpenForWriting(const std::string& path) {
  HANDLE handle = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // INVALID_HANDLE_VALUE is not null, so it is not stored: ok() and the destructor both take null
  // to mean that nothing is open.
  if (handle != INVALID_HANDLE_VALUE) handle_ = handle;
}

HeldOpenForWriting::~HeldOpenForWriting() {
  if (handle_) CloseHandle(handle_);
}

NativeString testProgramFolder() {
  // The buffer has room for the longest path Windows allows, so the name is not cut short; the
  // returned length leaves out the terminator.
  std::vector<wchar_t> buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return parentPath(NativeString(buffer.data(), length));
}
