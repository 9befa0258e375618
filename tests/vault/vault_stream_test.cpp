// The vault file as a stream of segments: round trips at sizes around the
// segment boundaries, and every way of cutting, reordering, dropping,
// adding or splicing segments, or changing the header, fails like a wrong
// tag (2) and changes no file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"
#include "vault_stream_fixture.h"

namespace {

using namespace vault_test;

TEST_F(VaultStream, RoundTripsAtSizesAroundTheSegmentBoundaries) {
  const size_t sizes[] = {0, 1, 15, 16, 17, kSegment - 1, kSegment, kSegment + 1, 2 * kSegment,
                          3 * kSegment + 12345};
  makeIndex(1);
  ASSERT_EQ(vault.setup(kPassword), kVaultOk);
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> plaintext = patterned(size);
    ASSERT_EQ(vault.writeVault(plaintext), kVaultOk);
    EXPECT_EQ(bytes("vault.bin").size(), vaultBytesFor(size));
    EXPECT_EQ(readField(bytes("vault.bin"), kLengthAt, 8), size);
    Vault later;
    ASSERT_EQ(later.unlock(kPassword), kVaultOk);
    EXPECT_TRUE(sameBytes(bytes("index.sqlite"), asString(plaintext)));
    EXPECT_FALSE(present("index.sqlite.tmp"));
  }
}

TEST_F(VaultStream, ARealIndexOfSeveralSegmentsRoundTrips) {
  const std::string index = makeIndex(6000);
  ASSERT_GT(index.size(), 2 * kSegment);
  ASSERT_EQ(vault.setup(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));  // setup rewrote the same bytes
  ASSERT_EQ(vault.lock(), kVaultOk);
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_EQ(indexedFiles(), 6000);
}

TEST_F(VaultStream, CutsAtEverySegmentBoundaryAndInsideAreRefused) {
  lockedVaultOf(patterned(3 * kSegment + 100));
  const std::string good = bytes("vault.bin");
  std::vector<size_t> cuts = {0, 4, 63, kVaultHeaderBytes, kVaultHeaderBytes + 1, good.size() - 1,
                              good.size() - kCryptoTagBytes};
  for (uint64_t i = 1; i <= 3; ++i) {
    cuts.push_back(segmentOffset(i));          // after a whole segment: a boundary
    cuts.push_back(segmentOffset(i) - 1);      // inside the tag
    cuts.push_back(segmentOffset(i) - 16);     // the tag missing
  }
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const int expected = cut < 4 ? kVaultFailed : kVaultWrongPassword;  // under 4 bytes: no vault file at all
    EXPECT_EQ(unlockAltered(good.substr(0, cut)), expected);
  }
  EXPECT_EQ(unlockAltered(good), kVaultOk);
}

TEST_F(VaultStream, ReorderedDroppedAddedOrFlippedSegmentsAreRefused) {
  lockedVaultOf(patterned(3 * kSegment + 100));
  const std::string good = bytes("vault.bin");
  const size_t whole = kSegment + kCryptoTagBytes;
  const auto segment = [&](uint64_t i) { return good.substr(segmentOffset(i), i < 3 ? whole : std::string::npos); };
  const std::string header = good.substr(0, kVaultHeaderBytes);
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<Case> cases = {
      {"first two swapped", header + segment(1) + segment(0) + segment(2) + segment(3)},
      {"middle two swapped", header + segment(0) + segment(2) + segment(1) + segment(3)},
      {"one dropped", header + segment(0) + segment(2) + segment(3)},
      {"the last dropped", header + segment(0) + segment(1) + segment(2)},
      {"one doubled", header + segment(0) + segment(1) + segment(1) + segment(2) + segment(3)},
      {"a segment appended", good + segment(1)},
      {"the last appended again", good + segment(3)},
      {"a byte appended", good + "x"},
      {"a tag appended", good + good.substr(good.size() - 16)},
  };
  for (uint64_t i = 0; i <= 3; ++i) {
    std::string flipped = good;
    flipped[segmentOffset(i) + 7] ^= 0x20;
    cases.push_back({"a ciphertext byte flipped", flipped});
    flipped = good;
    flipped[segmentOffset(i) + (i < 3 ? whole : good.size() - segmentOffset(3)) - 1] ^= 0x20;
    cases.push_back({"a tag byte flipped", flipped});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unlockAltered(c.file), kVaultWrongPassword);
  }
}

// A segment from another vault file under the same key and salt (every
// lock writes one) has the right key but another file nonce and header.
TEST_F(VaultStream, SegmentsSplicedFromAnotherVaultAreRefused) {
  lockedVaultOf(patterned(2 * kSegment + 100));
  const std::string first = bytes("vault.bin");
  ASSERT_EQ(vault.writeVault(patterned(2 * kSegment + 100)), kVaultOk);
  const std::string second = bytes("vault.bin");
  ASSERT_EQ(first.substr(kSaltAt, 16), second.substr(kSaltAt, 16));  // the same key
  ASSERT_NE(first, second);
  const size_t whole = kSegment + kCryptoTagBytes;
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"first segment from the other", first.substr(0, segmentOffset(0)) + second.substr(segmentOffset(0), whole) +
                                           first.substr(segmentOffset(1))},
      {"middle segment from the other", first.substr(0, segmentOffset(1)) + second.substr(segmentOffset(1), whole) +
                                            first.substr(segmentOffset(2))},
      {"last segment from the other", first.substr(0, segmentOffset(2)) + second.substr(segmentOffset(2))},
      {"the other's header", second.substr(0, kVaultHeaderBytes) + first.substr(kVaultHeaderBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unlockAltered(c.file), kVaultWrongPassword);
  }
  EXPECT_EQ(unlockAltered(second), kVaultOk);
}

// Every header field changed to another value, the hostile ones included:
// a derivation that would take gigabytes or hours is refused before it
// starts.
TEST_F(VaultStream, EveryHeaderFieldChangedIsRefused) {
  lockedVaultOf(patterned(kSegment + 100));
  const std::string good = bytes("vault.bin");
  struct Case {
    const char* name;
    size_t at;
    int bytes;
    uint64_t value;
  };
  const Case cases[] = {
      {"key derivation", kKdfIdAt, 4, 2},
      {"memory", kMemoryAt, 4, kTestKdf.memoryKiB + 8},
      {"memory of 4 GiB", kMemoryAt, 4, 0xFFFFFFFFu},
      {"passes", kIterationsAt, 4, kTestKdf.iterations + 1},
      {"4 billion passes", kIterationsAt, 4, 0xFFFFFFFFu},
      {"lanes", kParallelismAt, 4, kTestKdf.parallelism + 1},
      {"16 million lanes", kParallelismAt, 4, 0xFFFFFFu},
      {"salt", kSaltAt, 8, 0x0102030405060708u},
      {"salt's end", kSaltAt + 8, 8, 0x0102030405060708u},
      {"file nonce", kFileNonceAt, 8, 0x0102030405060708u},
      {"file nonce's end", kFileNonceAt + 4, 8, 0x0102030405060708u},
      {"segment size", kSegmentSizeAt, 4, kVaultSegmentBytes / 2},
      {"segment size of 4 GiB", kSegmentSizeAt, 4, 0xFFFFFFFFu},
      {"length one less", kLengthAt, 8, kSegment + 99},
      {"length one more", kLengthAt, 8, kSegment + 101},
      {"length of 2^63", kLengthAt, 8, uint64_t{1} << 63},
      {"reserved", kReservedAt, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string altered = good;
    setField(altered, c.at, c.bytes, c.value);
    ASSERT_NE(altered, good);
    EXPECT_EQ(unlockAltered(altered), kVaultWrongPassword);
  }
  std::string otherMagic = good;
  otherMagic[3] = '3';
  EXPECT_EQ(unlockAltered(otherMagic), kVaultFailed);  // no vault file of any format
  EXPECT_EQ(unlockAltered(good), kVaultOk);
}

// The key is proven by the first segment; a later one that does not open
// means the file, not the password, is wrong.
TEST_F(VaultStream, TheReasonTellsAWrongPasswordFromAnAlteredFile) {
  lockedVaultOf(patterned(2 * kSegment + 100));
  const std::string good = bytes("vault.bin");
  Vault later;
  EXPECT_EQ(later.unlock("not the password"), kVaultWrongPassword);
  EXPECT_EQ(later.problem(), VaultProblem::kWrongPassword);
  std::string altered = good;
  altered[segmentOffset(2) + 3] ^= 1;
  writeFile(vaultFile, altered);
  EXPECT_EQ(later.unlock(kPassword), kVaultWrongPassword);
  EXPECT_EQ(later.problem(), VaultProblem::kAlteredVault);
  writeFile(vaultFile, good.substr(0, segmentOffset(1)));
  EXPECT_EQ(later.unlock(kPassword), kVaultWrongPassword);
  EXPECT_EQ(later.problem(), VaultProblem::kAlteredVault);
  // Proving the key for a lock reads only the first segment.
  writeFile(vaultFile, altered);
  EXPECT_EQ(later.loadKey(kPassword), kVaultOk);
}

}  // namespace
