#pragma once

// Turning a path the user typed into the absolute form the index stores.

#include "platform/native_path.h"

// `path` made absolute against the current folder and tidied without
// touching the file system: repeated separators and "." components go, ".."
// removes the component before it (never above the root), and a trailing
// separator goes (except for the root itself). Links are not resolved, as a
// shell's `cd` would not. An empty path, or a relative one when the current
// folder cannot be read, comes back tidied but unchanged otherwise.
NativeString absolutePath(NativeStringView path);

// The same tidying alone, for a path that is already absolute.
NativeString normalizePath(NativeStringView path);

// True for a path that names the same place whatever the current folder:
// POSIX: it begins with "/"; Windows: a drive and a separator ("C:\") or a
// network share ("\\server\share").
bool isAbsolutePath(NativeStringView path);
