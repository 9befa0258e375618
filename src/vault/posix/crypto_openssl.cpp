// The crypto primitives on OpenSSL 3 (libcrypto's EVP interfaces).

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/secure_memory.h"
#include "vault/crypto.h"
#include "vault/crypto_os.h"

namespace {

struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct CipherContextFree {
  // Frees the context and the key schedule inside it, which OpenSSL cleanses.
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherFree>;
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A context set up for AES-256-GCM with a 12-byte nonce, `key` and `nonce`;
// null on failure. The lengths are checked by the callers.
CipherContextPtr gcmContext(bool encrypt, std::span<const uint8_t> key, std::span<const uint8_t> nonce) {
  CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  CipherContextPtr context(EVP_CIPHER_CTX_new());
  if (!cipher || !context) return nullptr;
  const int enc = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, enc, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kCryptoNonceBytes), nullptr) != 1 ||
      EVP_CipherInit_ex2(context.get(), nullptr, key.data(), nonce.data(), enc, nullptr) != 1) {
    return nullptr;
  }
  return context;
}

// Runs the whole input through the cipher in int-sized pieces; GCM is a
// stream mode, so every piece gives exactly as many bytes as it takes.
bool cipherAll(EVP_CIPHER_CTX* context, std::span<const uint8_t> input, uint8_t* output) {
  for (size_t done = 0; done < input.size();) {
    const size_t piece = std::min(input.size() - done, kCryptoCallChunk);
    int written = 0;
    if (EVP_CipherUpdate(context, output + done, &written, input.data() + done, static_cast<int>(piece)) != 1 ||
        written != static_cast<int>(piece)) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

bool fillRandom(std::span<uint8_t> bytes) { return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1; }

bool pbkdf2Sha256(std::string_view password, std::span<const uint8_t> salt, uint32_t iterations,
                  std::span<uint8_t> key) {
  // OpenSSL wants non-null pointers even for empty inputs.
  static constexpr uint8_t kEmpty[1] = {0};
  const char* passwordBytes = password.empty() ? reinterpret_cast<const char*>(kEmpty) : password.data();
  const uint8_t* saltBytes = salt.empty() ? kEmpty : salt.data();
  return PKCS5_PBKDF2_HMAC(passwordBytes, static_cast<int>(password.size()), saltBytes, static_cast<int>(salt.size()),
                           static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()), key.data()) == 1;
}

bool aesGcmEncryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                       std::span<const uint8_t> plaintext, std::span<uint8_t> ciphertext,
                       std::span<uint8_t> tag) {
  if (!gcmCallFits(key.size(), nonce.size(), tag.size(), plaintext.size()) || ciphertext.size() != plaintext.size()) {
    return false;
  }
  CipherContextPtr context = gcmContext(/*encrypt=*/true, key, nonce);
  if (!context || !cipherAll(context.get(), plaintext, ciphertext.data())) return false;
  uint8_t tail[1];  // GCM's final step writes no bytes; it only computes the tag
  int written = 0;
  return EVP_EncryptFinal_ex(context.get(), tail, &written) == 1 && written == 0 &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kCryptoTagBytes), tag.data()) == 1;
}

bool gcmDecryptInto(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                    std::span<const uint8_t> ciphertext, std::span<uint8_t> expectedTag,
                    std::span<uint8_t> plaintext) {
  CipherContextPtr context = gcmContext(/*encrypt=*/false, key, nonce);
  uint8_t tail[1];
  int written = 0;
  return context && cipherAll(context.get(), ciphertext, plaintext.data()) &&
         EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kCryptoTagBytes),
                             expectedTag.data()) == 1 &&
         EVP_DecryptFinal_ex(context.get(), tail, &written) == 1 && written == 0;
}

// Two contexts with the key schedule set up once: GCM contexts encrypt or
// decrypt, and each message only sets a new nonce.
struct AesGcm::State {
  CipherContextPtr seal;
  CipherContextPtr open;
};

namespace {

// Sets the nonce of a keyed context and feeds it the additional data.
bool startMessage(EVP_CIPHER_CTX* context, bool encrypt, std::span<const uint8_t> nonce,
                  std::span<const uint8_t> aad) {
  if (EVP_CipherInit_ex2(context, nullptr, nullptr, nonce.data(), encrypt ? 1 : 0, nullptr) != 1) return false;
  for (size_t done = 0; done < aad.size();) {
    const size_t piece = std::min(aad.size() - done, kCryptoCallChunk);
    int written = 0;
    if (EVP_CipherUpdate(context, nullptr, &written, aad.data() + done, static_cast<int>(piece)) != 1) return false;
    done += piece;
  }
  return true;
}

}  // namespace

AesGcm::AesGcm(std::span<const uint8_t> key) {
  if (key.size() != kCryptoKeyBytes) return;
  const std::array<uint8_t, kCryptoNonceBytes> zeroNonce{};
  auto state = std::make_unique<State>();
  state->seal = gcmContext(/*encrypt=*/true, key, zeroNonce);
  state->open = gcmContext(/*encrypt=*/false, key, zeroNonce);
  if (state->seal && state->open) state_ = state.release();
}

AesGcm::~AesGcm() { delete state_; }

bool AesGcm::seal(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
                  std::span<uint8_t> tag) {
  if (!state_ || !gcmMessageFits(nonce.size(), tag.size(), data.size(), aad.size())) return false;
  EVP_CIPHER_CTX* context = state_->seal.get();
  uint8_t tail[1];  // GCM's final step writes no bytes; it only computes the tag
  int written = 0;
  // In place: GCM is a stream mode, so each piece is written where it was
  // read before the next one is read.
  return startMessage(context, /*encrypt=*/true, nonce, aad) && cipherAll(context, data, data.data()) &&
         EVP_EncryptFinal_ex(context, tail, &written) == 1 && written == 0 &&
         EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kCryptoTagBytes), tag.data()) == 1;
}

bool AesGcm::open(std::span<const uint8_t> nonce, std::span<const uint8_t> aad, std::span<uint8_t> data,
                  std::span<const uint8_t> tag) {
  bool authentic = state_ && gcmMessageFits(nonce.size(), tag.size(), data.size(), aad.size());
  if (authentic) {
    EVP_CIPHER_CTX* context = state_->open.get();
    std::array<uint8_t, kCryptoTagBytes> expectedTag{};
    std::copy(tag.begin(), tag.end(), expectedTag.begin());
    uint8_t tail[1];
    int written = 0;
    authentic = startMessage(context, /*encrypt=*/false, nonce, aad) && cipherAll(context, data, data.data()) &&
                EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kCryptoTagBytes),
                                    expectedTag.data()) == 1 &&
                EVP_DecryptFinal_ex(context, tail, &written) == 1 && written == 0;
  }
  if (!authentic) wipeMemory(data.data(), data.size());
  return authentic;
}

