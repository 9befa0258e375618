#pragma once

#include "platform/native_path.h"

// True when `skipSystem` is set and `name` (a folder's own name, not a path)
// is, ignoring case, one of the system and junk folders the walk leaves out:
// $recycle.bin, system volume information, windows, program files,
// program files (x86), programdata, recovery, perflogs, .git, node_modules,
// .rustup, .cargo, temp, inetcache, crashdumps. Whole names only: "temp.old"
// is entered. Any thread.
bool shouldSkipDirectory(NativeStringView name, bool skipSystem);
