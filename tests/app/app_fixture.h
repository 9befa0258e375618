#pragma once

// Shared by the desktop program's tests: a private home, data folder and
// current folder (for tarnwick.log) per test, the application state at its
// initial values before and after, and helpers to fill the index.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/index_control.h"
#include "common/test_seam.h"
#include "index/file_record.h"
#include "support/test_files.h"
#include "vault/key_derivation.h"

namespace app_test {

// Long enough for anything that must happen; reached only on a fault.
inline constexpr auto kPatience = std::chrono::seconds(60);

template <typename Condition>
bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Makes the folders before the scoped settings that need them exist.
struct PrivateFolders {
  explicit PrivateFolders(const TempDir& dir) {
    std::filesystem::create_directories(dir / "home");
    std::filesystem::create_directories(dir / "cwd");
  }
};

inline FileRecord record(const std::string& path, const std::string& content, const std::string& kind = "text",
                         int64_t size = 10, int64_t modified = 1700000000) {
  FileRecord r;
  r.path = path;
  const size_t slash = path.rfind('/');
  r.name = slash == std::string::npos ? path : path.substr(slash + 1);
  r.parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const size_t dot = r.name.rfind('.');
  r.ext = dot == std::string::npos ? std::string() : r.name.substr(dot + 1);
  r.kind = kind;
  r.content = content;
  r.size = size;
  r.modified = modified;
  return r;
}

class AppTest : public ::testing::Test {
 protected:
  AppTest()
      : folders_(dir_),
        home_("HOME", (dir_ / "home").c_str()),
        data_("XDG_DATA_HOME", (dir_ / "data").c_str()),
        cwd_(dir_ / "cwd") {
    resetAppState();
  }
  ~AppTest() override { resetAppState(); }

  std::string dataFolder() const { return dir_ / "data/Tarnwick"; }
  std::string indexFile() const { return dataFolder() + "/index.sqlite"; }
  std::string vaultFile() const { return dataFolder() + "/vault.bin"; }
  std::string logText() const { return readFile(dir_ / "cwd/tarnwick.log"); }

  // Names in the data folder, the lock file left out (it stays by design).
  std::set<std::string> dataFiles() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name != "index.lock") names.insert(name);
    }
    return names;
  }

  // Opens the index (ensureData) and stores `records` through the writer.
  void addFiles(const std::vector<FileRecord>& records) {
    ASSERT_TRUE(ensureData());
    ASSERT_TRUE(g_db.begin());
    for (const FileRecord& r : records) ASSERT_TRUE(g_db.upsert(r));
    ASSERT_TRUE(g_db.commit());
    g_indexStatus.fileCount = g_db.countFiles();
  }

  void typeQuery(const std::string& text) {
    copyToBuffer(text, g_searchBox.text, sizeof g_searchBox.text);
  }

  TempDir dir_;

 private:
  PrivateFolders folders_;
  ScopedEnv home_;
  ScopedEnv data_;
  ScopedCurrentDir cwd_;
  // Cheap key derivation: the real one costs half a second per vault
  // action (the command-line tests run it).
  ScopedSeam<KeyDerivationSeam> kdf_{keyDerivationSeam(), {{64, 1, 1}}};
};

}  // namespace app_test
