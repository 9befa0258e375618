/*
 * Runs the vault actions of the desktop program against a real data folder and checks what the
 * user would see and what is left on disk. A typical test fills the password boxes in
 * g_vaultScreen, starts an action, calls waitForVaultWork() and then compares the screen's flags
 * and message, g_indexStatus and the names from dataFiles(). The wait has to come before the
 * checks, since setting a password, locking and unlocking go on after their call returns;
 * resetVault() is checked straight away. The screen, results, preview and search box are globals,
 * so one step's leftovers are the next step's input.
 */
#include "app/vault_actions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/search_actions.h"
#include "app_fixture.h"
#include "common/test_seam.h"
#include "platform/lock_file.h"
#include "platform/private_file.h"

namespace {

using app_test::AppTest;
using app_test::record;
using Files = std::set<std::string>;

constexpr const char* kPassword = "correct horse";

class VaultActions : public AppTest {
 protected:
  void SetUp() override {
    // Only the first record has "plans" in its name or text. Later checks rest on this: a file
    // count of 2 and exactly one hit for "plans".
    addFiles({record("/d/secret-plans.txt", "the plans"), record("/d/other.txt", "other words")});
  }

  void fillBoxes(const char* password, const char* confirm) {
    // The boxes are char arrays, not pointers, so sizeof gives the room the copy may fill.
    copyToBuffer(password, g_vaultScreen.password, sizeof g_vaultScreen.password);
    copyToBuffer(confirm, g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  }

  static bool boxesEmpty() {
    // Looks at every byte and not just the first: a box cut off with a leading zero would read as
    // empty while the rest of the password stayed in memory.
    for (char c : g_vaultScreen.password) {
      if (c != 0) return false;
    }
    for (char c : g_vaultScreen.confirm) {
      if (c != 0) return false;
    }
    return true;
  }

  // No vault -> Unlocked.
  void setUpVault() {
    requestVaultSetup();
    // ASSERT_TRUE leaves only this helper; the calling test goes on after a failure.
    ASSERT_TRUE(g_vaultScreen.showSetup);
    fillBoxes(kPassword, kPassword);
    setVaultPassword();
    waitForVaultWork();
    ASSERT_TRUE(g_vaultScreen.enabled);
    ASSERT_TRUE(g_vaultScreen.unlocked);
  }

  // Returns after the search has ended, so g_results can be checked at once.
  void searchFor(const char* text) {
    typeQuery(text);
    searchEdited();
    waitForSearch();
  }
};

TEST_F(VaultActions, PasswordRulesAreCheckedBeforeAnythingElse) {
  struct Case {
    const char* password;
    const char* confirm;
  };
  // In turn: equal but five characters, one short of the minimum; long enough but different in the
  // last character; a confirmation that merely begins with the password, which a comparison over
  // the password's length would accept; and two empty boxes, which match but are too short.
  const Case cases[] = {{"12345", "12345"}, {"123456", "123457"}, {"123456", "1234567"}, {"", ""}};
  for (const Case& c : cases) {
    fillBoxes(c.password, c.confirm);
    setVaultPassword();
    waitForVaultWork();
    EXPECT_EQ(g_vaultScreen.message, "Passwords must match and be at least 6 characters.") << c.password;
    EXPECT_STREQ(g_vaultScreen.password, c.password);  // the boxes keep their text
    EXPECT_STREQ(g_vaultScreen.confirm, c.confirm);
    EXPECT_FALSE(g_vaultScreen.enabled);
    EXPECT_TRUE(g_indexStatus.dataReady);  // the index was not even closed
  }
  // SQLite keeps the -shm and -wal files beside a database that is open in WAL mode, so this exact
  // set shows an index still open and no vault begun.
  EXPECT_EQ(dataFiles(), (Files{"index.sqlite", "index.sqlite-shm", "index.sqlite-wal"}));
}

TEST_F(VaultActions, SetPasswordMakesAnUnlockedVaultAndKeepsTheDialog) {
  setUpVault();
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_FALSE(g_vaultScreen.showSetup);
  EXPECT_TRUE(boxesEmpty());
  EXPECT_TRUE(g_indexStatus.dataReady);
  // Both files from SetUp() are still counted, so the index in use after the setup is the old one
  // and not a fresh one.
  EXPECT_EQ(g_indexStatus.fileCount, 2);
  // While unlocked, the encrypted vault and the plain index lie side by side; locking is what
  // removes the second.
  EXPECT_TRUE(dataFiles().count("vault.bin"));
  EXPECT_TRUE(dataFiles().count("index.sqlite"));
}

TEST_F(VaultActions, CancelForgetsTheBoxesAndTheMessage) {
  requestVaultSetup();
  // Too short and different, so setVaultPassword() refuses and leaves a message and both texts
  // behind for the cancel to clear.
  fillBoxes("abc", "abd");
  setVaultPassword();
  waitForVaultWork();
  cancelVaultSetup();
  EXPECT_FALSE(g_vaultScreen.showSetup);
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_TRUE(boxesEmpty());
}

TEST_F(VaultActions, LockLeavesOnlyTheVaultAndKeepsTheResultsInMemory) {
  setUpVault();
  searchFor("plans");
  ASSERT_EQ(g_results.hits.size(), 1u);
  lockVault();
  waitForVaultWork();
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_FALSE(g_indexStatus.dataReady);
  // Compared as a whole set, because a leftover -wal or -shm file could hold plain index content
  // just as index.sqlite does.
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
  // The hit list outlives the index it came from: dataReady is false, yet the one result stays. A
  // reset has to drop it, as a later test checks.
  EXPECT_EQ(g_results.hits.size(), 1u);
}

// The screen turns locked once the plain index is gone; the clean-up after
// the lock (its space, the replaced vault) runs after that, and an unlock
// started at once waits for it rather than finding the data folder taken.
TEST_F(VaultActions, AnUnlockRightAfterALockWaitsForTheCleanUpAfterIt) {
  setUpVault();
  // The replaced vault's deletion takes its time, as a large file's does
  // where freed blocks are discarded.
  const ScopedSeam<PrivateFileSeam> slowDeletion(
      privateFileSeam(), {[](FileStep step, const NativeString& path, const NativeString&) {
        // 300 ms is long against the 1 ms polling below, so the screen can turn locked while this
        // deletion is still asleep. Other file steps are not delayed.
        if (step == FileStep::kRemove && path.ends_with(TW_NATIVE(".old"))) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return true;
      }});
  lockVault();
  // Polls every millisecond so that the unlock below starts almost as soon as vaultWorkRunning()
  // turns false, with the clean-up probably still under way.
  while (vaultWorkRunning()) {
    finishVaultWork();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(g_vaultScreen.unlocked);
  // Only the plain index is checked here; vault.bin.old may still exist at this point.
  EXPECT_EQ(dataFiles().count("index.sqlite"), 0u);

  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
  // The old vault is gone by the time the unlock has ended, slow deletion included.
  EXPECT_EQ(dataFiles().count("vault.bin.old"), 0u);
  EXPECT_TRUE(g_indexStatus.dataReady);
}

TEST_F(VaultActions, WrongPasswordIsRefusedAndTheRightOneRestoresTheIndex) {
  setUpVault();
  lockVault();
  waitForVaultWork();

  copyToBuffer("wrong password", g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_EQ(g_vaultScreen.message, "Wrong password.");
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_FALSE(g_indexStatus.dataReady);
  EXPECT_STREQ(g_vaultScreen.password, "wrong password");  // kept in the box
  // A refused unlock leaves no partly written index beside the vault.
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});

  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_TRUE(boxesEmpty());
  ASSERT_TRUE(g_indexStatus.dataReady);
  EXPECT_EQ(g_indexStatus.fileCount, 2);
  // A search goes further than the file count: the restored index must still answer queries.
  searchFor("plans");
  EXPECT_EQ(g_results.hits.size(), 1u);
}

TEST_F(VaultActions, ADamagedVaultCannotBeOpened) {
  setUpVault();
  lockVault();
  waitForVaultWork();
  // Replaces the whole vault with 22 bytes of text. The password given next is the right one, so
  // the message has to blame the file and not the password.
  writeFile(vaultFile(), "TWV1 but far too short");
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_EQ(g_vaultScreen.message, "Vault could not be opened. The vault file is damaged or is not a Tarnwick vault.");
  EXPECT_FALSE(g_vaultScreen.unlocked);
}

TEST_F(VaultActions, ResetThrowsEverythingAwayAndShowsNothingOfTheOldIndex) {
  setUpVault();
  // Puts a hit into g_results before the lock, which keeps it, so that the reset has something to
  // clear.
  searchFor("plans");
  lockVault();
  waitForVaultWork();
  // Text and message are set by hand to leave the screen as a failed unlock would.
  copyToBuffer("typed so far", g_vaultScreen.password, sizeof g_vaultScreen.password);
  g_vaultScreen.message = "Wrong password.";
  resetVault();
  EXPECT_FALSE(g_vaultScreen.enabled);
  // No vault is shown as enabled false with unlocked true, the same pair a failed setup leaves.
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_TRUE(boxesEmpty());
  ASSERT_TRUE(g_indexStatus.dataReady);
  EXPECT_EQ(g_indexStatus.fileCount, 0);  // a new, empty index
  // None of the locked index's results or text remain to be seen.
  EXPECT_TRUE(g_results.hits.empty());
  // -1 stands for no selection; 0 would be the first hit.
  EXPECT_EQ(g_results.selected, -1);
  EXPECT_EQ(g_preview.text, "");
  EXPECT_STREQ(g_searchBox.text, "");
  EXPECT_EQ(dataFiles().count("vault.bin"), 0u);
}

// "Reset" while another process holds the index deletes nothing, and the
// screen does not claim that the vault is gone: it stays locked and says
// why.
TEST_F(VaultActions, ResetWhileAnotherProcessHoldsTheIndexKeepsTheVault) {
  setUpVault();
  lockVault();
  waitForVaultWork();
  FileLock otherProcess;
  // The lock is taken by the test itself through its own FileLock, standing in for the other
  // process. A shared lock is already enough to stop the reset.
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
  resetVault();
  EXPECT_TRUE(g_vaultScreen.enabled);
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "The index is in use by another Tarnwick process.");
  EXPECT_TRUE(dataFiles().count("vault.bin"));
  EXPECT_FALSE(g_indexStatus.dataReady);

  otherProcess.release();
  // The same call now goes through, so the refused reset left nothing behind that blocks a second
  // try.
  resetVault();
  EXPECT_FALSE(g_vaultScreen.enabled);
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
  EXPECT_EQ(dataFiles().count("vault.bin"), 0u);
}

// A plain file that is not an index is never encrypted over a good vault.
TEST_F(VaultActions, ALockOfADamagedIndexIsRefusedWithTheReason) {
  setUpVault();
  lockVault();
  waitForVaultWork();
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  // The vault file stays in place while unlocked. Its bytes are kept here to compare with after
  // the refused lock.
  const std::string locked = readFile(vaultFile());
  // Closed first, so that the file is not overwritten underneath an open database.
  closeData();
  // 1 << 20 is 1,048,576 bytes: a file of believable size that is still no index.
  writeFile(indexFile(), std::string(1 << 20, '\0'));
  lockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message,
            "Vault could not be locked. The index file is damaged or is not a Tarnwick index, so it was not "
            "encrypted.");
  // Compares the whole content, so even a vault rewritten with the same password would fail here.
  EXPECT_EQ(readFile(vaultFile()), locked);
}

TEST_F(VaultActions, AnAlteredVaultIsToldFromAWrongPassword) {
  // 20 files of 100,000 characters give about 2,000,000 characters of text, to bring the vault
  // above the 1,048,676 bytes asserted below.
  for (int i = 0; i < 20; ++i) addFiles({record("/d/file" + std::to_string(i) + ".txt", std::string(100000, 'x'))});
  setUpVault();
  lockVault();
  waitForVaultWork();
  std::string altered = readFile(vaultFile());
  ASSERT_GT(altered.size(), (1u << 20) + 100);
  // Flips one bit and keeps the length, so the file's size cannot give the change away.
  altered[altered.size() - 20] ^= 1;  // in the last segment
  writeFile(vaultFile(), altered);
  copyToBuffer(kPassword, g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "Vault could not be opened. The vault file was altered or cut short.");
  // On the same altered file a wrong password is still reported as such, so the two causes stay
  // apart whichever one the user meets.
  copyToBuffer("wrong password", g_vaultScreen.password, sizeof g_vaultScreen.password);
  unlockVault();
  waitForVaultWork();
  EXPECT_EQ(g_vaultScreen.message, "Wrong password.");
}

TEST_F(VaultActions, AFailedLockIsReportedAndTheIndexReopens) {
  setUpVault();
  // Another process has the index open: the vault may not replace it.
  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
  lockVault();
  waitForVaultWork();
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "Vault could not be locked. The index is in use by another Tarnwick process.");
  // The index was usable before the attempt and must be usable again after it; a failed lock may
  // not leave the user without data.
  EXPECT_TRUE(g_indexStatus.dataReady);
  EXPECT_TRUE(dataFiles().count("index.sqlite"));

  otherProcess.release();
  lockVault();  // the next vault action clears the message
  waitForVaultWork();
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(g_vaultScreen.message, "");
}

TEST_F(VaultActions, LockDuringAScanStopsTheScanFirst) {
  // 2000 files give the scan enough work that lockVault() most likely arrives in the middle of it.
  for (int i = 0; i < 2000; ++i) writeFile(dir_ / ("tree/f" + std::to_string(i) + ".txt"), "scan me");
  setUpVault();
  setRoot(dir_ / "tree");
  startScan();
  lockVault();
  waitForVaultWork();
  // The one wait above covers both the end of the scan and the lock; the test never stops the scan
  // itself.
  EXPECT_FALSE(g_state.running);
  EXPECT_FALSE(g_vaultScreen.unlocked);
  EXPECT_EQ(dataFiles(), Files{"vault.bin"});
}

TEST_F(VaultActions, AFailedSetupStaysWithoutAVaultAndReopens) {
  // Another process has the index open: set-up may not replace it.
  FileLock otherProcess;
  ASSERT_TRUE(otherProcess.acquire(indexLockPath(), LockKind::kShared, 0));
  // The setup dialog is not opened first: setVaultPassword() works from the boxes alone.
  fillBoxes(kPassword, kPassword);
  setVaultPassword();
  waitForVaultWork();
  EXPECT_EQ(g_vaultScreen.message, "Vault could not be created. The index is in use by another Tarnwick process.");
  EXPECT_FALSE(g_vaultScreen.enabled);
  EXPECT_TRUE(g_vaultScreen.unlocked);
  EXPECT_TRUE(g_indexStatus.dataReady);
  // Passwords that break the rules stay in the boxes, but once the work has been tried they are
  // wiped, even when it failed.
  EXPECT_TRUE(boxesEmpty());
  EXPECT_EQ(dataFiles().count("vault.bin"), 0u);
}

}  // namespace
