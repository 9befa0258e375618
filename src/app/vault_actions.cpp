#include "app/vault_actions.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/background_job.h"
#include "app/index_control.h"
#include "platform/secure_memory.h"

namespace {

// The text of a password box, wiped when it goes out of scope.
class PasswordText {
 public:
  explicit PasswordText(const char* buffer, size_t size) : text_(buffer, ::strnlen(buffer, size)) {}
  ~PasswordText() { wipeMemory(text_.data(), text_.size()); }
  PasswordText(const PasswordText&) = delete;
  PasswordText& operator=(const PasswordText&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void wipePasswordBoxes() {
  wipeMemory(g_vaultScreen.password, sizeof g_vaultScreen.password);
  wipeMemory(g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
}

// The vault operation under way, if any: setup, unlock and lock read and
// write the whole index, seconds for a large one, off the UI thread.
BackgroundJob g_vaultWork;

// What a lock leaves to do (the deleted index's space given back, the
// replaced vault deleted), started once the lock's result has been applied:
// the window shows the unlock screen without waiting for it. The next vault
// work waits for it on its own thread before it touches the vault files.
BackgroundJob g_lockCleanup;

void startLockCleanup() {
  g_lockCleanup.wait();  // an earlier one has returned: the lock waited for it
  auto cleanup = std::make_shared<LockCleanup>(g_vault.takeLockCleanup());
  g_lockCleanup.start([cleanup] { return cleanup->run() ? 1 : 0; }, [](int) {});
}

// Starts `work` (which uses g_vault alone) with `working` on the vault
// screens until `finish` has applied its result on the UI thread.
void startVaultWork(const char* working, BackgroundJob::Work work, std::function<void(int)> finish) {
  g_vaultScreen.working = working;
  const auto afterCleanup = [work = std::move(work)] {
    g_lockCleanup.awaitWork();
    return work();
  };
  g_vaultWork.start(afterCleanup, [finish = std::move(finish)](int result) {
    g_vaultScreen.working = nullptr;
    finish(result);
  });
}

}  // namespace

bool vaultWorkRunning() { return g_vaultWork.busy(); }

void finishVaultWork() {
  g_vaultWork.poll();
  g_lockCleanup.poll();
}

void waitForVaultWork() {
  g_vaultWork.wait();
  g_lockCleanup.wait();
}

std::string vaultFailureMessage(const char* what, const Vault& vault) {
  if (vault.problem() == VaultProblem::kWrongPassword) return kWrongPasswordMessage;
  const std::string reason = vaultProblemText(vault.problem());
  return reason.empty() ? std::string(what) : std::string(what) + " " + reason;
}

void unlockVault() {
  if (vaultWorkRunning()) return;
  closeData();
  auto password = std::make_shared<const PasswordText>(g_vaultScreen.password, sizeof g_vaultScreen.password);
  startVaultWork(kUnlockingMessage, [password] { return g_vault.unlock(password->text()); }, [](int result) {
    if (result == kVaultOk) {
      g_vaultScreen.unlocked = true;
      g_vaultScreen.message.clear();
      wipeMemory(g_vaultScreen.password, sizeof g_vaultScreen.password);
      ensureData();
      g_searchBox.focus = true;
      return;
    }
    g_vaultScreen.message = vaultFailureMessage(kVaultOpenFailedMessage, g_vault);
  });
}

void resetVault() {
  if (vaultWorkRunning()) return;
  closeData();
  g_lockCleanup.wait();
  if (g_vault.resetVault() != kVaultOk && g_vault.exists()) {
    // Nothing of the index was thrown away: the vault stays locked.
    g_vaultScreen.message = vaultProblemText(g_vault.problem());
    return;
  }
  g_vaultScreen.enabled = false;
  g_vaultScreen.unlocked = true;
  g_vaultScreen.message.clear();
  wipePasswordBoxes();
  wipeMemory(g_searchBox.text, sizeof g_searchBox.text);
  g_searchBox.lastQuery.clear();
  g_results.query.clear();
  g_results.hits.clear();
  g_results.marks.clear();
  g_results.selected = -1;
  g_preview.text.clear();
  ensureData();
  g_searchBox.focus = true;
}

void requestVaultSetup() { g_vaultScreen.showSetup = true; }

void setVaultPassword() {
  if (vaultWorkRunning()) return;
  auto password = std::make_shared<const PasswordText>(g_vaultScreen.password, sizeof g_vaultScreen.password);
  const PasswordText confirm(g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  if (password->text().size() < kMinVaultPasswordBytes || password->text() != confirm.text()) {
    g_vaultScreen.message = kPasswordRuleMessage;
    return;
  }
  // The work has its own copy: the boxes are done with.
  wipePasswordBoxes();
  closeData();
  startVaultWork(kEncryptingMessage, [password] { return g_vault.setup(password->text()); }, [](int result) {
    if (result == kVaultOk) {
      g_vaultScreen.enabled = true;
      g_vaultScreen.unlocked = true;
      g_vaultScreen.message.clear();
      g_vaultScreen.showSetup = false;
    } else {
      g_vaultScreen.message = vaultFailureMessage(kVaultCreateFailedMessage, g_vault);
    }
    ensureData();
  });
}

void cancelVaultSetup() {
  g_vaultScreen.showSetup = false;
  g_vaultScreen.message.clear();
  wipePasswordBoxes();
}

void lockVault() {
  if (vaultWorkRunning()) return;
  closeData();
  startVaultWork(kLockingMessage, [] { return g_vault.lock(); }, [](int result) {
    if (result == kVaultOk) {
      g_vaultScreen.unlocked = false;
      g_vaultScreen.message.clear();
      startLockCleanup();
      return;
    }
    g_vaultScreen.unlocked = true;
    g_vaultScreen.message = vaultFailureMessage(kVaultLockFailedMessage, g_vault);
    ensureData();
  });
}
