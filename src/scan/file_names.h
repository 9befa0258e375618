#pragma once

#include <span>

#include "platform/case_fold.h"  // toLower
#include "platform/native_path.h"

// The extension of a file name or path: toLower of what follows the last
// '.', when that dot lies in the last component (after the last '/' or '\')
// and is not the last character; "" otherwise. Report.PDF gives "pdf",
// archive.tar.gz "gz", .gitignore "gitignore"; Makefile and "name." give "".
NativeString extensionOf(NativeStringView name);

// True when `ext` equals one entry of `list` exactly (same length, same code
// units, case-sensitive).
bool hasExtension(NativeStringView ext, std::span<const NativeStringView> list);
