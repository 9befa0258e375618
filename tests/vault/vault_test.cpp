/*
 * Drives a vault through setup, lock, unlock, key loading and reset in a test folder, and judges
 * each step by its return code, by hasKey and by the files on disk. Setup writes vault.bin and
 * leaves index.sqlite in place as the working copy; lock writes that copy into vault.bin and needs
 * a key; unlock brings it back. The key lives in the Vault object, so a second object stands for a
 * later process that has only the files. A wrong password or an altered file of the current format
 * gives kVaultWrongPassword, while a held lock file or a damaged file of the first format gives
 * kVaultFailed.
 */
#include "vault/vault.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/lock_file.h"
#include "support/test_files.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

// The plaintext length the header declares. It is compared with the size of the index, not of
// vault.bin, which also holds the header and the tags.
uint64_t lengthField(const std::string& file) { return readField(file, kLengthAt, 8); }

// Five bytes are refused before a file or key exists, six are accepted, and the refusal leaves the
// object fit for a second setup.
TEST_F(VaultTest, SetupNeedsSixBytesAndWritesTheLayout) {
  const std::string index = makeIndex(20);
  Vault vault;
  EXPECT_EQ(vault.setup("12345"), kVaultFailed);
  EXPECT_FALSE(present("vault.bin"));
  EXPECT_FALSE(vault.hasKey());

  ASSERT_EQ(vault.setup("123456"), kVaultOk);
  EXPECT_TRUE(vault.hasKey());
  EXPECT_TRUE(vault.exists());
  EXPECT_TRUE(vault.plainExists());
  const std::string file = bytes("vault.bin");
  ASSERT_EQ(file.size(), vaultBytesFor(index.size()));
  EXPECT_EQ(file.substr(0, 4), "TWV2");
  EXPECT_EQ(readField(file, kKdfIdAt, 4), 1u);  // Argon2id
  EXPECT_EQ(readField(file, kMemoryAt, 4), kTestKdf.memoryKiB);
  EXPECT_EQ(readField(file, kIterationsAt, 4), kTestKdf.iterations);
  EXPECT_EQ(readField(file, kParallelismAt, 4), kTestKdf.parallelism);
  EXPECT_EQ(readField(file, kSegmentSizeAt, 4), kVaultSegmentBytes);
  EXPECT_EQ(lengthField(file), index.size());
  EXPECT_EQ(readField(file, kReservedAt, 4), 0u);
  // Unlocked: the same index stays in place, without companions.
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_FALSE(present("index.sqlite-wal"));
  EXPECT_FALSE(present("index.sqlite-shm"));
  EXPECT_FALSE(present("vault.bin.tmp"));
  EXPECT_FALSE(present("vault.bin.old"));
}

TEST_F(VaultTest, WrongPasswordClearsTheKeyAndChangesNothing) {
  Vault vault;
  setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  // Taken after the lock, so the baseline is the locked folder: a wrong password must neither
  // bring back an index nor touch vault.bin.
  const auto before = folderSnapshot(folder);

  EXPECT_EQ(vault.unlock("correct horse!"), kVaultWrongPassword);
  EXPECT_FALSE(vault.hasKey());
  EXPECT_EQ(vault.lock(), kVaultFailed);  // no key
  EXPECT_EQ(vault.unlock(""), kVaultWrongPassword);
  EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));
  EXPECT_EQ(vault.unlock(kPassword), kVaultOk);
}

TEST_F(VaultTest, SetupWhileUnlockedChangesPasswordAndSalt) {
  Vault vault;
  const std::string index = setUpVault(vault);
  // Copied before the second setup, which rewrites vault.bin with a new salt.
  const std::string oldSalt = bytes("vault.bin").substr(kSaltAt, 16);
  ASSERT_EQ(vault.setup("another password"), kVaultOk);
  EXPECT_NE(bytes("vault.bin").substr(kSaltAt, 16), oldSalt);
  ASSERT_EQ(vault.lock(), kVaultOk);

  // A fresh object holds no key, so both passwords are judged against the file alone.
  Vault later;
  EXPECT_EQ(later.unlock(kPassword), kVaultWrongPassword);
  EXPECT_EQ(later.unlock("another password"), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
}

TEST_F(VaultTest, LoadKeyLetsAProcessThatDidNotUnlockLock) {
  {
    Vault unlocker;  // the process that unlocked, gone since
    setUpVault(unlocker);
  }
  // Makes the working copy differ from what vault.bin holds. Without this, the last comparison
  // would pass even if lock never wrote the index back.
  const std::string grown = growIndex(100, 5);
  Vault vault;
  EXPECT_EQ(vault.lock(), kVaultFailed);  // no key yet
  EXPECT_EQ(vault.loadKey("wrong password"), kVaultWrongPassword);
  EXPECT_FALSE(vault.hasKey());
  ASSERT_EQ(vault.loadKey(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), grown));  // the working copy is untouched
  ASSERT_EQ(vault.lock(), kVaultOk);

  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), grown));
}

// A shared hold by someone else is enough to refuse every operation tried here. The result is
// kVaultFailed even with the right password, so callers must not read it as a password error.
TEST_F(VaultTest, AnotherHolderOfTheLockFileBlocksEveryOperation) {
  Vault vault;
  setUpVault(vault);
  FileLock other;  // a second open file description conflicts like another process
  ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
  // Taken once the other lock is held, so anything that acquiring it leaves behind belongs to the
  // baseline.
  const auto before = folderSnapshot(folder);

  EXPECT_EQ(vault.setup("another password"), kVaultFailed);
  EXPECT_EQ(vault.lock(), kVaultFailed);
  EXPECT_EQ(vault.writeVault({1, 2, 3}), kVaultFailed);
  EXPECT_EQ(vault.resetVault(), kVaultFailed);
  EXPECT_TRUE(vault.hasKey());  // a refused reset keeps the key
  EXPECT_FALSE(vault.tryDeletePlainDatabase());
  // This call and the next give no result to check; the folder comparison below shows that they
  // removed nothing.
  vault.deletePlainDatabase();
  vault.reset();
  Vault second;
  EXPECT_EQ(second.unlock(kPassword), kVaultFailed);
  EXPECT_EQ(second.loadKey(kPassword), kVaultFailed);
  EXPECT_TRUE(second.exists());
  EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));

  other.release();
  // Lock fails without a key, so success here also shows that the refused reset() left the key in
  // place.
  EXPECT_EQ(vault.lock(), kVaultOk);
}

// Flips the lowest bit of one byte per region. The magic is left out because changing it gives
// kVaultFailed instead. In the length's top byte the flip declares 2^56 bytes more than before,
// which must be refused like any other change.
TEST_F(VaultTest, AFlippedByteInAnyRegionGivesWrongPassword) {
  Vault vault;
  setUpVault(vault, 5);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string good = bytes("vault.bin");
  struct Case {
    const char* region;
    size_t offset;
  };
  const Case cases[] = {
      {"key derivation", kKdfIdAt},  {"memory", kMemoryAt},         {"passes", kIterationsAt},
      {"lanes", kParallelismAt},     {"salt", kSaltAt},             {"salt end", kFileNonceAt - 1},
      {"file nonce", kFileNonceAt},  {"file nonce end", kSegmentSizeAt - 1},
      {"segment size", kSegmentSizeAt}, {"length", kLengthAt},      {"length's top byte", kLengthAt + 7},
      {"reserved", kReservedAt},     {"ciphertext", kVaultHeaderBytes}, {"tag", good.size() - kCryptoTagBytes},
      {"tag end", good.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    std::string altered = good;
    altered[c.offset] = static_cast<char>(altered[c.offset] ^ 0x01);
    writeFile(vaultFile, altered);
    Vault later;
    EXPECT_EQ(later.unlock(kPassword), kVaultWrongPassword);
    EXPECT_FALSE(later.hasKey());
    // The lock removed the index, so one found here, or its .tmp, would be plaintext that the
    // failed unlock left behind.
    EXPECT_FALSE(present("index.sqlite"));
    EXPECT_FALSE(present("index.sqlite.tmp"));
    EXPECT_TRUE(sameBytes(bytes("vault.bin"), altered));
  }
}

// Files of the first format ("TWV1") that are damaged or foreign give 3, as
// they always did; so does a file that is no vault at all.
TEST_F(VaultTest, DamagedOrForeignFilesFail) {
  // In this format the length field takes bytes 48 to 55, so the header ends at 56. That is why
  // the cases cut at 55, inside the header, and at 56, with no ciphertext at all.
  const std::string good = legacyVaultFile(makeIndex(5), kPassword);
  std::string badMagic = good;
  badMagic[3] = '0';
  std::string longerThanHeld = good;
  setField(longerThanHeld, 48, 8, readField(good, 48, 8) + 1);
  std::string huge = good;
  // 2^63 is the first value that a signed 64-bit size cannot hold; signed arithmetic could take it
  // for a negative length and let it past a size check.
  setField(huge, 48, 8, uint64_t{1} << 63);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"other magic", badMagic},
      {"empty", ""},
      {"3 bytes", "TWV"},
      {"55 bytes", good.substr(0, 55)},
      {"header only", good.substr(0, 56)},
      {"ciphertext cut short", good.substr(0, good.size() - 1)},
      {"declares more than it holds", longerThanHeld},
      {"declares 2^63 bytes", huge},
  };
  // makeIndex left the index in place; it has to go, or the checks for its absence below would
  // fail whatever unlock did.
  std::filesystem::remove(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(vaultFile, c.file);
    Vault later;
    EXPECT_EQ(later.unlock(kPassword), kVaultFailed);
    EXPECT_EQ(later.problem(), VaultProblem::kDamagedVault);
    EXPECT_FALSE(present("index.sqlite"));
    EXPECT_TRUE(sameBytes(bytes("vault.bin"), c.file));
  }

  // The first format goes by its declared length and accepts extra bytes after the data. The
  // current format differs: one appended byte makes unlock fail.
  writeFile(vaultFile, good + "trailing bytes are ignored");
  Vault later;
  EXPECT_EQ(later.unlock(kPassword), kVaultOk);
}

// The same password and salt give the same key on every lock, so the file nonce is what keeps two
// encryptions apart. The index does not change between the locks, so equal sizes with different
// ciphertext come from the nonce alone.
TEST_F(VaultTest, EveryWriteDrawsAFreshNonceUnderTheSameSalt) {
  Vault vault;
  setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string first = bytes("vault.bin");
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string second = bytes("vault.bin");

  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first.substr(0, kSaltAt), second.substr(0, kSaltAt));           // magic and key parameters
  EXPECT_EQ(first.substr(kSaltAt, 16), second.substr(kSaltAt, 16));         // salt
  EXPECT_NE(first.substr(kFileNonceAt, 12), second.substr(kFileNonceAt, 12));  // file nonce
  EXPECT_NE(first.substr(kVaultHeaderBytes), second.substr(kVaultHeaderBytes));  // ciphertext and tags
}

TEST_F(VaultTest, ResetRemovesAllSixFilesAndTheKey) {
  Vault vault;
  setUpVault(vault);
  // Setup leaves none of these behind, so they are planted; otherwise finding them gone after the
  // reset would prove nothing.
  for (const char* leftover :
       {"index.sqlite-wal", "index.sqlite-shm", "index.sqlite.tmp", "vault.bin.tmp", "vault.bin.old"}) {
    writeFile(path(leftover), "leftover");
  }
  EXPECT_EQ(vault.resetVault(), kVaultOk);
  for (const char* name : {"vault.bin", "vault.bin.tmp", "vault.bin.old", "index.sqlite", "index.sqlite-wal",
                           "index.sqlite-shm", "index.sqlite.tmp"}) {
    EXPECT_FALSE(present(name)) << name;
  }
  EXPECT_FALSE(vault.hasKey());
  EXPECT_FALSE(vault.exists());
  EXPECT_EQ(vault.lock(), kVaultFailed);
  vault.reset();  // nothing left: fine
}

// The write-ahead log can hold index pages in the clear, so deleting index.sqlite alone would
// still leave readable content on disk. The encrypted vault.bin has to stay.
TEST_F(VaultTest, DeletePlainDatabaseRemovesTheIndexAndItsCompanions) {
  Vault vault;
  setUpVault(vault);
  writeFile(path("index.sqlite-wal"), "w");
  writeFile(path("index.sqlite-shm"), "s");
  vault.deletePlainDatabase();
  EXPECT_FALSE(present("index.sqlite"));
  EXPECT_FALSE(present("index.sqlite-wal"));
  EXPECT_FALSE(present("index.sqlite-shm"));
  EXPECT_TRUE(vault.exists());
  // The result tells whether the plain files are gone, not whether this call deleted something.
  EXPECT_TRUE(vault.tryDeletePlainDatabase());  // nothing left: still true
}

// Leftovers of an index opened at start-up must not be replayed into the
// decrypted index.
TEST_F(VaultTest, UnlockReplacesAStaleIndexAndItsCompanions) {
  Vault vault;
  const std::string index = setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  // Written after the lock, which would otherwise have taken the stale text for the working copy.
  // Unlock must replace these files, not stop because they exist.
  writeFile(plain, "stale");
  writeFile(plain + "-wal", "stale log");
  writeFile(plain + "-shm", "stale shm");
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_FALSE(present("index.sqlite-wal"));
  EXPECT_FALSE(present("index.sqlite-shm"));
}

// The first format's files were never larger than 512 MiB; a larger one is
// not read (its ciphertext would be held in memory whole).
TEST_F(VaultTest, AVaultFileOfTheFirstFormatOverItsLimitIsNotRead) {
  writeFile(vaultFile, legacyVaultFile(makeIndex(5), kPassword));
  std::filesystem::remove(plain);
  // Growing the file only adds trailing bytes, which this format otherwise ignores, so the size
  // limit is the one reason left to refuse it. One byte over is enough.
  std::filesystem::resize_file(vaultFile, kLegacyVaultMaxFileBytes + 1);  // sparse
  Vault later;
  EXPECT_EQ(later.unlock(kPassword), kVaultFailed);
  EXPECT_FALSE(present("index.sqlite"));
}

}  // namespace
