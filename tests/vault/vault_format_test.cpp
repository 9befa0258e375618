/*
 * Pins the binary layout of the vault header and the arithmetic that splits an index into sealed
 * segments, working on memory buffers alone. A valid sample header is the usual starting point:
 * tests encode it, change a field before or after encoding, and check how the parser classifies
 * the result. The segment tests use the same header to check counts, sizes, nonces and additional
 * data, which must agree with each other for a file to open again.
 */
#include "vault/vault_format.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Salt and nonce count up from different values (0xA0 and 0x10), so a swapped or shifted field
// shows in the byte checks. The length 123456789 has four different non-zero bytes, which exposes
// a wrong byte order.
VaultHeader sampleHeader() {
  VaultHeader header;
  header.kdf = kRecommendedKdf;
  for (size_t i = 0; i < header.salt.size(); ++i) header.salt[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 0; i < header.fileNonce.size(); ++i) header.fileNonce[i] = static_cast<uint8_t>(0x10 + i);
  header.segmentBytes = kVaultSegmentBytes;
  header.plainBytes = 123456789;
  return header;
}

TEST(VaultHeader, EncodesTheDocumentedLayoutAndReadsItBack) {
  const VaultHeader header = sampleHeader();
  const VaultHeaderBytes bytes = encodeVaultHeader(header);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TWV2");
  EXPECT_EQ(bytes[4], 1);            // Argon2id
  // 65536 is 0x00010000, so its only set byte is the third, at offset 10. In the same way 1 MiB,
  // 0x00100000, shows at offset 48 + 2.
  EXPECT_EQ(bytes[8], 0x00);         // 65536 KiB, little-endian
  EXPECT_EQ(bytes[10], 0x01);
  EXPECT_EQ(bytes[12], 3);           // passes
  EXPECT_EQ(bytes[16], 4);           // lanes
  EXPECT_EQ(bytes[20], 0xA0);        // salt
  EXPECT_EQ(bytes[36], 0x10);        // file nonce
  EXPECT_EQ(bytes[48 + 2], 0x10);    // 1 MiB segments
  EXPECT_EQ(bytes[52], 0x15);        // 123456789 = 0x075BCD15
  EXPECT_EQ(bytes[55], 0x07);
  EXPECT_EQ(bytes[60] | bytes[61] | bytes[62] | bytes[63], 0);

  VaultHeader parsed;
  // Reading back proves only that encoder and parser agree. The fixed offsets above are what catch
  // a layout changed in both at once, which would leave existing files unreadable.
  ASSERT_EQ(parseVaultHeader(bytes, parsed), VaultFileKind::kCurrent);
  EXPECT_EQ(parsed.kdf, header.kdf);
  EXPECT_EQ(parsed.salt, header.salt);
  EXPECT_EQ(parsed.fileNonce, header.fileNonce);
  EXPECT_EQ(parsed.segmentBytes, header.segmentBytes);
  EXPECT_EQ(parsed.plainBytes, header.plainBytes);
}

// Overwrites a 32-bit field in place, low byte first, so 0xFFFFFF becomes FF FF FF 00. Working on
// encoded bytes leaves the rest of the header as the encoder wrote it.
void setWord(VaultHeaderBytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A header is read before anything can be authenticated: every field a
// writer never writes is refused, before it can cost memory or time.
TEST(VaultHeader, RefusesFieldsNoWriterWrites) {
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // Each value is judged against the sample's other fields: 31 KiB is too little because the
  // header still says 4 lanes (4 x 8 = 32), and 49 passes are too many with its 65536 KiB.
  const Case cases[] = {
      {"another key derivation", 4, 2},
      {"no memory", 8, 0},
      {"4 GiB of memory", 8, 0xFFFFFFFFu},
      {"just over the memory bound", 8, kMaxKdfMemoryKiB + 1},
      {"less than 8 KiB per lane", 8, 31},
      {"no passes", 12, 0},
      {"4 billion passes", 12, 0xFFFFFFFFu},
      {"passes over the work bound", 12, 49},
      {"no lanes", 16, 0},
      {"16 million lanes", 16, 0xFFFFFFu},
      {"17 lanes", 16, 17},
      {"tiny segments", 48, 4095},
      {"no segments", 48, 0},
      {"huge segments", 48, kMaxVaultSegmentBytes + 1},
      {"reserved bytes set", 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Encoded afresh for each case, so a bad field from one case cannot cause the refusal expected
    // of the next.
    VaultHeaderBytes bytes = encodeVaultHeader(sampleHeader());
    setWord(bytes, c.at, c.value);
    VaultHeader parsed;
    EXPECT_EQ(parseVaultHeader(bytes, parsed), VaultFileKind::kAltered);
  }
  VaultHeader huge = sampleHeader();
  // Adding the 64-byte header alone already passes 2^64, before any tag is counted. A wrapped sum
  // would look like a small, plausible file size.
  huge.plainBytes = UINT64_MAX - 10;  // its file size would not fit 64 bits
  VaultHeader parsed;
  EXPECT_EQ(parseVaultHeader(encodeVaultHeader(huge), parsed), VaultFileKind::kAltered);
}

TEST(VaultHeader, TellsTheFormatsAndForeignFilesApart) {
  const VaultHeaderBytes bytes = encodeVaultHeader(sampleHeader());
  VaultHeader parsed;
  // The first four bytes decide the family. With "TWV2" complete, a short header is a damaged
  // vault; with three bytes or none there is no mark to recognise, so the file is foreign.
  EXPECT_EQ(parseVaultHeader(std::span(bytes).first(63), parsed), VaultFileKind::kAltered);  // cut in its header
  EXPECT_EQ(parseVaultHeader(std::span(bytes).first(4), parsed), VaultFileKind::kAltered);
  EXPECT_EQ(parseVaultHeader(std::span(bytes).first(3), parsed), VaultFileKind::kForeign);
  EXPECT_EQ(parseVaultHeader({}, parsed), VaultFileKind::kForeign);
  const std::string legacy = "TWV1 and the rest of a first-format file";
  EXPECT_EQ(parseVaultHeader(std::span(reinterpret_cast<const uint8_t*>(legacy.data()), legacy.size()), parsed),
            VaultFileKind::kLegacy);
  const std::string sqlite = "SQLite format 3";
  EXPECT_EQ(parseVaultHeader(std::span(reinterpret_cast<const uint8_t*>(sqlite.data()), sqlite.size()), parsed),
            VaultFileKind::kForeign);
}

// Sizes past 2^31 and 2^32 bytes, where 32-bit arithmetic would wrap.
TEST(VaultSegments, CountAndSizeEverySegmentOfAnySize) {
  constexpr uint64_t kSegment = kVaultSegmentBytes;
  struct Case {
    uint64_t plainBytes;
    uint64_t segments;
    uint32_t lastBytes;
  };
  // An empty index still has one segment, of zero bytes, while an exact multiple gets no empty
  // extra one: 5 GiB is 5120 full segments. 2 GiB + 5 is 2048 full segments and one of 5 bytes.
  const Case cases[] = {
      {0, 1, 0},
      {1, 1, 1},
      {kSegment - 1, 1, kVaultSegmentBytes - 1},
      {kSegment, 1, kVaultSegmentBytes},
      {kSegment + 1, 2, 1},
      {(uint64_t{2} << 30) + 5, 2049, 5},
      {(uint64_t{5} << 30), 5120, kVaultSegmentBytes},
      {(uint64_t{1} << 40) + 7, (uint64_t{1} << 20) + 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plainBytes);
    VaultHeader header = sampleHeader();
    header.plainBytes = c.plainBytes;
    EXPECT_EQ(vaultSegmentCount(c.plainBytes, kVaultSegmentBytes), c.segments);
    EXPECT_EQ(vaultFileBytes(header), kVaultHeaderBytes + c.plainBytes + c.segments * kCryptoTagBytes);
    EXPECT_EQ(vaultSegmentPlainBytes(header, c.segments - 1), c.lastBytes);
    // With a single segment, `c.segments - 2` would wrap to a huge unsigned index, so the check
    // that the segment before the last is full needs at least two.
    if (c.segments > 1) {
      EXPECT_EQ(vaultSegmentPlainBytes(header, c.segments - 2), kVaultSegmentBytes);
    }
    // One past the last index gives zero, not a wrapped length.
    EXPECT_EQ(vaultSegmentPlainBytes(header, c.segments), 0u);
  }
}

TEST(VaultSegments, EverySegmentHasItsOwnNonce) {
  const VaultHeader header = sampleHeader();
  std::set<std::array<uint8_t, kCryptoNonceBytes>> seen;
  // Pairs on both sides of a byte or word boundary, such as 255 and 256. An index cut to 32 bits
  // would give 2^32 the nonce of 0, and a repeated nonce under one key breaks AES-GCM.
  const uint64_t indexes[] = {0,           1,           2,           255,         256,        65535,
                              65536,       2047,        2048,        1u << 31,    (1ull << 32) - 1, 1ull << 32,
                              1ull << 40, UINT64_MAX};
  for (uint64_t index : indexes) {
    const auto nonce = vaultSegmentNonce(header.fileNonce, index);
    EXPECT_TRUE(seen.insert(nonce).second) << index;
    // The first four bytes are the file's own.
    EXPECT_TRUE(std::equal(nonce.begin(), nonce.begin() + 4, header.fileNonce.begin())) << index;
  }
  // Index 0 leaves the file nonce as it is, so the index is combined with the last eight bytes and
  // does not replace them.
  EXPECT_EQ(vaultSegmentNonce(header.fileNonce, 0), header.fileNonce);
  // The last mark is part of the additional data, after the header.
  const VaultHeaderBytes bytes = encodeVaultHeader(header);
  // The two values differ in their final byte, 1 for the last segment and 0 for others. A file cut
  // at a segment border then ends in a segment sealed with 0, which fails authentication when
  // opened as the last.
  const VaultSegmentAad last = vaultSegmentAad(bytes, true);
  const VaultSegmentAad other = vaultSegmentAad(bytes, false);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), last.begin()));
  EXPECT_EQ(last.back(), 1);
  EXPECT_EQ(other.back(), 0);
}

}  // namespace
