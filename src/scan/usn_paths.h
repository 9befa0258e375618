#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/native_path.h"
#include "scan/usn_records.h"

// Paths of the NTFS enumeration. They are Windows paths whatever the build
// platform: '\' separates, and a volume root is a drive letter, ':' and '\'.

// A file reference number is a 48-bit record number and a 16-bit sequence
// number; record 5 is the volume's root folder.
inline constexpr uint64_t kUsnRecordNumberMask = 0x0000FFFFFFFFFFFFull;
inline constexpr uint64_t kUsnRootFolderRecord = 5;
// Deepest chain of names followed up to the root folder. NTFS paths are at
// most 32,767 characters, so a real chain is far shorter; longer ones are
// loops or damage.
inline constexpr size_t kUsnMaxPathDepth = 512;

// The root as the filter compares it: '/' turned into '\', trailing '\'
// removed down to three characters, then exactly one '\' at the end
// ("D:/Photos\\" gives "D:\Photos\", "c:\\" gives "c:\").
NativeString normalizedUsnRoot(NativeStringView root);

// True when the part of `normalizedRoot` below its volume root ("D:\") names
// folders the way the master file table does: no empty, "." or ".."
// component and none ending in '.' or ' ' (names the system would rewrite
// before opening them). Other roots cannot be matched against the table's
// paths and are left to the directory walk.
bool isTableComparableRoot(NativeStringView normalizedRoot);

// Builds in `path` the full path of entry `reference`: `volumeRoot`, then
// the names from the outermost folder down to the entry's own, separated by
// '\'. False when a link of the chain is missing or 0, when the chain does
// not reach record 5 within kUsnMaxPathDepth names (a loop included), or
// when the entry is the root folder itself. `chain` is scratch space that
// the caller may reuse between calls.
bool resolveUsnPath(const UsnNodeMap& nodes, uint64_t reference, NativeStringView volumeRoot,
                    std::vector<const NativeString*>& chain, NativeString& path);

// The containing folder of a resolved `path`: everything before its last
// '\' or '/', except that a file directly in the volume's root folder gets
// the volume root itself ("C:\boot.ini" gives "C:\", not the drive-relative
// "C:").
NativeString usnParentOf(NativeStringView path, NativeStringView volumeRoot);
