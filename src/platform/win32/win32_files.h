#pragma once

// Windows-internal helpers of the platform layer: an owning handle, the
// extended form of long paths, file times, and telling links from the
// other kinds of reparse point.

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
