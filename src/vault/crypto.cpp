// The portable part of crypto.h; the ciphers themselves are per OS
// (posix/crypto_openssl.cpp, win32/crypto_cng.cpp).

#include "vault/crypto.h"

#include "platform/secure_memory.h"

void wipeBytes(std::vector<uint8_t>& bytes) {
  wipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}
