// The portable part of crypto.h; the ciphers themselves are per OS
// (posix/crypto_openssl.cpp, win32/crypto_cng.cpp).

#include "vault/crypto.h"

#include <new>

#include "platform/secure_memory.h"
#include "vault/crypto_checks.h"

void wipeBytes(std::vector<uint8_t>& bytes) {
  wipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

bool gcmMessageFits(size_t nonceBytes, size_t tagBytes, size_t dataBytes, size_t aadBytes) {
  return nonceBytes == kCryptoNonceBytes && tagBytes == kCryptoTagBytes && dataBytes <= kMaxGcmMessageBytes &&
         aadBytes <= kMaxGcmMessageBytes;
}

bool gcmCallFits(size_t keyBytes, size_t nonceBytes, size_t tagBytes, size_t dataBytes) {
  return keyBytes == kCryptoKeyBytes && gcmMessageFits(nonceBytes, tagBytes, dataBytes, 0);
}

bool aesGcmEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                   std::span<const uint8_t> plaintext, std::vector<uint8_t>& ciphertext,
                   std::vector<uint8_t>& tag) {
  if (key.size() != kCryptoKeyBytes || nonce.size() != kCryptoNonceBytes) return false;
  try {
    ciphertext.assign(plaintext.size(), 0);
    tag.assign(kCryptoTagBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return aesGcmEncryptInto(key, nonce, plaintext, ciphertext, tag);
}
