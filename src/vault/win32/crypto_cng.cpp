// The crypto primitives on Windows CNG (bcrypt.dll): the system's random
// generator, PBKDF2-HMAC-SHA-256 and AES-256-GCM. The bytes are the
// standard ones, the same as the OpenSSL build writes, so a vault file moves
// between the two.

#include "platform/win32/windows_api.h"

#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/secure_memory.h"
#include "vault/crypto.h"
#include "vault/crypto_os.h"

namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// An open algorithm provider, closed on every path.
class Provider {
 public:
  Provider(const wchar_t* algorithm, ULONG flags) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags))) handle_ = nullptr;
  }
  ~Provider() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// An AES-256 key object in GCM mode, destroyed on every path (CNG wipes
// its key schedule).
class GcmKey {
 public:
  explicit GcmKey(std::span<const uint8_t> key) : provider_(BCRYPT_AES_ALGORITHM, 0) {
    if (!provider_.get()) return;
    // The mode is passed as its name with the terminating NUL (32 bytes).
    const NTSTATUS mode = BCryptSetProperty(provider_.get(), BCRYPT_CHAINING_MODE,
                                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                                            sizeof(BCRYPT_CHAIN_MODE_GCM), 0);
    if (!succeeded(mode)) return;
    if (!succeeded(BCryptGenerateSymmetricKey(provider_.get(), &key_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                              static_cast<ULONG>(key.size()), 0))) {
      key_ = nullptr;
    }
  }
  ~GcmKey() {
    if (key_) BCryptDestroyKey(key_);
  }
  GcmKey(const GcmKey&) = delete;
  GcmKey& operator=(const GcmKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  Provider provider_;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

// The mode record of one single-call GCM operation: the nonce, no
// additional data, and the tag buffer.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO gcmInfo(std::span<const uint8_t> nonce, uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce.data());
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbTag = tag;
  info.cbTag = static_cast<ULONG>(kCryptoTagBytes);
  return info;
}

// Compares in time that does not depend on where the bytes differ.
bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint8_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

// Pointers for CNG: an empty buffer is passed as null with length 0.
PUCHAR bufferOf(std::span<const uint8_t> bytes) {
  return bytes.empty() ? nullptr : const_cast<PUCHAR>(bytes.data());
}

}  // namespace

bool fillRandom(std::span<uint8_t> bytes) {
  return succeeded(
      BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> key) {
  Provider hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!hmac.get()) return false;
  // CNG wants buffers even for empty inputs.
  static constexpr uint8_t kEmpty[1] = {0};
  auto* passwordBytes = reinterpret_cast<PUCHAR>(const_cast<char*>(password.empty() ? "" : password.data()));
  auto* saltBytes = const_cast<PUCHAR>(salt.empty() ? kEmpty : salt.data());
  return succeeded(BCryptDeriveKeyPBKDF2(hmac.get(), passwordBytes, static_cast<ULONG>(password.size()), saltBytes,
                                         static_cast<ULONG>(salt.size()), iterations, key.data(),
                                         static_cast<ULONG>(key.size()), 0));
}

bool aesGcmEncryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                       std::span<const uint8_t> plaintext, std::span<uint8_t> ciphertext,
                       std::span<uint8_t> tag) {
  if (!gcmCallFits(key.size(), nonce.size(), tag.size(), plaintext.size()) || ciphertext.size() != plaintext.size()) {
    return false;
  }
  GcmKey gcm(key);
  if (!gcm.get()) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonce, tag.data());
  ULONG written = 0;
  const NTSTATUS status =
      BCryptEncrypt(gcm.get(), bufferOf(plaintext), static_cast<ULONG>(plaintext.size()), &info, nullptr, 0,
                    ciphertext.empty() ? nullptr : ciphertext.data(), static_cast<ULONG>(ciphertext.size()),
                    &written, 0);
  return succeeded(status) && written == plaintext.size();
}

bool gcmDecryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                    std::span<const uint8_t> ciphertext, std::span<uint8_t> expectedTag,
                    std::span<uint8_t> plaintext) {
  GcmKey gcm(key);
  bool authentic = gcm.get() != nullptr;
  if (authentic) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonce, expectedTag.data());
    ULONG written = 0;
    // A tag that does not verify makes the call fail
    // (STATUS_AUTH_TAG_MISMATCH).
    const NTSTATUS status =
        BCryptDecrypt(gcm.get(), bufferOf(ciphertext), static_cast<ULONG>(ciphertext.size()), &info, nullptr, 0,
                      plaintext.empty() ? nullptr : plaintext.data(), static_cast<ULONG>(plaintext.size()),
                      &written, 0);
    authentic = succeeded(status) && written == ciphertext.size();
  }
  if (authentic && ciphertext.empty()) {
    // Not every CNG checks the tag when there is no data to decrypt (Wine's
    // does not): the tag of an empty message is also compared with a fresh
    // encryption of nothing under the same key and nonce.
    std::array<uint8_t, kCryptoTagBytes> emptyTag{};
    authentic = aesGcmEncryptInto(key, nonce, {}, {}, emptyTag) && sameBytes(emptyTag, expectedTag);
  }
  return authentic;
}

// The key object, set up once for every message.
struct AesGcm::State {
  explicit State(std::span<const uint8_t> key) : gcm(key) {}
  GcmKey gcm;
};

namespace {

// The mode record of one message with additional data.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO gcmInfo(std::span<const uint8_t> nonce, std::span<const uint8_t> aad,
                                              uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonce, tag);
  info.pbAuthData = bufferOf(aad);
  info.cbAuthData = static_cast<ULONG>(aad.size());
  return info;
}

}  // namespace

AesGcm::AesGcm(std::span<const uint8_t> key) {
  if (key.size() != kCryptoKeyBytes) return;
  auto state = std::make_unique<State>(key);
  if (state->gcm.get()) state_ = state.release();
}

AesGcm::~AesGcm() { delete state_; }

bool AesGcm::seal(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
                  std::span<uint8_t> tag) {
  if (!state_ || !gcmMessageFits(nonce.size(), tag.size(), data.size(), aad.size())) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonce, aad, tag.data());
  ULONG written = 0;
  // Input and output the same buffer: CNG encrypts in place.
  PUCHAR bytes = data.empty() ? nullptr : data.data();
  const NTSTATUS status = BCryptEncrypt(state_->gcm.get(), bytes, static_cast<ULONG>(data.size()), &info, nullptr,
                                        0, bytes, static_cast<ULONG>(data.size()), &written, 0);
  return succeeded(status) && written == data.size();
}

bool AesGcm::open(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
                  std::span<const uint8_t> tag) {
  bool authentic = state_ && gcmMessageFits(nonce.size(), tag.size(), data.size(), aad.size());
  if (authentic) {
    // The mode record takes the expected tag through a writable pointer.
    std::array<uint8_t, kCryptoTagBytes> expectedTag{};
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = gcmInfo(nonce, aad, expectedTag.data());
    ULONG written = 0;
    PUCHAR bytes = data.empty() ? nullptr : data.data();
    const NTSTATUS status = BCryptDecrypt(state_->gcm.get(), bytes, static_cast<ULONG>(data.size()), &info,
                                          nullptr, 0, bytes, static_cast<ULONG>(data.size()), &written, 0);
    authentic = succeeded(status) && written == data.size();
  }
  if (authentic && data.empty()) {
    // As in aesGcmDecrypt: a CNG that skips the tag check of an empty
    // message (Wine's) is checked against a fresh seal of nothing.
    std::array<uint8_t, kCryptoTagBytes> emptyTag{};
    authentic = seal(nonce, aad, {}, emptyTag) && sameBytes(emptyTag, tag);
  }
  if (!authentic) wipeMemory(data.data(), data.size());
  return authentic;
}

