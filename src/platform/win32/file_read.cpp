#include "platform/file_read.h"

#include <algorithm>

#include "platform/file_open_hook.h"
#include "platform/win32/win32_files.h"

namespace {

// One read request at most this large, so a huge budget never asks for a
// huge single transfer.
constexpr uint64_t kReadChunk = 1 << 20;
// The smallest request: what a file holds beyond its size at open (it may
// have grown) is read in steps of this, and the end shows as a read of 0.
constexpr uint64_t kMinRead = 4096;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openWith(const NativeString& path, DWORD extraFlags) {
  // Full sharing: a file that another program has open for writing or
  // deletion is still read.
  return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | extraFlags, nullptr);
}

// Opens a regular file for reading without following a final link: the
// entry itself is opened first, and only a file whose reparse point stores
// its own data (a cloud placeholder, a deduplicated file) is opened again
// through its file-system filter, which supplies the data. Folders, links
// and devices are refused.
WinHandle openRegularForReading(const NativeString& path) {
  const NativeString extended = extendedPath(path);
  runFileOpenHook(path);
  WinHandle file(openWith(extended, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return WinHandle();
  FILE_ATTRIBUTE_TAG_INFO tagInfo{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tagInfo, sizeof tagInfo)) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return WinHandle();
    tagInfo.FileAttributes = info.dwFileAttributes;
    tagInfo.ReparseTag = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? reparseTagOf(path) : 0;
  }
  if (tagInfo.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return WinHandle();
  if (!(tagInfo.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return file;
  if (isLinkReparseTag(tagInfo.ReparseTag)) return WinHandle();
  file.reset(openWith(extended, 0));
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return WinHandle();
  return file;
}

}  // namespace

bool readFilePrefix(const NativeString& path, uint64_t budget, std::string& out) {
  out.clear();
  WinHandle file = openRegularForReading(path);
  if (!file.valid()) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return false;
  // Size the buffer from what the file holds now, but never trust it: the
  // file may grow or shrink while it is read.
  const uint64_t expected = std::min<uint64_t>(budget, static_cast<uint64_t>(std::max<LONGLONG>(size.QuadPart, 0)));
  out.reserve(static_cast<size_t>(std::min<uint64_t>(budget, std::max<uint64_t>(expected + 1, kMinRead))));
  while (out.size() < budget) {
    const uint64_t left = expected > out.size() ? expected - out.size() + 1 : 0;
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>({budget - out.size(), kReadChunk, std::max(left, kMinRead)}));
    const size_t old = out.size();
    out.resize(old + want);
    const int64_t got = readFully(file.get(), out.data() + old, want);
    if (got < 0) {
      out.clear();
      return false;
    }
    out.resize(old + static_cast<size_t>(got));
    if (got < static_cast<int64_t>(want)) break;  // the end of the file
  }
  return true;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

bool ReadOnlyFile::open(const NativeString& path) {
  close();
  WinHandle file = openRegularForReading(path);
  if (!file.valid()) return false;
  handle_ = reinterpret_cast<intptr_t>(file.release());
  return true;
}

void ReadOnlyFile::close() {
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

int64_t ReadOnlyFile::size() const {
  LARGE_INTEGER size{};
  if (handle_ == kNone || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

int64_t ReadOnlyFile::readAt(uint64_t offset, void* buffer, size_t count) const {
  if (handle_ == kNone) return -1;
  // A positioned read: reads from several threads never move a shared file
  // pointer under each other.
  return readFullyAt(reinterpret_cast<HANDLE>(handle_), offset, buffer, count);
}

bool statFile(const NativeString& path, FileInfo& out) {
  out = FileInfo();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(extendedPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
  out.exists = true;
  const DWORD attributes = data.dwFileAttributes;
  out.isSymlink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkReparseTag(reparseTagOf(path));
  out.isDirectory = !out.isSymlink && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  out.isRegular = !out.isSymlink && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  out.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  out.modified = unixSecondsOfFileTime(data.ftLastWriteTime);
  out.created = unixSecondsOfFileTime(data.ftCreationTime);
  out.cloud = hasCloudAttributes(attributes);
  return true;
}
