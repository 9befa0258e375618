#include "app/vault_actions.h"

#include <cstring>
#include <string>

#include "app/app_state.h"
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

}  // namespace

std::string vaultFailureMessage(const char* what, const Vault& vault) {
  if (vault.problem() == VaultProblem::kWrongPassword) return kWrongPasswordMessage;
  const std::string reason = vaultProblemText(vault.problem());
  return reason.empty() ? std::string(what) : std::string(what) + " " + reason;
}

void unlockVault() {
  closeData();
  int result;
  {
    const PasswordText password(g_vaultScreen.password, sizeof g_vaultScreen.password);
    result = g_vault.unlock(password.text());
  }
  if (result == kVaultOk) {
    g_vaultScreen.unlocked = true;
    g_vaultScreen.message.clear();
    wipeMemory(g_vaultScreen.password, sizeof g_vaultScreen.password);
    ensureData();
    g_searchBox.focus = true;
    return;
  }
  g_vaultScreen.message = vaultFailureMessage(kVaultOpenFailedMessage, g_vault);
}

void resetVault() {
  closeData();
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
  const PasswordText password(g_vaultScreen.password, sizeof g_vaultScreen.password);
  const PasswordText confirm(g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  if (password.text().size() < kMinVaultPasswordBytes || password.text() != confirm.text()) {
    g_vaultScreen.message = kPasswordRuleMessage;
    return;
  }
  closeData();
  if (g_vault.setup(password.text()) == kVaultOk) {
    g_vaultScreen.enabled = true;
    g_vaultScreen.unlocked = true;
    g_vaultScreen.message.clear();
    g_vaultScreen.showSetup = false;
  } else {
    g_vaultScreen.message = vaultFailureMessage(kVaultCreateFailedMessage, g_vault);
  }
  ensureData();
  wipePasswordBoxes();
}

void cancelVaultSetup() {
  g_vaultScreen.showSetup = false;
  g_vaultScreen.message.clear();
  wipePasswordBoxes();
}

void lockVault() {
  closeData();
  if (g_vault.lock() == kVaultOk) {
    g_vaultScreen.unlocked = false;
    g_vaultScreen.message.clear();
    return;
  }
  g_vaultScreen.unlocked = true;
  g_vaultScreen.message = vaultFailureMessage(kVaultLockFailedMessage, g_vault);
  ensureData();
}
