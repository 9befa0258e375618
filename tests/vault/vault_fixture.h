#pragma once

// Shared by the vault tests: a private data folder per test, real index
// databases made with SQLite directly (the vault tests link no index code),
// and a look at every file of the folder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/test_seam.h"
#include "platform/fs.h"
#include "support/system_paths.h"
#include "support/test_files.h"
#include "vault/crypto.h"
#include "vault/key_derivation.h"
#include "vault/vault.h"
#include "vault/vault_format.h"

namespace vault_test {

inline constexpr const char* kPassword = "correct horse";

// Cheap key derivation for the many derivations of the tests (the real
// parameters cost half a second each; a few tests use them on purpose).
inline constexpr KdfParameters kTestKdf{64, 1, 1};

// Offsets of the header fields of vault.bin (vault_format.h).
inline constexpr size_t kKdfIdAt = 4;
inline constexpr size_t kMemoryAt = 8;
inline constexpr size_t kIterationsAt = 12;
inline constexpr size_t kParallelismAt = 16;
inline constexpr size_t kSaltAt = 20;
inline constexpr size_t kFileNonceAt = 36;
inline constexpr size_t kSegmentSizeAt = 48;
inline constexpr size_t kLengthAt = 52;
inline constexpr size_t kReservedAt = 60;

inline uint64_t readField(const std::string& file, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(file[at + static_cast<size_t>(i)]);
  return value;
}

inline void setField(std::string& file, size_t at, int bytes, uint64_t value) {
  for (int i = 0; i < bytes; ++i) file[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Where segment `index` of a vault file starts (all segments but the last
// are kVaultSegmentBytes of ciphertext and a tag).
inline size_t segmentOffset(uint64_t index) {
  return kVaultHeaderBytes + static_cast<size_t>(index) * (kVaultSegmentBytes + kCryptoTagBytes);
}

// The size of the vault file of an index of `plainBytes`.
inline uint64_t vaultBytesFor(uint64_t plainBytes) {
  const uint64_t segments = plainBytes == 0 ? 1 : (plainBytes - 1) / kVaultSegmentBytes + 1;
  return kVaultHeaderBytes + plainBytes + segments * kCryptoTagBytes;
}

// A vault file of the first format ("TWV1"), as the first version of the
// vault wrote it: PBKDF2-HMAC-SHA-256 with 200,000 iterations, one
// AES-256-GCM message of the whole index.
inline std::string legacyVaultFile(const std::string& plaintext, const std::string& password) {
  const std::vector<uint8_t> salt = randomBytes(16);
  const std::vector<uint8_t> nonce = randomBytes(12);
  std::vector<uint8_t> key;
  std::vector<uint8_t> ciphertext;
  std::vector<uint8_t> tag;
  EXPECT_TRUE(deriveKeyPbkdf2(password, salt, kLegacyPbkdf2Iterations, key));
  EXPECT_TRUE(aesGcmEncrypt(key, nonce, std::vector<uint8_t>(plaintext.begin(), plaintext.end()), ciphertext, tag));
  std::string file = "TWV1";
  file.append(salt.begin(), salt.end());
  file.append(nonce.begin(), nonce.end());
  file.append(tag.begin(), tag.end());
  std::string length(8, '\0');
  setField(length, 0, 8, ciphertext.size());
  file += length;
  file.append(ciphertext.begin(), ciphertext.end());
  return file;
}

// The index database's schema, as the index store creates it.
inline constexpr const char* kSchemaSql = R"sql(CREATE TABLE IF NOT EXISTS files(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    parent TEXT NOT NULL,
    ext TEXT NOT NULL DEFAULT '',
    kind TEXT NOT NULL DEFAULT 'other',
    size INTEGER NOT NULL DEFAULT 0,
    modified INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_files_kind ON files(kind);
CREATE VIRTUAL TABLE IF NOT EXISTS fts USING fts5(
    name,
    path,
    content,
    tokenize='unicode61 remove_diacritics 2',
    prefix='2 3'
);)sql";

// One connection to an index file, opened as the index store opens it (the
// file made private first, so its -wal and -shm are private too; WAL mode).
class IndexConnection {
 public:
  explicit IndexConnection(const std::string& path) {
    createDirectories(parentPath(native(path)));
    ensurePrivateFile(native(path));
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
      return;
    }
    sqlite3_busy_timeout(db_, 100);
    exec("PRAGMA journal_mode=WAL;");
    exec(kSchemaSql);
  }
  ~IndexConnection() { close(); }
  IndexConnection(const IndexConnection&) = delete;
  IndexConnection& operator=(const IndexConnection&) = delete;

  void close() {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Adds files number first .. first + count - 1 with some text each, in one
  // transaction.
  void addFiles(int first, int count) {
    exec("BEGIN");
    for (int i = first; i < first + count; ++i) {
      const std::string path = "/home/u/notes/file" + std::to_string(i) + ".txt";
      const std::string content = "entry " + std::to_string(i) + " café résumé " + std::string(200, 'a' + i % 26);
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db_, "INSERT INTO files(id, path, name, parent, ext, kind) VALUES(?, ?, ?, ?, 'txt', 'text')",
                         -1, &stmt, nullptr);
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, path.substr(path.rfind('/') + 1).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 4, "/home/u/notes", -1, SQLITE_STATIC);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
      sqlite3_prepare_v2(db_, "INSERT INTO fts(rowid, name, path, content) VALUES(?, ?, ?, ?)", -1, &stmt, nullptr);
      sqlite3_bind_int(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, path.substr(path.rfind('/') + 1).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 4, content.c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      sqlite3_finalize(stmt);
    }
    exec("COMMIT");
  }

  // A one-number query; -1 when it fails.
  int64_t number(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
  }

  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Compares file contents; a failure names the sizes and the first differing
// byte instead of printing megabytes of binary.
inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at byte " << at;
}

// Every entry of a folder by name, with its bytes ("<dir>" for a folder).
inline std::map<std::string, std::string> folderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    entries[name] = entry.is_directory() ? "<dir>" : readFile(entry.path().string());
  }
  return entries;
}

// Compares two folder snapshots; a failure names the entries that differ.
inline ::testing::AssertionResult sameFolder(const std::map<std::string, std::string>& actual,
                                             const std::map<std::string, std::string>& expected) {
  std::string differing;
  for (const auto& [name, content] : actual) {
    const auto it = expected.find(name);
    if (it == expected.end()) differing += " +" + name;
    else if (it->second != content) differing += " ~" + name;
  }
  for (const auto& [name, content] : expected) {
    if (!actual.count(name)) differing += " -" + name;
  }
  if (differing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "entries differ:" << differing;
}

// Makes `parent`/Tarnwick the data folder for the scope: each system's
// variable for it is set (the other system ignores it).
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const std::string& parent)
      : xdg_("XDG_DATA_HOME", parent.c_str()), localAppData_("LOCALAPPDATA", parent.c_str()) {}

 private:
  ScopedEnv xdg_;
  ScopedEnv localAppData_;
};

// A test with its own data folder ($XDG_DATA_HOME pointed at a fresh
// temporary folder), so the user's real data folder is never touched.
class VaultFixture : public ::testing::Test {
 public:
  std::string path(const std::string& name) const { return systemPath(folder + "/" + name); }
  std::string bytes(const std::string& name) const { return readFile(path(name)); }
  bool present(const std::string& name) const { return pathExists(native(path(name))); }

  // A real index of `count` files at index.sqlite, closed; its bytes.
  std::string makeIndex(int count) {
    {
      IndexConnection index(plain);
      index.addFiles(1, count);
    }
    return readFile(plain);
  }
  // Adds files to the existing index and closes it; its bytes afterwards.
  std::string growIndex(int first, int count) {
    {
      IndexConnection index(plain);
      index.addFiles(first, count);
    }
    return readFile(plain);
  }
  // Files in the index at index.sqlite; -1 when it cannot be read.
  int64_t indexedFiles() {
    if (!isRegularFile(native(plain))) return -1;
    IndexConnection index(plain);
    return index.number("SELECT count(*) FROM files");
  }

  ScopedSeam<KeyDerivationSeam> kdf{keyDerivationSeam(), {kTestKdf}};
  TempDir dir;
  ScopedDataHome home{dir.path()};
  std::string folder = systemPath(dir / "Tarnwick");
  std::string plain = systemPath(folder + "/index.sqlite");
  std::string vaultFile = systemPath(folder + "/vault.bin");
};

// The vault's tests: the fixture's data folder and an unlocked vault on
// demand.
class VaultTest : public VaultFixture {
 protected:
  // An unlocked vault over an index of `count` files; the index's bytes.
  std::string setUpVault(Vault& vault, int count = 20) {
    const std::string index = makeIndex(count);
    EXPECT_EQ(vault.setup(kPassword), kVaultOk);
    return index;
  }
};

}  // namespace vault_test
