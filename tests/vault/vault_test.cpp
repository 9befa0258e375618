#include "vault/vault.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/lock_file.h"
#include "support/test_files.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

uint64_t lengthField(const std::string& file) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(file[48 + i]);
  return value;
}

void setLengthField(std::string& file, uint64_t value) {
  for (int i = 0; i < 8; ++i) file[48 + i] = static_cast<char>(value >> (8 * i));
}

// Runs the scope with another umask, so that file modes show what the code
// asked for and not what the default umask happens to take away.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

class VaultTest : public VaultFixture {
 protected:
  // An unlocked vault over an index of `count` files; the index's bytes.
  std::string setUpVault(Vault& vault, int count = 20) {
    const std::string index = makeIndex(count);
    EXPECT_EQ(vault.setup(kPassword), kVaultOk);
    return index;
  }
};

TEST_F(VaultTest, NoVault) {
  Vault vault;
  EXPECT_EQ(vault.databasePath(), plain);
  EXPECT_EQ(vault.vaultPath(), vaultFile);
  EXPECT_EQ(fileMode(folder), 0700);  // the path routines create the folder
  EXPECT_FALSE(vault.exists());
  EXPECT_FALSE(vault.plainExists());
  EXPECT_EQ(vault.unlock(kPassword), kVaultNothing);
  EXPECT_EQ(vault.loadKey(kPassword), kVaultNothing);
  EXPECT_EQ(vault.setup(kPassword), kVaultNothing);  // no index
  EXPECT_EQ(vault.lock(), kVaultFailed);             // no key
  EXPECT_EQ(vault.writeVault({1, 2, 3}), kVaultFailed);
  EXPECT_FALSE(present("vault.bin"));
  EXPECT_FALSE(present("index.sqlite"));

  createDirectories(path("vault.bin"));  // a folder is no vault
  EXPECT_FALSE(vault.exists());
}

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
  ASSERT_EQ(file.size(), index.size() + kVaultHeaderBytes);
  EXPECT_EQ(file.substr(0, 4), "TWV1");
  EXPECT_EQ(lengthField(file), index.size());
  // Unlocked: the same index stays in place, without companions.
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_FALSE(present("index.sqlite-wal"));
  EXPECT_FALSE(present("index.sqlite-shm"));
  EXPECT_FALSE(present("vault.bin.tmp"));
  EXPECT_FALSE(present("vault.bin.old"));
}

TEST_F(VaultTest, LockThenUnlockRoundTripsARealIndexByteForByte) {
  Vault vault;
  setUpVault(vault, 300);
  const std::string grown = growIndex(301, 200);  // work done while unlocked

  ASSERT_EQ(vault.lock(), kVaultOk);
  EXPECT_TRUE(vault.hasKey());  // kept after a lock
  EXPECT_TRUE(vault.exists());
  EXPECT_FALSE(vault.plainExists());
  for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm", "vault.bin.tmp", "vault.bin.old"}) {
    EXPECT_FALSE(present(name)) << name;
  }
  EXPECT_EQ(bytes("vault.bin").size(), grown.size() + kVaultHeaderBytes);
  EXPECT_EQ(vault.lock(), kVaultNothing);  // nothing left to lock

  Vault later;  // as in a later run
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(later.hasKey());
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), grown));
  EXPECT_EQ(fileMode(plain), 0600);
  IndexConnection index(plain);
  EXPECT_EQ(index.number("SELECT count(*) FROM files"), 500);
  EXPECT_EQ(index.number("SELECT count(*) FROM fts WHERE fts MATCH 'resume'"), 500);
}

TEST_F(VaultTest, WrongPasswordClearsTheKeyAndChangesNothing) {
  Vault vault;
  setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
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
  const std::string oldSalt = bytes("vault.bin").substr(4, 16);
  ASSERT_EQ(vault.setup("another password"), kVaultOk);
  EXPECT_NE(bytes("vault.bin").substr(4, 16), oldSalt);
  ASSERT_EQ(vault.lock(), kVaultOk);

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

// Recent commits may live only in index.sqlite-wal while another connection
// keeps the database open; the vault must hold them all the same.
TEST_F(VaultTest, CommitsStillInTheLogAreLocked) {
  Vault vault;
  setUpVault(vault, 10);
  IndexConnection other(plain);
  other.addFiles(11, 40);
  ASSERT_GT(std::filesystem::file_size(plain + "-wal"), 0u);  // the commits are in the log

  ASSERT_EQ(vault.lock(), kVaultOk);
  other.close();
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_EQ(indexedFiles(), 50);
}

TEST_F(VaultTest, LockFailsAndDeletesNothingWhenTheLogCannotBeFolded) {
  Vault vault;
  setUpVault(vault, 10);
  const std::string lockedBefore = bytes("vault.bin");
  IndexConnection writer(plain);
  writer.addFiles(11, 5);
  IndexConnection reader(plain);
  ASSERT_TRUE(reader.exec("BEGIN"));
  ASSERT_EQ(reader.number("SELECT count(*) FROM files"), 15);  // a read transaction on the log

  EXPECT_EQ(vault.lock(), kVaultFailed);
  EXPECT_TRUE(present("index.sqlite"));
  EXPECT_TRUE(present("index.sqlite-wal"));
  EXPECT_TRUE(present("index.sqlite-shm"));
  EXPECT_TRUE(sameBytes(bytes("vault.bin"), lockedBefore));
  EXPECT_FALSE(present("vault.bin.tmp"));

  ASSERT_TRUE(reader.exec("COMMIT"));
  ASSERT_EQ(vault.lock(), kVaultOk);
  reader.close();
  writer.close();
  Vault later;
  ASSERT_EQ(later.unlock(kPassword), kVaultOk);
  EXPECT_EQ(indexedFiles(), 15);
}

TEST_F(VaultTest, AnotherHolderOfTheLockFileBlocksEveryOperation) {
  Vault vault;
  setUpVault(vault);
  LockFile other;  // a second open file description conflicts like another process
  ASSERT_TRUE(other.acquire(indexLockPath(), LockKind::kShared, 0));
  const auto before = folderSnapshot(folder);

  EXPECT_EQ(vault.setup("another password"), kVaultFailed);
  EXPECT_EQ(vault.lock(), kVaultFailed);
  EXPECT_EQ(vault.writeVault({1, 2, 3}), kVaultFailed);
  EXPECT_EQ(vault.resetVault(), kVaultFailed);
  EXPECT_TRUE(vault.hasKey());  // a refused reset keeps the key
  EXPECT_FALSE(vault.tryDeletePlainDatabase());
  vault.deletePlainDatabase();
  vault.reset();
  Vault second;
  EXPECT_EQ(second.unlock(kPassword), kVaultFailed);
  EXPECT_EQ(second.loadKey(kPassword), kVaultFailed);
  EXPECT_TRUE(second.exists());
  EXPECT_TRUE(sameFolder(folderSnapshot(folder), before));

  other.release();
  EXPECT_EQ(vault.lock(), kVaultOk);
}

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
      {"salt", 4},       {"salt end", 19}, {"nonce", 20},           {"nonce end", 31},
      {"tag", 32},       {"tag end", 47},  {"ciphertext", 56},      {"ciphertext end", good.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    std::string altered = good;
    altered[c.offset] = static_cast<char>(altered[c.offset] ^ 0x01);
    writeFile(vaultFile, altered);
    Vault later;
    EXPECT_EQ(later.unlock(kPassword), kVaultWrongPassword);
    EXPECT_FALSE(later.hasKey());
    EXPECT_FALSE(present("index.sqlite"));
    EXPECT_TRUE(sameBytes(bytes("vault.bin"), altered));
  }
}

TEST_F(VaultTest, DamagedOrForeignFilesFail) {
  Vault vault;
  setUpVault(vault, 5);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string good = bytes("vault.bin");
  std::string badMagic = good;
  badMagic[3] = '2';
  std::string longerThanHeld = good;
  setLengthField(longerThanHeld, lengthField(good) + 1);
  std::string huge = good;
  setLengthField(huge, uint64_t{1} << 63);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"other magic", badMagic},
      {"empty", ""},
      {"55 bytes", good.substr(0, 55)},
      {"header only", good.substr(0, 56)},
      {"ciphertext cut short", good.substr(0, good.size() - 1)},
      {"declares more than it holds", longerThanHeld},
      {"declares 2^63 bytes", huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(vaultFile, c.file);
    Vault later;
    EXPECT_EQ(later.unlock(kPassword), kVaultFailed);
    EXPECT_FALSE(present("index.sqlite"));
    EXPECT_TRUE(sameBytes(bytes("vault.bin"), c.file));
  }

  writeFile(vaultFile, good + "trailing bytes are ignored");
  Vault later;
  EXPECT_EQ(later.unlock(kPassword), kVaultOk);
}

TEST_F(VaultTest, EveryWriteDrawsAFreshNonceUnderTheSameSalt) {
  Vault vault;
  setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string first = bytes("vault.bin");
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  ASSERT_EQ(vault.lock(), kVaultOk);
  const std::string second = bytes("vault.bin");

  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first.substr(4, 16), second.substr(4, 16));    // salt
  EXPECT_NE(first.substr(20, 12), second.substr(20, 12));  // nonce
  EXPECT_NE(first.substr(32, 16), second.substr(32, 16));  // tag
  EXPECT_NE(first.substr(56), second.substr(56));          // ciphertext
}

TEST_F(VaultTest, ResetRemovesAllSixFilesAndTheKey) {
  Vault vault;
  setUpVault(vault);
  for (const char* leftover : {"index.sqlite-wal", "index.sqlite-shm", "vault.bin.tmp", "vault.bin.old"}) {
    writeFile(path(leftover), "leftover");
  }
  EXPECT_EQ(vault.resetVault(), kVaultOk);
  for (const char* name : {"vault.bin", "vault.bin.tmp", "vault.bin.old", "index.sqlite", "index.sqlite-wal",
                           "index.sqlite-shm"}) {
    EXPECT_FALSE(present(name)) << name;
  }
  EXPECT_FALSE(vault.hasKey());
  EXPECT_FALSE(vault.exists());
  EXPECT_EQ(vault.lock(), kVaultFailed);
  vault.reset();  // nothing left: fine
}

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
  EXPECT_TRUE(vault.tryDeletePlainDatabase());  // nothing left: still true
}

// Leftovers of an index opened at start-up must not be replayed into the
// decrypted index.
TEST_F(VaultTest, UnlockReplacesAStaleIndexAndItsCompanions) {
  Vault vault;
  const std::string index = setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  writeFile(plain, "stale");
  writeFile(plain + "-wal", "stale log");
  writeFile(plain + "-shm", "stale shm");
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  EXPECT_TRUE(sameBytes(bytes("index.sqlite"), index));
  EXPECT_FALSE(present("index.sqlite-wal"));
  EXPECT_FALSE(present("index.sqlite-shm"));
}

TEST_F(VaultTest, NoFileOfTheDataFolderIsReadableByOthers) {
  ScopedUmask open(0);  // whatever the user's umask
  Vault vault;
  setUpVault(vault);
  const auto expectPrivate = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(fileMode(folder), 0700);
    for (const auto& [name, content] : folderSnapshot(folder)) {
      EXPECT_EQ(fileMode(path(name)), 0600) << name;
    }
  };
  expectPrivate("after setup");
  {
    IndexConnection working(plain);  // with its -wal and -shm
    working.addFiles(100, 3);
    expectPrivate("while the index is open");
  }
  ASSERT_EQ(vault.lock(), kVaultOk);
  expectPrivate("after lock");
  ASSERT_EQ(vault.unlock(kPassword), kVaultOk);
  expectPrivate("after unlock");
  EXPECT_TRUE(present("index.lock"));
}

TEST_F(VaultTest, AnIndexTooLargeForAReadableVaultIsRefused) {
  Vault vault;
  setUpVault(vault);
  const std::string lockedBefore = bytes("vault.bin");
  // Sparse: one byte more than a vault file of at most 512 MiB can hold.
  std::filesystem::resize_file(plain, kVaultMaxPlainBytes + 1);
  EXPECT_EQ(vault.lock(), kVaultNothing);
  EXPECT_EQ(std::filesystem::file_size(plain), kVaultMaxPlainBytes + 1);  // kept
  EXPECT_EQ(vault.setup(kPassword), kVaultFailed);
  EXPECT_TRUE(sameBytes(bytes("vault.bin"), lockedBefore));
}

TEST_F(VaultTest, AVaultFileOverTheReadLimitIsNotRead) {
  Vault vault;
  setUpVault(vault);
  ASSERT_EQ(vault.lock(), kVaultOk);
  std::filesystem::resize_file(vaultFile, kVaultMaxFileBytes + 1);
  Vault later;
  EXPECT_EQ(later.unlock(kPassword), kVaultFailed);
  EXPECT_FALSE(present("index.sqlite"));
}

TEST_F(VaultTest, EmptyOrMissingIndexIsNothingToLock) {
  Vault vault;
  setUpVault(vault);
  writeFile(plain, "");
  EXPECT_EQ(vault.lock(), kVaultNothing);
  EXPECT_TRUE(present("index.sqlite"));
  EXPECT_EQ(vault.setup(kPassword), kVaultFailed);
  std::filesystem::remove(plain);
  EXPECT_EQ(vault.lock(), kVaultNothing);

  // Neither a link nor a FIFO is read (SQLite would follow the one and block
  // on the other).
  writeFile(dir / "elsewhere.sqlite", "x");
  std::filesystem::create_symlink(dir / "elsewhere.sqlite", plain);
  EXPECT_EQ(vault.lock(), kVaultNothing);
  std::filesystem::remove(plain);
  ASSERT_EQ(::mkfifo(plain.c_str(), 0600), 0);
  EXPECT_EQ(vault.lock(), kVaultNothing);
  EXPECT_EQ(vault.setup(kPassword), kVaultFailed);
}

}  // namespace
