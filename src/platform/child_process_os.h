#pragma once

// The per-OS pieces of findProgram (posix/ and win32/child_process.cpp);
// the search itself is shared (child_process.cpp). For the platform layer
// only.

#include "platform/native_path.h"

// The folders a program is looked up in, as the system lists them (PATH),
// with kProgramSearchSeparator between them.
NativeString programSearchPath();

#if defined(_WIN32)
inline constexpr NativeChar kProgramSearchSeparator = L';';
#else
inline constexpr NativeChar kProgramSearchSeparator = ':';
#endif

// True for a folder of the search path that may be searched: absolute ones
// only, never the current folder or one relative to it.
bool isSearchableFolder(const NativeString& dir);

// The program `name` in the folder `dir` (with the system's executable
// extensions where it uses them): its path when it is an executable file
// there, else empty.
NativeString programInFolder(const NativeString& dir, const NativeString& name);
