#pragma once

#include <cstdint>

// Windows file attribute bits that the scanner looks at (listings and NTFS
// records carry them; POSIX has none of them).
inline constexpr uint32_t kAttributeDirectory = 0x10;     // FILE_ATTRIBUTE_DIRECTORY
inline constexpr uint32_t kAttributeReparsePoint = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT
// OFFLINE (0x1000) | RECALL_ON_OPEN (0x40000) | RECALL_ON_DATA_ACCESS
// (0x400000): any of them marks a cloud placeholder whose data is not on disk.
inline constexpr uint32_t kCloudAttributeMask = 0x441000;

inline constexpr bool isCloudAttributes(uint32_t attributes) { return (attributes & kCloudAttributeMask) != 0; }
