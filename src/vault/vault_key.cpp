/*
 * Derives a vault key into secret pages and keeps the salt and parameters beside it. A derivation
 * clears the old key first and marks the new one held only on success, so after a failure bytes()
 * is empty.
 */
#include "vault/vault_key.h"

#include <algorithm>
#include <vector>

#include "vault/crypto.h"

bool VaultKey::ensurePages() {
  if (pages_.bytes().size() < kCryptoKeyBytes) pages_ = SecretPages(kCryptoKeyBytes);
  return pages_.bytes().size() >= kCryptoKeyBytes;
}

bool VaultKey::derive(std::string_view password, std::span<const uint8_t, kVaultSaltBytes> salt,
                      const KdfParameters& kdf) {
  // `salt` must not refer to this object's own salt(), which is zeroed here before the derivation
  // reads it.
  clear();
  if (!ensurePages()) return false;
  // The key never exists outside its pages.
  if (!deriveKeyArgon2id(password, salt, kdf, pages_.bytes().first(kCryptoKeyBytes))) return false;
  std::copy(salt.begin(), salt.end(), salt_.begin());
  kdf_ = kdf;
  held_ = true;
  return true;
}

bool VaultKey::deriveFresh(std::string_view password) {
  const std::vector<uint8_t> salt = randomBytes(kVaultSaltBytes);
  if (salt.size() != kVaultSaltBytes) {
    clear();
    return false;
  }
  return derive(password, std::span<const uint8_t, kVaultSaltBytes>(salt.data(), kVaultSaltBytes),
                vaultKdfParameters());
}

bool VaultKey::deriveLegacy(std::string_view password, std::span<const uint8_t> salt) {
  clear();
  if (!ensurePages()) return false;
  std::vector<uint8_t> key;
  // This derivation fills an ordinary vector, so the copy is wiped on every return.
  ScopedWipe wipeKey(key);
  if (!deriveKeyPbkdf2(password, salt, kLegacyPbkdf2Iterations, key)) return false;
  std::copy(key.begin(), key.end(), pages_.bytes().begin());
  held_ = true;
  // Makes writable() false, so sealVault refuses this key.
  legacy_ = true;
  return true;
}

void VaultKey::clear() {
  const std::span<uint8_t> bytes = pages_.bytes();
  wipeMemory(bytes.data(), bytes.size());
  held_ = false;
  legacy_ = false;
  kdf_ = {};
  salt_.fill(0);
}
