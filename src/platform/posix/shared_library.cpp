#include "platform/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Longest executable path we resolve; longer paths simply skip the fallback.
constexpr size_t kMaxExecutablePath = 4096;

// The folder of the running executable with a trailing '/', or "" when it
// cannot be told.
std::string executableFolder() {
  char buffer[kMaxExecutablePath];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::string();
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  path.resize(slash + 1);
  return path;
}

}  // namespace

std::string sharedLibraryFileName(const char* baseName) { return std::string("lib") + baseName + ".so"; }

SharedLibraryHandle loadSharedLibrary(const char* fileName) {
  if (!fileName || !*fileName) return nullptr;
  // RTLD_NOW: a library with missing dependencies fails here, not at the
  // first call. RTLD_LOCAL: its symbols stay out of the global namespace.
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL;
  if (SharedLibraryHandle handle = ::dlopen(fileName, kFlags)) return handle;
  if (std::strchr(fileName, '/')) return nullptr;
  const std::string folder = executableFolder();
  if (folder.empty()) return nullptr;
  return ::dlopen((folder + fileName).c_str(), kFlags);
}

void* sharedLibrarySymbol(SharedLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void unloadSharedLibrary(SharedLibraryHandle library) {
  if (library) ::dlclose(library);
}
