#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_path.h"

// Result codes of the vault operations.
enum VaultResult : int {
  kVaultOk = 0,
  kVaultNothing = 1,        // no vault / no plain database / empty database
  kVaultWrongPassword = 2,  // did not decrypt: wrong password or altered data
  kVaultFailed = 3,         // anything else
};

// The encrypted index at rest: `vault.bin` in the data folder holds the
// whole index file encrypted with AES-256-GCM under a key derived from the
// password. UI thread only, with the index database closed.
class Vault {
 public:
  Vault() = default;
  ~Vault();  // wipes the key
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  NativeString databasePath();  // index.sqlite (creates the data folder)
  NativeString vaultPath();     // vault.bin (creates the data folder)
  bool exists();                // vault.bin exists and is no folder
  bool plainExists();           // index.sqlite exists and is no folder

  int setup(const std::string& password);
  int unlock(const std::string& password);
  int lock();
  void reset();
  void deletePlainDatabase();
  int writeVault(const std::vector<uint8_t>& plaintext);

  bool hasKey() const { return !key_.empty(); }

 private:
  void clearKey();

  std::vector<uint8_t> key_;
  std::vector<uint8_t> salt_;
};
