#pragma once

#include <vector>

#include "platform/native_path.h"

// The system and junk folders a scan leaves out when skipSystem is set, in
// lower case: $recycle.bin, system volume information, windows,
// program files, program files (x86), programdata, recovery, perflogs,
// .git, node_modules, .rustup, .cargo, temp, inetcache, crashdumps. The one
// list both the directory walk and the NTFS enumeration (usn_blocked) use.
// Built once, thread-safely, on first use.
const std::vector<NativeString>& skippedFolderNames();

// True when `skipSystem` is set and `name` (a folder's own name, not a path)
// is, ignoring case, one of skippedFolderNames(). Whole names only:
// "temp.old" is entered. Any thread.
bool shouldSkipDirectory(NativeStringView name, bool skipSystem);
