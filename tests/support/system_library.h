#pragma once

// A run-time library that every machine of the system has on its ordinary
// library search path, for the tests of the library loader: its bare file
// name, a function it exports (no arguments, returns text) and that same
// function as linked into the test program.

#include <string>

struct SystemLibrary {
  std::string fileName;    // Linux "libz.so.1"
  const char* symbol;      // Linux "zlibVersion"
  const char* (*linked)();  // the function as this program links it
};

SystemLibrary systemLibrary();

// The file name the platform gives the library called `baseName`
// ("libNAME.so" on Linux, "NAME.dll" on Windows).
std::string expectedLibraryFileName(const std::string& baseName);
