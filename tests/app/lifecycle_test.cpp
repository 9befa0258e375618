#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/vault_actions.h"
#include "app_fixture.h"
#include "platform/lock_file.h"

namespace {

using app_test::AppTest;
using app_test::record;
using Files = std::set<std::string>;

constexpr const char* kPassword = "correct horse";

class Lifecycle : public AppTest {
 protected:
  // An unlocked vault over an index of one file.
  void unlockedVault() {
    addFiles({record("/d/a.txt", "alpha")});
    copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
    copyToBuffer(kPassword, g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
    setVaultPassword();
    waitForVaultWork();
    ASSERT_TRUE(g_vaultScreen.enabled);
  }

  // What the window does from a close request on: asks the close handler
  // in every frame, the vault's work ending between two frames, until the
  // window may go. False when the close ended without it.
  bool closeWindow() {
    for (int frame = 0; frame < 4; ++frame) {
      if (handleCloseRequest()) return true;
      if (!closeRequested()) return false;
      waitForVaultWork();
    }
    ADD_FAILURE() << "the close handler never let the window go";
    return false;
  }

  // A close whose lock fails: another process (the command-line tool)
  // holds the index meanwhile, and lets go afterwards.
  void failALockAtClose() {
    FileLock otherProcess;
    ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
    EXPECT_FALSE(closeWindow());
  }

  // What a second start of the program sees: fresh state, same files.
  void restart() {
    resetAppState();
    std::filesystem::remove(dir_ / "cwd/tarnwick.log");
  }
};

TEST_F(Lifecycle, StartWithoutAVault) {
  checkVaultAtStartup();
  EXPECT_FALSE(g_vaultScreen.enabled);
  EXPECT_TRUE(g_vaultScreen.unlocked);
  openIndexAtStartup();
  EXPECT_EQ(g_launch.dbPath, indexFile());
  EXPECT_EQ(logText(), "DB ready count=0\n");
  // Opened once but not ready: the frame loop's ensureData does that.
  EXPECT_FALSE(g_indexStatus.dataReady);
  EXPECT_EQ(g_indexer, nullptr);
  EXPECT_TRUE(ensureData());
}

TEST_F(Lifecycle, StartWithAnUnopenableIndex) {
  writeFile(dir_ / "blocked", "x");
  ScopedEnv data("XDG_DATA_HOME", (dir_ / "blocked").c_str());
  openIndexAtStartup();
  EXPECT_EQ(logText(), "DB open failed\n");
  EXPECT_EQ(g_indexStatus.error, "Could not open the index database.");
}

TEST_F(Lifecycle, StartWithAVaultDeletesTheLeftoverPlainIndexAndTheOneItOpens) {
  unlockedVault();
  closeData();  // the program was killed while unlocked: the plain index stays
  restart();
  ASSERT_TRUE(dataFiles().count("index.sqlite"));

  checkVaultAtStartup();
  EXPECT_TRUE(g_vaultScreen.enabled);
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});

  openIndexAtStartup();
  EXPECT_EQ(logText(), "DB ready count=0\n");
  EXPECT_FALSE(g_db.isOpen());
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});

  // The index is back at the last lock after the right password.
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_indexStatus.fileCount, 1);
}

// Another process (the command-line tool) has the index open while the
// program starts: the leftover plain index cannot be deleted, and the
// unlock screen says why instead of passing over it.
TEST_F(Lifecycle, StartWithAVaultWhileAnotherProcessHoldsTheIndex) {
  unlockedVault();
  closeData();
  restart();
  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));

  checkVaultAtStartup();
  EXPECT_TRUE(g_vaultScreen.enabled);
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "The index is in use by another Tarnwick process.");
  EXPECT_TRUE(dataFiles().count("index.sqlite"));  // not deleted, and it says so
  openIndexAtStartup();
  EXPECT_FALSE(g_db.isOpen());
  EXPECT_EQ(g_vaultScreen.message, "The index is in use by another Tarnwick process.");
  EXPECT_TRUE(dataFiles().count("vault.bin"));

  // Unlocking while the other process holds the index is refused with the
  // same reason; once it has let go, the index comes back.
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "Vault could not be opened. The index is in use by another Tarnwick process.");
  otherProcess.release();
  unlockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_indexStatus.fileCount, 1);
}

// A vault operation of another process holds the index exclusively: the
// index cannot be opened, and the error line says why.
TEST_F(Lifecycle, StartWhileAnotherProcessWorksOnTheVault) {
  addFiles({record("/d/a.txt", "alpha")});
  closeData();
  restart();
  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kExclusive, 0));
  checkVaultAtStartup();
  openIndexAtStartup();
  EXPECT_EQ(logText(), "DB open failed\n");
  EXPECT_EQ(g_indexStatus.error, "The index is in use by another Tarnwick process.");
  EXPECT_FALSE(ensureData());
  EXPECT_EQ(g_indexStatus.error, "The index is in use by another Tarnwick process.");
  otherProcess.release();
  EXPECT_TRUE(ensureData());
  EXPECT_EQ(g_indexStatus.fileCount, 1);
}

TEST_F(Lifecycle, CloseWhileUnlockedLocksWhileTheWindowStays) {
  unlockedVault();
  // The lock runs off the UI thread: the window stays and says what it does.
  EXPECT_FALSE(handleCloseRequest());
  EXPECT_TRUE(closeRequested());
  EXPECT_TRUE(vaultWorkRunning());
  EXPECT_STREQ(g_vaultScreen.working, kLockingMessage);
  EXPECT_FALSE(g_indexStatus.dataReady);
  waitForVaultWork();
  EXPECT_TRUE(handleCloseRequest());
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
  runExitSteps();
  // The close handler locked: the exit writes neither vault line.
  EXPECT_EQ(logText(), "");
}

TEST_F(Lifecycle, CloseWhileScanningStopsTheScanThenLocks) {
  for (int i = 0; i < 2000; ++i) writeFile(dir_ / ("tree/f" + std::to_string(i) + ".txt"), "scan me");
  unlockedVault();
  setRoot(dir_ / "tree");
  startScan();
  EXPECT_FALSE(handleCloseRequest());
  EXPECT_FALSE(g_state.running);
  EXPECT_EQ(g_indexer, nullptr);
  EXPECT_TRUE(closeWindow());
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

// A close while the vault is being unlocked waits for the unlock, then
// locks again.
TEST_F(Lifecycle, CloseDuringAnUnlockLocksOnceItEnds) {
  unlockedVault();
  lockVault();
  waitForVaultWork();
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  EXPECT_FALSE(handleCloseRequest());
  EXPECT_STREQ(g_vaultScreen.working, kUnlockingMessage);
  EXPECT_TRUE(closeWindow());
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

// The lock at close fails: the window stays with the reason and the usable
// index; the next close goes, and the exit steps try the lock once more.
TEST_F(Lifecycle, AFailedLockAtCloseKeepsTheWindowOnce) {
  unlockedVault();
  failALockAtClose();
  EXPECT_FALSE(closeRequested());
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, std::string("Vault could not be locked. The index is in use by another Tarnwick process. ") +
                                       kCloseAgainMessage);
  EXPECT_TRUE(g_indexStatus.dataReady);
  EXPECT_EQ(g_indexStatus.fileCount, 1);

  EXPECT_TRUE(handleCloseRequest());
  EXPECT_FALSE(vaultWorkRunning());
  runExitSteps();
  EXPECT_EQ(logText(), "vault locked on exit\n");
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

// Once the vault has been locked after a failed lock at close, a close
// locks again.
TEST_F(Lifecycle, AFailedLockAtCloseCountsUntilTheVaultIsLocked) {
  unlockedVault();
  failALockAtClose();
  lockVault();
  waitForVaultWork();
  runFrameTasks(0);
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  ASSERT_TRUE(g_vaultScreen.unlocked);
  EXPECT_FALSE(handleCloseRequest());
  EXPECT_STREQ(g_vaultScreen.working, kLockingMessage);
  EXPECT_TRUE(closeWindow());
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

TEST_F(Lifecycle, ExitLocksWhenTheCloseHandlerDidNot) {
  unlockedVault();
  runExitSteps();  // the loop ended without a close request
  EXPECT_EQ(logText(), "vault locked on exit\n");
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

TEST_F(Lifecycle, ExitReportsAFailedLock) {
  unlockedVault();
  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
  runExitSteps();
  EXPECT_EQ(logText(), "vault lock failed on exit\n");
}

TEST_F(Lifecycle, CloseAndExitWithoutAVaultTouchNoFiles) {
  addFiles({record("/d/a.txt", "alpha")});
  EXPECT_TRUE(handleCloseRequest());
  runExitSteps();
  EXPECT_EQ(logText(), "");
  EXPECT_TRUE(dataFiles().count("index.sqlite"));
  EXPECT_FALSE(g_indexStatus.dataReady);
}

TEST_F(Lifecycle, CloseWhileLockedWritesNothing) {
  unlockedVault();
  lockVault();
  waitForVaultWork();
  EXPECT_TRUE(handleCloseRequest());
  runExitSteps();
  EXPECT_EQ(logText(), "");
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

}  // namespace
