/*
 * Converts a vault header to and from its 64 bytes and works out where segments lie and how each
 * is sealed. A writer fills a VaultHeader, encodes it, and binds those same bytes to every segment
 * through vaultSegmentAad. A reader goes through parseVaultHeader first, which hands out fields
 * only once they pass its bounds, so the segment arithmetic can then rely on a nonzero segment
 * size and a total that fits 64 bits. Both directions share one table of offsets and no mutable
 * state.
 */
#include "vault/vault_format.h"

#include <algorithm>

namespace {

constexpr uint8_t kMagic[4] = {'T', 'W', 'V', '2'};
constexpr uint8_t kLegacyMagic[4] = {'T', 'W', 'V', '1'};

// Header fields, by offset.
constexpr size_t kKdfOffset = 4;
constexpr size_t kMemoryOffset = 8;
constexpr size_t kIterationsOffset = 12;
constexpr size_t kParallelismOffset = 16;
constexpr size_t kSaltOffset = 20;
constexpr size_t kFileNonceOffset = kSaltOffset + kVaultSaltBytes;
constexpr size_t kSegmentOffset = kFileNonceOffset + kCryptoNonceBytes;
constexpr size_t kLengthOffset = kSegmentOffset + 4;
constexpr size_t kReservedOffset = kLengthOffset + 8;
// Salt and nonce sizes feed these sums (20 + 16 = 36, 36 + 12 = 48, 48 + 4 = 52), so changing
// either size stops the build instead of shifting fields in existing files.
static_assert(kFileNonceOffset == 36 && kSegmentOffset == 48 && kLengthOffset == 52);
static_assert(kReservedOffset + 4 == kVaultHeaderBytes);

// The first format's fields.
constexpr size_t kLegacySaltOffset = 4;
constexpr size_t kLegacyNonceOffset = 20;
constexpr size_t kLegacyTagOffset = 32;
constexpr size_t kLegacyLengthOffset = 48;

// Starts at the highest byte, so the bytes 00 10 00 00 give 4096. `count` is at most 8, and the
// caller checks that the bytes exist.
uint64_t readLittleEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void writeLittleEndian(uint8_t* bytes, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t read32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(readLittleEndian(bytes.data() + offset, 4));
}

bool startsWith(std::span<const uint8_t> bytes, const uint8_t (&magic)[4]) {
  return bytes.size() >= 4 && std::equal(std::begin(magic), std::end(magic), bytes.begin());
}

}  // namespace

VaultHeaderBytes encodeVaultHeader(const VaultHeader& header) {
  // The zero fill also sets the reserved field, which parseVaultHeader requires to be 0.
  VaultHeaderBytes bytes{};
  std::copy(std::begin(kMagic), std::end(kMagic), bytes.begin());
  writeLittleEndian(&bytes[kKdfOffset], kVaultKdfArgon2id, 4);
  writeLittleEndian(&bytes[kMemoryOffset], header.kdf.memoryKiB, 4);
  writeLittleEndian(&bytes[kIterationsOffset], header.kdf.iterations, 4);
  writeLittleEndian(&bytes[kParallelismOffset], header.kdf.parallelism, 4);
  std::copy(header.salt.begin(), header.salt.end(), bytes.begin() + kSaltOffset);
  std::copy(header.fileNonce.begin(), header.fileNonce.end(), bytes.begin() + kFileNonceOffset);
  writeLittleEndian(&bytes[kSegmentOffset], header.segmentBytes, 4);
  writeLittleEndian(&bytes[kLengthOffset], header.plainBytes, 8);
  return bytes;
}

VaultFileKind parseVaultHeader(std::span<const uint8_t> bytes, VaultHeader& header) {
  // Must come before the length check: a first-format header has 56 bytes, so a short file of that
  // kind would otherwise count as altered.
  if (startsWith(bytes, kLegacyMagic)) return VaultFileKind::kLegacy;
  if (!startsWith(bytes, kMagic)) return VaultFileKind::kForeign;
  if (bytes.size() < kVaultHeaderBytes) return VaultFileKind::kAltered;  // cut inside its header
  VaultHeader parsed;
  parsed.kdf = {read32(bytes, kMemoryOffset), read32(bytes, kIterationsOffset), read32(bytes, kParallelismOffset)};
  std::copy_n(bytes.begin() + kSaltOffset, kVaultSaltBytes, parsed.salt.begin());
  std::copy_n(bytes.begin() + kFileNonceOffset, kCryptoNonceBytes, parsed.fileNonce.begin());
  parsed.segmentBytes = read32(bytes, kSegmentOffset);
  parsed.plainBytes = readLittleEndian(bytes.data() + kLengthOffset, 8);
  // These fields are not yet authenticated, so the key derivation cost and buffer size they ask
  // for are bounded before a caller acts on them.
  if (read32(bytes, kKdfOffset) != kVaultKdfArgon2id || read32(bytes, kReservedOffset) != 0 ||
      !kdfParametersAllowed(parsed.kdf) || parsed.segmentBytes < kMinVaultSegmentBytes ||
      parsed.segmentBytes > kMaxVaultSegmentBytes || vaultFileBytes(parsed) == 0) {
    return VaultFileKind::kAltered;
  }
  header = parsed;
  return VaultFileKind::kCurrent;
}

uint64_t vaultSegmentCount(uint64_t plainBytes, uint32_t segmentBytes) {
  if (segmentBytes == 0) return 0;
  // Rounds up without a sum that could overflow: with 1048576-byte segments, 1048576 bytes give 1
  // and 1048577 give 2. An empty index still gets one segment, hence a tag.
  return plainBytes == 0 ? 1 : (plainBytes - 1) / segmentBytes + 1;
}

uint64_t vaultFileBytes(const VaultHeader& header) {
  const uint64_t segments = vaultSegmentCount(header.plainBytes, header.segmentBytes);
  constexpr uint64_t kMax = UINT64_MAX;
  // Dividing the limit keeps the multiplication below from wrapping.
  if (segments == 0 || segments > (kMax - kVaultHeaderBytes) / kCryptoTagBytes) return 0;
  const uint64_t overhead = kVaultHeaderBytes + segments * kCryptoTagBytes;
  if (header.plainBytes > kMax - overhead) return 0;
  return overhead + header.plainBytes;
}

uint32_t vaultSegmentPlainBytes(const VaultHeader& header, uint64_t index) {
  // Cannot wrap for an index below the segment count, since the start then lies inside the
  // plaintext. For 2.5 MiB in 1 MiB segments, index 2 yields 524288.
  const uint64_t start = index * header.segmentBytes;
  if (start >= header.plainBytes) return 0;
  const uint64_t rest = header.plainBytes - start;
  return static_cast<uint32_t>(rest < header.segmentBytes ? rest : header.segmentBytes);
}

std::array<uint8_t, kCryptoNonceBytes> vaultSegmentNonce(std::span<const uint8_t, kCryptoNonceBytes> fileNonce,
                                                         uint64_t index) {
  std::array<uint8_t, kCryptoNonceBytes> nonce{};
  std::copy(fileNonce.begin(), fileNonce.end(), nonce.begin());
  for (size_t i = 0; i < 8; ++i) {
    // Index 258 (0x0102) flips 0x02 into byte 11 and 0x01 into byte 10. Different indexes give
    // different nonces, as GCM needs under one key.
    nonce[kCryptoNonceBytes - 1 - i] ^= static_cast<uint8_t>(index >> (8 * i));
  }
  return nonce;
}

VaultSegmentAad vaultSegmentAad(const VaultHeaderBytes& header, bool last) {
  VaultSegmentAad aad{};
  std::copy(header.begin(), header.end(), aad.begin());
  aad[kVaultHeaderBytes] = last ? 1 : 0;
  return aad;
}

bool parseLegacyVaultHeader(std::span<const uint8_t> bytes, LegacyVaultHeader& header) {
  if (bytes.size() < kLegacyVaultHeaderBytes || !startsWith(bytes, kLegacyMagic)) return false;
  header.salt = bytes.subspan(kLegacySaltOffset, kVaultSaltBytes);
  header.nonce = bytes.subspan(kLegacyNonceOffset, kCryptoNonceBytes);
  header.tag = bytes.subspan(kLegacyTagOffset, kCryptoTagBytes);
  // Only the declared length; openLegacyVault compares it with the bytes present.
  header.length = readLittleEndian(bytes.data() + kLegacyLengthOffset, 8);
  return true;
}
