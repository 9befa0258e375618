#include "app/lifecycle.h"

#include "app/app_state.h"
#include "app/folder_choice.h"
#include "app/index_control.h"
#include "app/vault_actions.h"
#include "app/watch_control.h"
#include "common/log.h"
#include "platform/default_app.h"
#include "platform/lock_file.h"

namespace {

// Deletes the plain index beside a locked vault. When that cannot be done
// (another process has the index open, or a file will not go), the unlock
// screen says why instead of passing over it.
void deletePlainIndexOfLockedVault() {
  if (!g_vault.tryDeletePlainDatabase()) g_vaultScreen.message = vaultProblemText(g_vault.problem());
}

}  // namespace

void checkVaultAtStartup() {
  const bool exists = g_vault.exists();
  if (exists) deletePlainIndexOfLockedVault();
  g_vaultScreen.enabled = exists;
  g_vaultScreen.unlocked = !exists;
}

void openIndexAtStartup() {
  g_launch.dbPath = g_vault.databasePath();
  if (g_indexLock.acquire(indexLockPath(), LockKind::kShared, /*waitMilliseconds=*/0) && g_db.open(g_launch.dbPath)) {
    g_indexStatus.fileCount = g_db.countFiles();
    logLine("DB ready count=", g_indexStatus.fileCount, /*withValue=*/true);
  } else {
    g_indexStatus.error = g_indexLock.heldElsewhere() ? kIndexInUseMessage : "Could not open the index database.";
    g_indexLock.release();
    logLine("DB open failed");
  }
  if (g_vaultScreen.enabled && !g_vaultScreen.unlocked) {
    // The vault file is the only copy of the index while locked.
    g_db.close();
    g_indexLock.release();
    g_indexStatus.fileCount = 0;
    deletePlainIndexOfLockedVault();
  }
}

void requestClose() { g_closing.requested = true; }

bool closeRequested() { return g_closing.requested; }

bool handleCloseRequest() {
  g_closing.requested = true;
  // An unlock, set-password or lock under way ends first, with its result
  // applied (finishVaultWork): an unlock that succeeds is then locked below.
  if (vaultWorkRunning()) return false;
  if (g_closing.locking) {
    // The lock started below has ended; still unlocked means it failed.
    g_closing.locking = false;
    if (g_vaultScreen.enabled && g_vaultScreen.unlocked) {
      g_closing.requested = false;
      g_closing.lockFailed = true;
      g_vaultScreen.message += " ";
      g_vaultScreen.message += kCloseAgainMessage;
      return false;
    }
  }
  closeData();
  if (g_vaultScreen.enabled && g_vaultScreen.unlocked && g_vault.hasKey() && !g_closing.lockFailed) {
    lockVault();
    g_closing.locking = true;
    return false;
  }
  return true;
}

void runExitSteps() {
  waitForVaultWork();
  closeData();
  // Only a plain index still on disk needs locking: after the close handler
  // has locked, there is nothing to do and nothing to report.
  if (g_vaultScreen.enabled && g_vault.hasKey() && g_vault.plainExists()) {
    if (g_vault.lock() == kVaultOk) {
      g_vault.takeLockCleanup().run();
      logLine("vault locked on exit");
    } else {
      logLine("vault lock failed on exit");
    }
  }
  closeFolderChooser();
  releaseLaunchedPrograms();
  // Last: a preview's reading still running (bounded by its reader's time
  // limit) ends before the process does.
  g_previewWorker.stop();
}

void runFrameTasks(int64_t nowUnixSeconds) {
  finishVaultWork();
  // A lock that failed at close counts only until the vault is locked.
  if (!g_vaultScreen.unlocked) g_closing.lockFailed = false;
  recountIfDue(nowUnixSeconds);
  runWatchTasks(nowUnixSeconds);
  pollFolderChooser();
  reapLaunchedPrograms();
}
