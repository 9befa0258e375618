#pragma once

// The argument checks of the AES-256-GCM calls, shared by both builds'
// ciphers (posix/crypto_openssl.cpp, win32/crypto_cng.cpp) so that a call
// refused by one is refused by the other.

#include <cstddef>
#include <cstdint>

// The most bytes of data, or of additional data, one GCM message may hold:
// CNG's lengths are 32-bit, and the OpenSSL build keeps the same bound.
inline constexpr size_t kMaxGcmMessageBytes = UINT32_MAX;

// True for a nonce and a tag of their lengths and data and additional data
// within kMaxGcmMessageBytes.
bool gcmMessageFits(size_t nonceBytes, size_t tagBytes, size_t dataBytes, size_t aadBytes);

// The same for a one-shot call (no additional data) under a key of
// `keyBytes`.
bool gcmCallFits(size_t keyBytes, size_t nonceBytes, size_t tagBytes, size_t dataBytes);
