/*
 * Answers questions about paths, and creates or removes files and folders, through the Win32 file
 * calls. Paths go through extendedPath on their way to Windows, and failures come back as plain
 * false without an error code. Folder creation rests on rootLength, to skip the part that cannot
 * be made, and on isDirectory, to accept what is already there.
 */
#include "platform/fs.h"

#include "platform/win32/win32_files.h"

namespace {

// Length of the root part of an absolute path, which is never created:
// "C:\" (3), "\\server\share\" , "\\?\C:\" (7), "\" (1); 0 for a relative
// path.
size_t rootLength(const NativeString& path) {
  size_t start = 0;
  // Tested before the shorter "\\?\" prefix, which matches these paths too and would lose the
  // server and share.
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    start = 8;
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    start = 4;
  } else if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) {
    start = 2;
  } else if (path.size() >= 2 && path[1] == L':') {
    // "C:\x" gives 3, but "C:x", which is relative to the drive's current folder, gives 2.
    return path.size() >= 3 && isPathSeparator(path[2]) ? 3 : 2;
  } else if (!path.empty() && isPathSeparator(path[0])) {
    return 1;
  } else {
    return 0;
  }
  if (start == 4) {  // "\\?\C:\"
    return path.size() >= start + 3 && path[start + 1] == L':' ? start + 3 : start;
  }
  // A share: "server\share\" after the leading part.
  const size_t server = path.find_first_of(L"\\/", start);
  // For "\\server\share\dir" the separators are found at 8 and 14, so the root is 15 characters
  // long; with either one missing the whole path is root.
  if (server == NativeString::npos) return path.size();
  const size_t share = path.find_first_of(L"\\/", server + 1);
  return share == NativeString::npos ? path.size() : share + 1;
}

bool makeOneDirectory(const NativeString& path, SECURITY_ATTRIBUTES* security) {
  if (CreateDirectoryW(extendedPath(path).c_str(), security)) return true;
  // Another process may have made the folder since the caller looked, which is fine; a file of
  // that name is not.
  return GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}

}  // namespace

bool createDirectories(const NativeString& path, bool privateMode) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  PrivateSecurity privateSecurity(/*inheritable=*/true);
  SECURITY_ATTRIBUTES* security = privateMode ? privateSecurity.attributes() : nullptr;
  // Walk the path's prefixes left to right and make each missing one.
  const size_t root = rootLength(path);
  // For "C:\a\b" the search starts at 3, finds the separator at 4 and makes "C:\a"; the full path
  // is made after the loop.
  for (size_t pos = path.find_first_of(L"\\/", root); pos != NativeString::npos;
       pos = path.find_first_of(L"\\/", pos + 1)) {
    if (pos == root || isPathSeparator(path[pos - 1])) continue;  // doubled separator
    const NativeString prefix = path.substr(0, pos);
    if (!isDirectory(prefix) && !makeOneDirectory(prefix, security)) return false;
  }
  // With a trailing separator the loop has already dealt with the last folder, so it is only
  // confirmed here.
  if (isPathSeparator(path.back())) return isDirectory(path);
  return makeOneDirectory(path, security);
}

bool ensurePrivateFile(const NativeString& path) {
  PrivateSecurity security(/*inheritable=*/false);
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) return true;
  // A regular file already there counts as success, and CREATE_NEW leaves its contents alone. The
  // error is read first because isRegularFile makes calls that can replace it.
  return GetLastError() == ERROR_FILE_EXISTS && isRegularFile(path);
}

bool pathExists(const NativeString& path) {
  return GetFileAttributesW(extendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFile(const NativeString& path) {
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
    return false;
  }
  // A reparse point is refused only when its tag marks a link; files tagged for other reasons
  // still count as regular.
  return !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isLinkReparseTag(reparseTagOf(path));
}

bool isDirectory(const NativeString& path) {
  const NativeString extended = extendedPath(path);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A link: ask what it leads to (opening a folder needs backup semantics).
  WinHandle target(CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  // A link whose target is gone cannot be opened, so it is no directory.
  return target.valid() && GetFileInformationByHandle(target.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool removeFile(const NativeString& path) {
  const NativeString extended = extendedPath(path);
  const DWORD attributes = GetFileAttributesW(extended.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return isMissingError(GetLastError());
  // A link to a folder is removed as a folder; the folder it leads to stays.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return RemoveDirectoryW(extended.c_str()) || isMissingError(GetLastError());
  }
  if (DeleteFileW(extended.c_str())) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // As unlink would: the read-only bit guards the data, not the name.
    SetFileAttributesW(extended.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    if (DeleteFileW(extended.c_str())) return true;
    error = GetLastError();
  }
  // A file that vanished after its attributes were read also counts as removed.
  return isMissingError(error);
}

int fileMode(const NativeString& /*path*/) { return -1; }
