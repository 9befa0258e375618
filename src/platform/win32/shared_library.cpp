#include "platform/shared_library.h"

#include <cstring>
#include <string>

#include "platform/native_path.h"
#include "platform/win32/win32_files.h"

std::string sharedLibraryFileName(const char* baseName) { return std::string(baseName) + ".dll"; }

SharedLibraryHandle loadSharedLibrary(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  const NativeString name = utf8ToNative(fileName);
  if (std::strpbrk(fileName, "\\/")) return LoadLibraryW(name.c_str());
  // A bare name: the program's own folder first, then the system's folders,
  // never the current folder or PATH, where a folder being indexed (or a
  // download) could plant a library of that name.
  return LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

void* sharedLibrarySymbol(SharedLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadSharedLibrary(SharedLibraryHandle library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}
