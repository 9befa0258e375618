#pragma once

// Parts of the Windows SDK that Debian's mingw-w64 headers (version 10)
// lack or name differently, with the SDK's values and layouts. For the
// Windows sources of the platform layer only; include it instead of
// <windows.h> and <winioctl.h>.

#if defined(_WIN32)

#include "platform/win32/windows_api.h"
#include <winioctl.h>

#include <cstddef>

// Attribute bits of cloud placeholders (Windows 10, 1709 and later): the
// file's data is fetched from the provider when it is opened, or when its
// data is read.
#ifndef FILE_ATTRIBUTE_RECALL_ON_OPEN
#define FILE_ATTRIBUTE_RECALL_ON_OPEN 0x00040000
#endif
#ifndef FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
#define FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS 0x00400000
#endif

// FindFirstFileExW: fetch the listing in larger blocks.
#ifndef FIND_FIRST_EX_LARGE_FETCH
#define FIND_FIRST_EX_LARGE_FETCH 0x00000002
#endif

#if defined(__MINGW64_VERSION_MAJOR) && __MINGW64_VERSION_MAJOR <= 10

// The 24-byte input of FSCTL_ENUM_USN_DATA. mingw-w64 names it
// MFT_ENUM_DATA; newer SDKs give that name to the 32-byte version 1.
typedef struct {
  DWORDLONG StartFileReferenceNumber;
  USN LowUsn;
  USN HighUsn;
} MFT_ENUM_DATA_V0, *PMFT_ENUM_DATA_V0;

// One record of an FSCTL_ENUM_USN_DATA reply, version 2 (mingw-w64 names it
// USN_RECORD). FileName holds FileNameLength bytes, not NUL-terminated.
typedef struct {
  DWORD RecordLength;
  WORD MajorVersion;
  WORD MinorVersion;
  DWORDLONG FileReferenceNumber;
  DWORDLONG ParentFileReferenceNumber;
  USN Usn;
  LARGE_INTEGER TimeStamp;
  DWORD Reason;
  DWORD SourceInfo;
  DWORD SecurityId;
  DWORD FileAttributes;
  WORD FileNameLength;
  WORD FileNameOffset;
  WCHAR FileName[1];
} USN_RECORD_V2, *PUSN_RECORD_V2;

#endif

static_assert(sizeof(MFT_ENUM_DATA_V0) == 24, "FSCTL_ENUM_USN_DATA takes a 24-byte input");
static_assert(offsetof(USN_RECORD_V2, FileName) == 60, "the fixed part of a version-2 record is 60 bytes");
static_assert(offsetof(USN_RECORD_V2, TimeStamp) == 32 && offsetof(USN_RECORD_V2, FileAttributes) == 52,
              "USN_RECORD_V2 has the SDK's layout");

#endif  // _WIN32
