// The portable part of crypto.h; the ciphers themselves are per OS
// (posix/crypto_openssl.cpp, win32/crypto_cng.cpp).

#include "vault/crypto.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <stdexcept>

#include "platform/secure_memory.h"
#include "vault/crypto_os.h"

// The wipe needs the size, so it comes before clear(), which sets the size to 0 and would leave
// the old bytes in the buffer.
void wipeBytes(std::vector<uint8_t>& bytes) {
  wipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

bool gcmMessageFits(size_t nonceBytes, size_t tagBytes, size_t dataBytes, size_t aadBytes) {
  // Nonce and tag must match exactly, while both data lengths have only an upper bound: 4294967295
  // bytes pass, 4294967296 do not, and 0 is fine.
  return nonceBytes == kCryptoNonceBytes && tagBytes == kCryptoTagBytes && dataBytes <= kMaxGcmMessageBytes &&
         aadBytes <= kMaxGcmMessageBytes;
}

bool gcmCallFits(size_t keyBytes, size_t nonceBytes, size_t tagBytes, size_t dataBytes) {
  return keyBytes == kCryptoKeyBytes && gcmMessageFits(nonceBytes, tagBytes, dataBytes, 0);
}

bool aesGcmEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                   std::span<const uint8_t> plaintext, std::vector<uint8_t>& ciphertext,
                   std::vector<uint8_t>& tag) {
  // Checked before the outputs are resized, so a refused key or nonce leaves them as they were.
  if (key.size() != kCryptoKeyBytes || nonce.size() != kCryptoNonceBytes) return false;
  try {
    // Sizes both outputs as aesGcmEncryptInto requires. `plaintext` must not view `ciphertext`, or
    // it would be zeroed here before it is read.
    ciphertext.assign(plaintext.size(), 0);
    tag.assign(kCryptoTagBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return aesGcmEncryptInto(key, nonce, plaintext, ciphertext, tag);
}

std::vector<uint8_t> randomBytes(uint64_t n) {
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return {};
  } catch (const std::length_error&) {
    return {};
  }
  // A request for 2.5 GiB is filled in pieces of 1, 1 and 0.5 GiB; for n = 0 the loop never runs.
  for (size_t done = 0; done < bytes.size();) {
    const size_t piece = std::min(bytes.size() - done, kCryptoCallChunk);
    // A failure in a later piece also drops the pieces already filled, so no partly random result
    // gets out.
    if (!fillRandom(std::span<uint8_t>(bytes).subspan(done, piece))) return {};
    done += piece;
  }
  return bytes;
}

bool deriveKeyPbkdf2(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                     std::vector<uint8_t>& key) {
  // Runs before the bounds check, so a refused call also leaves `key` empty. Neither `password`
  // nor `salt` may view `key`.
  wipeBytes(key);
  // The same bounds in every build, so that a password or salt that works
  // on one works on all.
  if (iterations == 0 || iterations > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) return false;
  key.resize(kCryptoKeyBytes);
  if (!pbkdf2Sha256(password, salt, iterations, key)) {
    wipeBytes(key);
    return false;
  }
  return true;
}

bool aesGcmDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                   std::span<const uint8_t> ciphertext, std::span<const uint8_t> tag,
                   std::vector<uint8_t>& plaintext) {
  wipeBytes(plaintext);
  // Also guarantees that the tag copied below fills `expectedTag` exactly, with no overrun.
  if (!gcmCallFits(key.size(), nonce.size(), tag.size(), ciphertext.size())) return false;
  // The libraries take the expected tag through a writable pointer; the
  // caller's tag stays as it is.
  std::array<uint8_t, kCryptoTagBytes> expectedTag{};
  std::copy(tag.begin(), tag.end(), expectedTag.begin());
  try {
    plaintext.resize(ciphertext.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Plaintext may be written before the tag is verified, so the buffer counts as output only once
  // this returns true.
  const bool authentic = gcmDecryptInto(key, nonce, ciphertext, expectedTag, plaintext);
  if (!authentic) wipeBytes(plaintext);  // never hand out unauthenticated bytes
  return authentic;
}
