#pragma once

// The vault's crypto primitives: random bytes, PBKDF2-HMAC-SHA-256 (RFC 8018,
// for vault files of the first format) and AES-256-GCM (NIST SP 800-38D) with
// a 96-bit nonce and a 128-bit tag; Argon2id is in key_derivation.h. The
// outputs are the standard bytes, so a vault file written here is readable
// by any conforming implementation, on any platform. The free functions hold
// no state: each call sets up and releases its own cipher objects, so they
// may run on any thread. They report failure only through their results and
// never log; a password never leaves the call that derives its key.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

inline constexpr size_t kCryptoKeyBytes = 32;    // AES-256
inline constexpr size_t kCryptoNonceBytes = 12;  // the 96-bit nonce of GCM
inline constexpr size_t kCryptoTagBytes = 16;    // the full 128-bit tag

// `n` bytes from the cryptographic generator (seeded by the OS's random
// source). Empty for n = 0, and also when the generator fails: a nonce or
// salt must never be predictable, so callers treat a result shorter than `n`
// as a failure instead of using zeros.
std::vector<uint8_t> randomBytes(uint64_t n);

// PBKDF2-HMAC-SHA-256 of the password bytes (as typed: no terminator, no
// normalisation, no trimming) with `salt` and `iterations`, 32 bytes long.
// True with `key` holding the 32 bytes; false, with `key` empty, when the
// derivation fails or its arguments do not fit the library (0 iterations,
// lengths above 2^31 - 1). Whatever `key` held before is wiped.
bool deriveKeyPbkdf2(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                     std::vector<uint8_t>& key);

// AES-256-GCM encryption of `plaintext` under a 32-byte key and a 12-byte
// nonce. True with `ciphertext` exactly as long as `plaintext` and `tag`
// 16 bytes. A key or nonce of another length gives false at once and leaves
// both outputs untouched; after any other false result they are no valid
// output.
bool aesGcmEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                   std::span<const uint8_t> plaintext, std::vector<uint8_t>& ciphertext,
                   std::vector<uint8_t>& tag);

// The same, writing into buffers the caller sized: `ciphertext` exactly as
// long as `plaintext` (it may be a part of a larger buffer, such as a file
// image behind its header) and `tag` exactly 16 bytes. False at once when a
// length is wrong.
bool aesGcmEncryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                       std::span<const uint8_t> plaintext, std::span<uint8_t> ciphertext,
                       std::span<uint8_t> tag);

// AES-256-GCM decryption. True with `plaintext` exactly as long as
// `ciphertext` when the tag verifies. False when it does not (a wrong key,
// an altered ciphertext, nonce or tag: they cannot be told apart), and at
// once for a key, nonce or tag of the wrong length; `plaintext` is then
// empty (and any unauthenticated bytes already decrypted into it are wiped).
bool aesGcmDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                   std::span<const uint8_t> ciphertext, std::span<const uint8_t> tag,
                   std::vector<uint8_t>& plaintext);

// AES-256-GCM under one key for many messages, such as the segments of a
// vault file: the key schedule is set up once. Each message is sealed or
// opened where it lies (in place), under a 12-byte nonce, with additional
// authenticated data (bound to the message but not encrypted) and a 16-byte
// tag. A nonce must never be used twice under one key. Not thread-safe: one
// owner at a time.
class AesGcm {
 public:
  // valid() is false when `key` is not 32 bytes or the cipher cannot be set
  // up; every call then fails.
  explicit AesGcm(std::span<const uint8_t> key);
  ~AesGcm();  // releases (and wipes) the key schedule
  AesGcm(const AesGcm&) = delete;
  AesGcm& operator=(const AesGcm&) = delete;

  bool valid() const { return state_ != nullptr; }
  // Encrypts `data` in place and writes its tag. False at once for a nonce
  // or tag of the wrong length or data over 4 GiB; after any false result
  // `data` is no valid output.
  bool seal(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
            std::span<uint8_t> tag);
  // Decrypts `data` in place when the tag verifies under this key, nonce
  // and additional data. False otherwise (a wrong key, any changed byte);
  // `data` is then zeroed, so no unauthenticated byte is ever handed out.
  bool open(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
            std::span<const uint8_t> tag);

 private:
  struct State;  // per crypto library
  State* state_ = nullptr;
};

// Overwrites the bytes in a way the compiler cannot drop (OPENSSL_cleanse),
// then empties the vector. For keys and for buffers of decrypted data.
void wipeBytes(std::vector<uint8_t>& bytes);

// Wipes a buffer when the scope ends, on every path.
class ScopedWipe {
 public:
  explicit ScopedWipe(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  ~ScopedWipe() { wipeBytes(bytes_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  std::vector<uint8_t>& bytes_;
};
