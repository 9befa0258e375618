// tests/support/test_files.h for the Windows test executable. Paths are
// UTF-8 strings, as the tests write them; they reach the system as UTF-16.

#include "support/test_files.h"

#include "platform/win32/windows_api.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "common/text.h"

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The copy unit by unit loses nothing, because wchar_t is 16 bits on Windows and holds one UTF-16
// unit, surrogates included.
std::wstring wide(const std::string& utf8) {
  const std::u16string text = utf8ToWide(utf8);
  return std::wstring(text.begin(), text.end());
}

// The value of a variable of the process's environment, if it has one.
bool readVariable(const std::wstring& name, std::wstring& value) {
  // Without a buffer the call returns the size needed, terminator included: "abc" gives 4. A
  // variable set to an empty text gives 1, so 0 means there is none.
  const DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (needed == 0) return false;
  value.assign(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), needed);
  // On success the length leaves out the terminator (3 < 4 for "abc"). If the value grew between
  // the calls, a size that does not fit comes back and the value is left empty.
  value.resize(length < needed ? length : 0);
  return true;
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  // create_directory returns false for a name already taken, so another number is drawn. After 100
  // failures path_ stays empty, and the destructor then deletes nothing.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = base / ("tarnwick-test-" + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) path_ = utf8Of(candidate);
  }
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Read-only files cannot be deleted until they are writable again.
  for (auto it = fs::recursive_directory_iterator(pathOf(path_), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // fs::permissions follows symbolic links, so without the check the target's permissions would
    // change, perhaps outside this folder.
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  }
  fs::remove_all(pathOf(path_), ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::error_code ec;
  // Missing parent folders are made first, so a test can write "docs\nested.txt" in one call.
  fs::create_directories(pathOf(path).parent_path(), ec);
  std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  // A file that cannot be opened reads the same as an empty one.
  if (!in) return std::string();
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& path) {
  // The old folder must be noted before the change. Both calls here throw on failure, while the
  // destructor uses an error code so that it cannot throw.
  previous_ = utf8Of(fs::current_path());
  fs::current_path(pathOf(path));
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  fs::current_path(pathOf(previous_), ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  std::wstring old;
  if (readVariable(wide(name_), old)) {
    hadValue_ = true;
    previous_ = wideToUtf8(std::u16string(old.begin(), old.end()));
  }
  // A null value removes the variable. The temporary strings live until the call has returned.
  SetEnvironmentVariableW(wide(name_).c_str(), value ? wide(value).c_str() : nullptr);
}

// hadValue_ tells a variable that was empty from one that was absent, which is removed again.
ScopedEnv::~ScopedEnv() {
  SetEnvironmentVariableW(wide(name_).c_str(), hadValue_ ? wide(previous_).c_str() : nullptr);
}
