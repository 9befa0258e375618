#pragma once

// What crypto.cpp shares with the per-OS ciphers (posix/crypto_openssl.cpp,
// win32/crypto_cng.cpp): the primitives each system gives, and the argument
// checks of the AES-256-GCM calls, the same in both builds so that a call
// refused by one is refused by the other.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The most bytes asked of one system call of the primitives below (their
// lengths are 32-bit ints in both libraries).
inline constexpr size_t kCryptoCallChunk = size_t{1} << 30;

// Fills `bytes` (at most kCryptoCallChunk) from the system's cryptographic
// generator; false when it fails.
bool fillRandom(std::span<uint8_t> bytes);

// PBKDF2-HMAC-SHA-256 of `password` and `salt` into `key` (32 bytes); the
// lengths and `iterations` are already checked to fit an int. False when
// the derivation fails.
bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> key);

// AES-256-GCM decryption of `ciphertext` into `plaintext` (as long) under a
// key, nonce and tag of the right lengths (`expectedTag` may be written
// over by the library). True when the tag verifies; `plaintext` is then no
// valid output otherwise.
bool gcmDecryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                    std::span<const uint8_t> ciphertext, std::span<uint8_t> expectedTag,
                    std::span<uint8_t> plaintext);

// The most bytes of data, or of additional data, one GCM message may hold:
// CNG's lengths are 32-bit, and the OpenSSL build keeps the same bound.
inline constexpr size_t kMaxGcmMessageBytes = UINT32_MAX;

// True for a nonce and a tag of their lengths and data and additional data
// within kMaxGcmMessageBytes.
bool gcmMessageFits(size_t nonceBytes, size_t tagBytes, size_t dataBytes, size_t aadBytes);

// The same for a one-shot call (no additional data) under a key of
// `keyBytes`.
bool gcmCallFits(size_t keyBytes, size_t nonceBytes, size_t tagBytes, size_t dataBytes);
