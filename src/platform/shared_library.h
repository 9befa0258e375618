#pragma once

// Loading an optional shared library at run time and finding its functions.
// Handles are opaque; a library that is never unloaded simply keeps its
// handle for the life of the process.

#include <string>

using SharedLibraryHandle = void*;

// The platform's file name of the library called `baseName`: "libNAME.so"
// on Linux ("pdfium" gives "libpdfium.so"), "NAME.dll" on Windows.
std::string sharedLibraryFileName(const char* baseName);

// Loads the library `fileName` (a bare file name such as "libpdfium.so")
// through the platform's ordinary library search, and when that finds
// nothing, from the folder of the running executable. A name that holds a
// path separator is loaded from that path only. Null when it cannot be
// loaded. Safe to call from any thread; loading the same library twice gives
// the same handle (each load must be matched by one unload).
SharedLibraryHandle loadSharedLibrary(const char* fileName);

// The address of the exported symbol `name`, or null when the library lacks
// it or `library` is null.
void* sharedLibrarySymbol(SharedLibraryHandle library, const char* name);

// Undoes one loadSharedLibrary. Null is ignored.
void unloadSharedLibrary(SharedLibraryHandle library);
