#pragma once

// The fixture of the tests of the vault file as a stream of segments.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"

namespace vault_test {

inline constexpr size_t kSegment = kVaultSegmentBytes;

// Bytes that differ from segment to segment and from place to place, so a
// segment in the wrong place would show.
inline std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 0x12345678;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

inline std::string asString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class VaultStream : public VaultFixture {
 protected:
  // A locked vault of `plaintext` (written by writeVault, so any bytes do).
  void lockedVaultOf(const std::vector<uint8_t>& plaintext) {
    makeIndex(1);
    ASSERT_EQ(vault.setup(kPassword), kVaultOk);
    ASSERT_EQ(vault.writeVault(plaintext), kVaultOk);
    vault.deletePlainDatabase();
  }

  // Unlocks `file` put in place of vault.bin with the right password, in a
  // fresh Vault; the result code. Checks that a refused file changed
  // nothing.
  int unlockAltered(const std::string& file) {
    writeFile(vaultFile, file);
    const auto before = folderSnapshot(folder);
    Vault later;
    const int result = later.unlock(kPassword);
    if (result != kVaultOk) {
      EXPECT_FALSE(later.hasKey());
      EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));
    }
    return result;
  }

  Vault vault;
};

}  // namespace vault_test
