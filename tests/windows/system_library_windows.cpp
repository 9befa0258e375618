// tests/support/system_library.h on Windows: kernel32.dll, which every
// process has (the readers' zlib is linked in statically, no DLL).

#include "support/system_library.h"

#include "platform/win32/windows_api.h"

namespace {

const char* commandLine() { return GetCommandLineA(); }

}  // namespace

SystemLibrary systemLibrary() { return {"kernel32.dll", "GetCommandLineA", &commandLine}; }

std::string expectedLibraryFileName(const std::string& baseName) { return baseName + ".dll"; }
