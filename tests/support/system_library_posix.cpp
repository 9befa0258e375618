// tests/support/system_library.h on Linux: zlib, which the readers link.

#include "support/system_library.h"

#include <zlib.h>

SystemLibrary systemLibrary() { return {"libz.so.1", "zlibVersion", &zlibVersion}; }

std::string expectedLibraryFileName(const std::string& baseName) { return "lib" + baseName + ".so"; }
