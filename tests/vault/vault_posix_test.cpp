// The vault on what only POSIX systems have: file modes (the folder and its
// files private to the user), links and FIFOs in the place of the index,
// and an index removed while another connection holds it open (Windows
// refuses to delete a file that SQLite holds open).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/posix_files.h"
#include "support/test_files.h"
#include "vault/vault.h"
#include "vault_fixture.h"

namespace {

using namespace vault_test;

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

TEST_F(VaultTest, LockThenUnlockRoundTripsARealIndexByteForByte) {
  Vault vault;
  setUpVault(vault, 300);
  const std::string grown = growIndex(301, 200);  // work done while unlocked

  ASSERT_EQ(vault.lock(), kVaultOk);
  EXPECT_TRUE(vault.hasKey());  // kept after a lock
  EXPECT_TRUE(vault.exists());
  EXPECT_FALSE(vault.plainExists());
  for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm", "vault.bin.tmp"}) {
    EXPECT_FALSE(present(name)) << name;
  }
  // Left for the clean-up after the lock: the index's space (its name is
  // gone) and the replaced vault.
  EXPECT_EQ(openDeletedFiles(plain), 1);
  EXPECT_TRUE(present("vault.bin.old"));
  EXPECT_TRUE(vault.takeLockCleanup().run());
  EXPECT_EQ(openDeletedFiles(plain), 0);
  EXPECT_FALSE(present("vault.bin.old"));
  EXPECT_TRUE(vault.takeLockCleanup().run());  // nothing left: nothing done
  EXPECT_EQ(bytes("vault.bin").size(), vaultBytesFor(grown.size()));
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
