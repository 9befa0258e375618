#pragma once

// File names of optional shared libraries, as loadSharedLibrary takes them.

#include <string>
#include <string_view>

// The file name of the library `stem` on this system: "pdfium" gives
// "pdfium.dll" on Windows and "libpdfium.so" elsewhere.
inline std::string sharedLibraryFileName(std::string_view stem) {
#if defined(_WIN32)
  return std::string(stem) + ".dll";
#else
  return "lib" + std::string(stem) + ".so";
#endif
}
