#pragma once

#include <vector>

#include "platform/native_path.h"

// The path fragments of system and junk folders that the NTFS enumeration
// drops when skipSystem is set: skippedFolderNames(), each written as
// "\name\" in lower case, so that a path is blocked when any folder on it
// (the part above the scan root included) has one of those names. Built
// once, thread-safely, on first use.
const std::vector<NativeString>& blockedFragments();

// True when `lowerPath` (a Windows path already lower-cased) contains one of
// the blocked fragments. Any thread.
bool containsBlockedFragment(NativeStringView lowerPath);
