// The vault file as a stream of segments, at sizes where memory must stay
// flat: peak resident memory as POSIX reports it (getrusage), and sparse
// files.

#include <gtest/gtest.h>

#include <sys/resource.h>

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

// Peak resident memory of this process so far, in bytes.
uint64_t peakResidentBytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// True when the two files hold the same bytes, read a piece at a time.
bool sameFileContents(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::vector<char> x(1 << 20);
  std::vector<char> y(1 << 20);
  while (first && second) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
      return false;
    }
  }
  return first.eof() && second.eof();
}

// A real index padded with a sparse tail (which SQLite ignores) to
// `padded` bytes is locked and unlocked byte for byte, and neither holds
// more than a few segments in memory.
void roundTripPaddedIndex(VaultFixture& fixture, Vault& vault, uint64_t padded) {
  const std::string& plain = fixture.plain;
  const std::string vaultFile = fixture.vaultFile;
  {
    IndexConnection index(plain);
    index.addFiles(1, 200);
  }
  ASSERT_EQ(vault.setup(kPassword), kVaultOk);
  std::filesystem::resize_file(plain, padded);  // sparse: no disk, no time
  // A mark near the end, so a segment lost or misplaced there would show.
  {
    std::fstream file(plain, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(padded - 100));
    file << "the end of a very large index";
  }
  ASSERT_EQ(inspectIndexFile(plain), IndexCheck::kIndex);
  const std::string original = fixture.dir / "original.sqlite";
  std::filesystem::copy_file(plain, original);  // sparse too (copy_file_range)

  const uint64_t before = peakResidentBytes();
  ASSERT_EQ(vault.lock(), kVaultOk);
  EXPECT_EQ(std::filesystem::file_size(vaultFile), vaultBytesFor(padded));
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  const uint64_t grown = peakResidentBytes() - before;
  EXPECT_LT(grown, uint64_t{128} << 20) << "lock and unlock held " << (grown >> 20) << " MiB";
  ASSERT_EQ(std::filesystem::file_size(plain), padded);
  EXPECT_TRUE(sameFileContents(plain, original));
  IndexConnection index(plain);
  EXPECT_EQ(index.number("SELECT count(*) FROM files"), 200);
}

// Larger than the segment counter and every buffer, in the normal suite.
TEST_F(VaultStream, APaddedIndexOfManySegmentsRoundTripsInFlatMemory) {
  roundTripPaddedIndex(*this, vault, (uint64_t{160} << 20) + kSegment / 2 + 17);
}

// Past 2^31 bytes, where a 32-bit count of bytes would wrap. About 4 GiB of
// disk writes (the vault file, then the index decrypted from it): tens of
// seconds on a shared machine, so it runs only when asked for with
// TARNWICK_LARGE_TESTS=1. (vault_format_test checks the segment arithmetic
// past 2^31, 2^32 and 2^40 bytes in every run.)
TEST_F(VaultStream, AnIndexPaddedPast2GiBRoundTripsInFlatMemory) {
  if (std::getenv("TARNWICK_LARGE_TESTS") == nullptr) GTEST_SKIP() << "set TARNWICK_LARGE_TESTS=1 to run";
  roundTripPaddedIndex(*this, vault, (uint64_t{2} << 30) + kSegment / 2 + 17);
}

}  // namespace
