#pragma once

#include <cstdint>

#include "platform/native_path.h"

// Largest text one file may contribute to the index, in bytes.
inline constexpr uint64_t kDefaultContentLimit = 262144;

// One scan's root and switches, copied into the scan thread at start.
struct ScanOptions {
  NativeString root;
  bool skipSystem = true;          // apply the system/junk skip lists
  bool extractContent = true;      // read the text of files
  bool indexCloudContent = false;  // also read cloud placeholders
  bool useUsn = true;              // try the NTFS master file table first
  uint64_t contentLimit = kDefaultContentLimit;
  // The root is a folder found below the root of a scan (a watcher looking
  // at one folder again): as for every folder below a root, a link there is
  // not followed and a virtual file system not entered.
  bool rootIsSubfolder = false;
  // The scan's threads run below the window's (lowerThreadPriority): the
  // desktop program scans while its user types; the command-line tool
  // scans at full speed.
  bool background = false;
  // The stored copy of the name index (the command-line tool searches
  // through it) is brought up to date when the scan ends. A watcher, which
  // keeps it up to date by its own count of changes, turns this off for
  // the folders it looks at again: a burst of new folders would otherwise
  // write the whole copy once a folder.
  bool refreshNameCopy = true;
};
