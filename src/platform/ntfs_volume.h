#pragma once

// Raw access to an NTFS volume's master file table through the volume's USN
// interface: which file system a volume has, opening the volume device, and
// one FSCTL_ENUM_USN_DATA read. Real on Windows; elsewhere no volume is NTFS
// and no device opens, so the scanner walks the folders instead.
//
// The access is a table of functions (no hidden state of its own) so that a
// test can put a scripted volume in place of the system's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// An open volume device, opaque to everything but the access that opened it.
using NtfsVolumeHandle = void*;

// System error codes the enumeration tells apart (Win32 values).
inline constexpr uint32_t kNtfsErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED
inline constexpr uint32_t kNtfsErrorHandleEof = 38;    // ERROR_HANDLE_EOF: table read to its end

// The input of one FSCTL_ENUM_USN_DATA call (MFT_ENUM_DATA_V0).
struct UsnEnumRequest {
  uint64_t startFileReferenceNumber = 0;  // 0 first, then the previous reply's first 8 bytes
  int64_t lowUsn = 0;
  int64_t highUsn = std::numeric_limits<int64_t>::max();
};

struct NtfsVolumeAccess {
  // The file-system name ("NTFS", "FAT32", ...) of the volume whose root
  // folder is `volumeRoot` ("C:\"). False when the volume cannot be asked.
  std::function<bool(const NativeString& volumeRoot, NativeString& fileSystemName)> fileSystemName;
  // Opens `devicePath` ("\\.\C:") for reading, shared for reading and
  // writing. True with `handle`, which the caller must hand to closeVolume
  // exactly once; false with the system's error code in `error`.
  std::function<bool(const NativeString& devicePath, NtfsVolumeHandle& handle, uint32_t& error)> openVolume;
  // One FSCTL_ENUM_USN_DATA call into `buffer` (`capacity` bytes). True with
  // the reply's length in `replyBytes` (at most `capacity`); false with the
  // system's error code in `error` (kNtfsErrorHandleEof at the table's end).
  std::function<bool(NtfsVolumeHandle handle, const UsnEnumRequest& request, unsigned char* buffer,
                     size_t capacity, size_t& replyBytes, uint32_t& error)>
      enumUsnData;
  std::function<void(NtfsVolumeHandle handle)> closeVolume;
};

// The platform's access: the real volume calls on Windows; elsewhere one
// that knows no file system and opens nothing (error 5).
NtfsVolumeAccess systemNtfsVolumeAccess();

// A file name read from a USN record (UTF-16 code units) as a native string:
// the units unchanged on Windows, UTF-8 elsewhere (unpaired surrogates become
// U+FFFD).
NativeString volumeNameToNative(std::u16string_view name);
