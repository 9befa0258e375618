#pragma once

// Windows-internal helpers of the platform layer: an owning handle, whole
// transfers, the extended form of long paths, file times, and telling links
// from the other kinds of reparse point.

#include <cstddef>
#include <cstdint>

#include "platform/mingw_declarations.h"
#include "platform/native_path.h"

// Owns one kernel handle (a file, a process, a pipe, a job); closes it on
// every path. Both null and INVALID_HANDLE_VALUE mean "none".
class WinHandle {
 public:
  WinHandle() = default;
  explicit WinHandle(HANDLE handle) : handle_(handle) {}
  ~WinHandle() { reset(); }
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  WinHandle(WinHandle&& other) noexcept : handle_(other.release()) {}
  WinHandle& operator=(WinHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Whole transfers made of as many ReadFile or WriteFile requests as it
// takes (each one short enough for their 32-bit counts). Every loop of that
// kind in the platform layer goes through here, as posix/robust_io.h has
// them for POSIX.

// Reads `size` bytes into `buffer` from the file's position: the number
// read, less only when the file ends first; -1 on an error.
int64_t readFully(HANDLE file, void* buffer, size_t size);

// The same from `offset` of the file (the offset travels with each request,
// so reads from several threads never move a shared file position).
int64_t readFullyAt(HANDLE file, uint64_t offset, void* buffer, size_t size);

// Writes all `size` bytes; false when a write fails or writes nothing.
bool writeFully(HANDLE file, const void* bytes, size_t size);

// The form of `path` that the file functions accept whatever its length:
// short paths unchanged; a long absolute path made full (GetFullPathNameW:
// '/' becomes '\', "." and ".." resolved) and given the "\\?\" prefix
// ("\\?\UNC\" for a share), which lifts the 260-character limit.
NativeString extendedPath(const NativeString& path);

// Unix seconds of a FILETIME (100-nanosecond intervals since 1601); 0 for 0.
int64_t unixSecondsOfFileTime(const FILETIME& time);

// True for a reparse point that the program treats as a link and never
// follows or reads through: symbolic links, junctions, mount points, app
// aliases, and every kind it does not know, including a tag of 0 (what
// Wine reports for a Unix symbolic link). False only for the kinds that
// store the file's own data in another way: cloud placeholders (OneDrive
// and the other providers of the cloud files API), deduplicated, WOF-
// compressed and hierarchical-storage files. Those are indexed as what they
// are, with their cloud attributes.
inline bool isLinkReparseTag(DWORD tag) {
  constexpr DWORD kCloudFamilyMask = 0xFFFF0FFFu;  // IO_REPARSE_TAG_CLOUD_1..F differ in bits 12-15
  constexpr DWORD kCloud = 0x9000001Au;            // IO_REPARSE_TAG_CLOUD
  constexpr DWORD kDataTags[] = {
      0x80000013u,  // IO_REPARSE_TAG_DEDUP
      0x80000017u,  // IO_REPARSE_TAG_WOF
      0xC0000004u,  // IO_REPARSE_TAG_HSM
      0x80000006u,  // IO_REPARSE_TAG_HSM2
  };
  if ((tag & kCloudFamilyMask) == kCloud) return false;
  for (DWORD dataTag : kDataTags) {
    if (tag == dataTag) return false;
  }
  return true;
}

// The reparse tag of `path` itself (a final link is not followed); 0 when
// it has none or cannot be listed.
DWORD reparseTagOf(const NativeString& path);

// Cloud placeholder: any of OFFLINE, RECALL_ON_OPEN, RECALL_ON_DATA_ACCESS.
inline bool hasCloudAttributes(DWORD attributes) {
  return (attributes & (FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_RECALL_ON_OPEN |
                        FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)) != 0;
}

// The last system error as a message-free number, for callers that keep it.
// True for the errors that say the file or a folder of its path is missing.
inline bool isMissingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// ShellExecuteW reports success with a value above 32.
inline constexpr INT_PTR kShellSuccessAbove = 32;

inline uint32_t lastError() { return static_cast<uint32_t>(GetLastError()); }

// Security attributes that give the current user (and the system) full
// access and nobody else any, for the program's private files and folders.
// `inheritable` makes new entries in a folder inherit the same rule. Falls
// back to the default security (null) where the rule cannot be built.
class PrivateSecurity {
 public:
  explicit PrivateSecurity(bool inheritable);
  ~PrivateSecurity();
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // LocalAlloc'ed by the SDDL conversion
  SECURITY_ATTRIBUTES attributes_{};
};
