#pragma once

// A vault key with what it was derived from: 32 bytes in secret pages
// (locked in RAM, left out of dumps; platform/secure_memory.h), and the
// salt and Argon2id parameters that every vault file written under it
// records in its header. Wiped when cleared and when the object goes.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/secure_memory.h"
#include "vault/key_derivation.h"
#include "vault/vault_format.h"

class VaultKey {
 public:
  VaultKey() = default;
  VaultKey(VaultKey&&) noexcept = default;
  VaultKey& operator=(VaultKey&&) noexcept = default;

  // Argon2id of the password with `salt` and `kdf`. False (and nothing
  // held) when the derivation fails.
  bool derive(std::string_view password, std::span<const uint8_t, kVaultSaltBytes> salt, const KdfParameters& kdf);
  // A key under a fresh random salt and the parameters new vault files get
  // (vaultKdfParameters()).
  bool deriveFresh(std::string_view password);
  // The key of a file of the first format: PBKDF2-HMAC-SHA-256. It opens
  // that file only; no file is ever written under it.
  bool deriveLegacy(std::string_view password, std::span<const uint8_t> salt);

  bool held() const { return held_; }
  // A key that vault files may be written under (an Argon2id key).
  bool writable() const { return held_ && !legacy_; }
  std::span<const uint8_t> bytes() const { return pages_.bytes().first(held_ ? kCryptoKeyBytes : 0); }
  const KdfParameters& kdf() const { return kdf_; }
  const std::array<uint8_t, kVaultSaltBytes>& salt() const { return salt_; }

  void clear();

 private:
  bool ensurePages();

  SecretPages pages_;
  bool held_ = false;
  bool legacy_ = false;
  KdfParameters kdf_{};
  std::array<uint8_t, kVaultSaltBytes> salt_{};
};
