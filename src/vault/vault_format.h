#pragma once

// The bytes of vault.bin: its header and how the index is cut into sealed
// segments. Pure functions, no files and no crypto calls.
//
// Layout (integers little-endian). A 64-byte header:
//
//   offset size  field
//        0    4  magic, the ASCII bytes "TWV2"
//        4    4  key derivation: 1 = Argon2id, version 1.3
//        8    4  Argon2 memory, KiB
//       12    4  Argon2 passes
//       16    4  Argon2 lanes
//       20   16  salt of the key derivation
//       36   12  file nonce: random, drawn anew for every file written
//       48    4  segment size: plaintext bytes of every segment but the last
//       52    8  plaintext length: the index file's size in bytes
//       60    4  reserved, zero
//
// then the index in n = max(1, ceil(length / segment size)) segments, each
// its ciphertext (segment size bytes; the last one the rest, 1 byte at least
// unless the index is empty) followed by its 16-byte GCM tag.
//
// Segment i is sealed with AES-256-GCM under the derived key, with the nonce
// "file nonce XOR i" (i as 8 bytes big-endian over the nonce's last 8) and
// the additional data "the 64 header bytes, then 1 for the last segment or
// 0 for any other". So every segment vouches for the whole header; a
// segment moved to another place, another file or past the end does not
// open; and a file cut at a segment boundary lacks its last mark.
//
// The first format ("TWV1"): "TWV1", PBKDF2 salt (16), nonce (12), tag (16),
// ciphertext length n (8), then the n bytes of one AES-256-GCM message of
// the whole index; the key is PBKDF2-HMAC-SHA-256 with 200,000 iterations.
// It is still read, never written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vault/crypto.h"
#include "vault/key_derivation.h"

inline constexpr size_t kVaultHeaderBytes = 64;
inline constexpr size_t kVaultSaltBytes = 16;
inline constexpr uint32_t kVaultKdfArgon2id = 1;
// Segments of 1 MiB: large enough that the tags (16 bytes each) and the
// calls per segment cost nothing next to the bytes, small enough that a
// lock or unlock holds only a few of them in memory.
inline constexpr uint32_t kVaultSegmentBytes = uint32_t{1} << 20;
// What a header may declare; beyond, a forged one could ask for buffers of
// any size.
inline constexpr uint32_t kMinVaultSegmentBytes = uint32_t{1} << 12;
inline constexpr uint32_t kMaxVaultSegmentBytes = uint32_t{4} << 20;

inline constexpr size_t kLegacyVaultHeaderBytes = 56;
inline constexpr uint32_t kLegacyPbkdf2Iterations = 200000;
// Files of the first format were never larger than this (its writer's
// limit), so none larger is read.
inline constexpr uint64_t kLegacyVaultMaxFileBytes = uint64_t{512} << 20;

struct VaultHeader {
  KdfParameters kdf;
  std::array<uint8_t, kVaultSaltBytes> salt{};
  std::array<uint8_t, kCryptoNonceBytes> fileNonce{};
  uint32_t segmentBytes = kVaultSegmentBytes;
  uint64_t plainBytes = 0;
};

using VaultHeaderBytes = std::array<uint8_t, kVaultHeaderBytes>;

VaultHeaderBytes encodeVaultHeader(const VaultHeader& header);

enum class VaultFileKind {
  kCurrent,  // "TWV2" with a header within every bound
  kLegacy,   // "TWV1": the first format
  kAltered,  // "TWV2", but a field no writer writes (a forged or damaged header)
  kForeign,  // no vault file: another magic, or too short for one
};

// Reads the start of a vault file (at least the header's bytes, when the
// file has them). For kCurrent, `header` holds the fields.
VaultFileKind parseVaultHeader(std::span<const uint8_t> bytes, VaultHeader& header);

// Segments of an index of `plainBytes`: at least one.
uint64_t vaultSegmentCount(uint64_t plainBytes, uint32_t segmentBytes);

// The exact size of the vault file the header describes; 0 when it would
// not fit 64 bits.
uint64_t vaultFileBytes(const VaultHeader& header);

// Plaintext bytes of segment `index` (the last one holds the rest).
uint32_t vaultSegmentPlainBytes(const VaultHeader& header, uint64_t index);

// The nonce of segment `index`.
std::array<uint8_t, kCryptoNonceBytes> vaultSegmentNonce(std::span<const uint8_t, kCryptoNonceBytes> fileNonce,
                                                         uint64_t index);

// The additional data of a segment: the header's bytes and the last mark.
using VaultSegmentAad = std::array<uint8_t, kVaultHeaderBytes + 1>;
VaultSegmentAad vaultSegmentAad(const VaultHeaderBytes& header, bool last);

// The first format's header fields (the spans point into `bytes`).
struct LegacyVaultHeader {
  std::span<const uint8_t> salt;
  std::span<const uint8_t> nonce;
  std::span<const uint8_t> tag;
  uint64_t length = 0;  // of the ciphertext
};

// Splits the first 56 bytes of a "TWV1" file; false when they are too few
// or do not start with its magic.
bool parseLegacyVaultHeader(std::span<const uint8_t> bytes, LegacyVaultHeader& header);
