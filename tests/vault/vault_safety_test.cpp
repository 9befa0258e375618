// What keeps the index from being lost or exposed: nothing but an index
// replaces a vault; vaults of older forms open and are rewritten in the
// current one; the remnants of a crash are told from an unlocked index;
// and the key stays out of dumps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/lock_file.h"
#include "platform/secure_memory.h"
#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

class VaultSafety : public VaultFixture {
 protected:
  // An unlocked vault over a real index of `count` files; the index's bytes.
  std::string unlockedVault(int count = 20) {
    const std::string index = makeIndex(count);
    EXPECT_EQ(vault.setup(kPassword), kVaultOk);
    return index;
  }

  Vault vault;
};

// Neither lock nor setup encrypts a file that is not a whole index: the
// vault, its backup and the plain file stay as they are, and the reason
// says so.
TEST_F(VaultSafety, LockOfAFileThatIsNoIndexIsRefusedAndTheVaultKept) {
  const std::string index = unlockedVault(400);
  ASSERT_EQ(vault.lock(), kVaultOk);
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  writeFile(path("vault.bin.old"), "a backup of an interrupted replacement");
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"39 MB of zeros", std::string(39u << 20, '\0')},
      {"half of the index", index.substr(0, index.size() / 2)},
      {"text", "not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(plain, c.content);
    const auto before = folderSnapshot(folder);
    EXPECT_EQ(vault.lock(), kVaultFailed);
    EXPECT_EQ(vault.problem(), VaultProblem::kNotAnIndex);
    EXPECT_TRUE(vault.hasKey());
    EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));
    EXPECT_EQ(vault.setup("another password"), kVaultFailed);
    EXPECT_EQ(vault.problem(), VaultProblem::kNotAnIndex);
    EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));
  }
  // The vault still holds the index as it was locked.
  std::filesystem::remove(plain);
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
}

// A vault of the first format ("TWV1", PBKDF2) opens, and the next lock
// writes the current format with the current key parameters and a new salt;
// the old password still opens it.
TEST_F(VaultSafety, AVaultOfTheFirstFormatOpensAndIsRewrittenAtTheNextLock) {
  const std::string index = makeIndex(30);
  std::filesystem::remove(plain);
  writeFile(vaultFile, legacyVaultFile(index, kPassword));
  EXPECT_EQ(vault.unlock("not the password"), kVaultWrongPassword);
  EXPECT_TRUE(sameBytes(bytes("vault.bin").substr(0, 4), "TWV1"));
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_EQ(bytes("vault.bin").substr(0, 4), "TWV1");  // rewritten only when locked
  growIndex(31, 5);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string rewritten = bytes("vault.bin");
  EXPECT_EQ(rewritten.substr(0, 4), "TWV2");
  EXPECT_EQ(readField(rewritten, kMemoryAt, 4), kTestKdf.memoryKiB);

  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_EQ(indexedFiles(), 35);
}

// The command-line tool locks through loadKey: the same rewrite.
TEST_F(VaultSafety, LoadKeyOfAFirstFormatVaultAlsoLocksInTheCurrentFormat) {
  const std::string index = makeIndex(10);
  writeFile(vaultFile, legacyVaultFile(index, kPassword));
  EXPECT_EQ(vault.loadKey("wrong password"), kVaultWrongPassword);
  ASSERT_EQ(vault.loadKey(kPassword), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  EXPECT_EQ(bytes("vault.bin").substr(0, 4), "TWV2");
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
}

// A vault written with weaker key parameters than new vaults get is
// rewritten with the current ones (and a new salt) at its next lock; one
// written with the current ones keeps its salt.
TEST_F(VaultSafety, AVaultWithWeakerKeyParametersIsRewrittenAtTheNextLock) {
  unlockedVault();
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string weak = bytes("vault.bin");
  const KdfParameters stronger{kTestKdf.memoryKiB * 2, kTestKdf.iterations + 1, 2};
  ScopedSeam raised(keyDerivationSeam(), {stronger});
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  ASSERT_EQ(later.lock(), kVaultOk);
  const std::string rewritten = bytes("vault.bin");
  EXPECT_EQ(readField(rewritten, kMemoryAt, 4), stronger.memoryKiB);
  EXPECT_EQ(readField(rewritten, kIterationsAt, 4), stronger.iterations);
  EXPECT_EQ(readField(rewritten, kParallelismAt, 4), stronger.parallelism);
  EXPECT_NE(rewritten.substr(kSaltAt, 16), weak.substr(kSaltAt, 16));
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  ASSERT_EQ(later.lock(), kVaultOk);
  EXPECT_EQ(bytes("vault.bin").substr(kSaltAt, 16), rewritten.substr(kSaltAt, 16));
  Vault fresh;
  EXPECT_EQ(fresh.unlock(kPassword), kVaultOk);
}

// Beside a vault, a plain file that does not open as an index is what a
// crash left: told apart from an unlocked index, and deleted.
TEST_F(VaultSafety, CrashRemnantsBesideAVaultAreToldAndDeleted) {
  const std::string index = unlockedVault(300);
  EXPECT_EQ(vault.inspectPlainIndex(), IndexCheck::kIndex);
  EXPECT_TRUE(vault.removeCrashRemnants());
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));  // an unlocked index stays

  writeFile(path("index.sqlite.tmp"), index.substr(0, 1000));  // a decrypted copy cut short
  EXPECT_TRUE(vault.removeCrashRemnants());
  EXPECT_FALSE(present("index.sqlite.tmp"));
  EXPECT_TRUE(present("index.sqlite"));

  writeFile(plain, index.substr(0, index.size() / 3));  // an index cut short
  writeFile(plain + "-wal", "");
  EXPECT_EQ(vault.inspectPlainIndex(), IndexCheck::kNotIndex);
  {
    FileLock other;  // another process at work: nothing is deleted
    ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
    EXPECT_FALSE(vault.removeCrashRemnants());
    EXPECT_EQ(vault.problem(), VaultProblem::kInUse);
    EXPECT_TRUE(present("index.sqlite"));
  }
  EXPECT_TRUE(vault.removeCrashRemnants());
  for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm", "index.sqlite.tmp"}) {
    EXPECT_FALSE(present(name)) << name;
  }
  EXPECT_TRUE(present("vault.bin"));
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));

  // Without a vault, a plain file is the user's own index, whatever it holds.
  ASSERT_EQ(later.resetVault(), kVaultOk);
  writeFile(plain, "not an index");
  EXPECT_TRUE(later.removeCrashRemnants());
  EXPECT_TRUE(present("index.sqlite"));
}

TEST_F(VaultSafety, AnotherHolderOfTheLockIsToldAsTheReason) {
  unlockedVault();
  FileLock other;
  ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
  EXPECT_EQ(vault.lock(), kVaultFailed);
  EXPECT_EQ(vault.problem(), VaultProblem::kInUse);
  EXPECT_STREQ(vaultProblemText(vault.problem()), "The index is in use by another Tarnwick process.");
  EXPECT_EQ(vault.resetVault(), kVaultFailed);
  EXPECT_EQ(vault.problem(), VaultProblem::kInUse);
  EXPECT_FALSE(vault.tryDeletePlainDatabase());
  EXPECT_EQ(vault.problem(), VaultProblem::kInUse);
  EXPECT_TRUE(vault.exists());
  other.release();
  EXPECT_EQ(vault.lock(), kVaultOk);
  EXPECT_EQ(vault.problem(), VaultProblem::kNone);
}

// Every reason has words for people.
TEST(VaultProblemText, EveryProblemHasASentence) {
  for (int i = static_cast<int>(VaultProblem::kInUse); i <= static_cast<int>(VaultProblem::kWriteFailed); ++i) {
    const std::string text = vaultProblemText(static_cast<VaultProblem>(i));
    EXPECT_FALSE(text.empty()) << i;
    EXPECT_EQ(text.back(), '.') << text;
  }
  EXPECT_STREQ(vaultProblemText(VaultProblem::kNone), "");
}

// Handling a key makes the process one that leaves no core dump.
TEST_F(VaultSafety, AVaultOperationKeepsTheProcessOutOfDumps) {
  unlockedVault();
  EXPECT_TRUE(processExcludedFromDumps());
}

}  // namespace
