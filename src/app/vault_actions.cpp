#include "app/vault_actions.h"

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/index_control.h"

namespace {

// The text of a password box, wiped when it goes out of scope.
class PasswordText {
 public:
  explicit PasswordText(const char* buffer, size_t size) : text_(buffer, ::strnlen(buffer, size)) {}
  ~PasswordText() { wipeBytes(text_.data(), text_.size()); }
  PasswordText(const PasswordText&) = delete;
  PasswordText& operator=(const PasswordText&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void wipePasswordBoxes() {
  wipeBytes(g_vaultPassword, sizeof g_vaultPassword);
  wipeBytes(g_vaultConfirm, sizeof g_vaultConfirm);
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
    const PasswordText password(g_vaultPassword, sizeof g_vaultPassword);
    result = g_vault.unlock(password.text());
  }
  if (result == kVaultOk) {
    g_vaultUnlocked = true;
    g_vaultMessage.clear();
    wipeBytes(g_vaultPassword, sizeof g_vaultPassword);
    ensureData();
    g_focusSearch = true;
    return;
  }
  g_vaultMessage = vaultFailureMessage(kVaultOpenFailedMessage, g_vault);
}

void resetVault() {
  closeData();
  if (g_vault.resetVault() != kVaultOk && g_vault.exists()) {
    // Nothing of the index was thrown away: the vault stays locked.
    g_vaultMessage = vaultProblemText(g_vault.problem());
    return;
  }
  g_vaultEnabled = false;
  g_vaultUnlocked = true;
  g_vaultMessage.clear();
  wipePasswordBoxes();
  wipeBytes(g_search, sizeof g_search);
  g_lastQuery.clear();
  g_resultsQuery.clear();
  g_hits.clear();
  g_hitMarks.clear();
  g_selected = -1;
  g_preview.clear();
  ensureData();
  g_focusSearch = true;
}

void requestVaultSetup() { g_showVaultSetup = true; }

void setVaultPassword() {
  const PasswordText password(g_vaultPassword, sizeof g_vaultPassword);
  const PasswordText confirm(g_vaultConfirm, sizeof g_vaultConfirm);
  if (password.text().size() < kMinVaultPasswordBytes || password.text() != confirm.text()) {
    g_vaultMessage = kPasswordRuleMessage;
    return;
  }
  closeData();
  if (g_vault.setup(password.text()) == kVaultOk) {
    g_vaultEnabled = true;
    g_vaultUnlocked = true;
    g_vaultMessage.clear();
    g_showVaultSetup = false;
  } else {
    g_vaultMessage = vaultFailureMessage(kVaultCreateFailedMessage, g_vault);
  }
  ensureData();
  wipePasswordBoxes();
}

void cancelVaultSetup() {
  g_showVaultSetup = false;
  g_vaultMessage.clear();
  wipePasswordBoxes();
}

void lockVault() {
  closeData();
  if (g_vault.lock() == kVaultOk) {
    g_vaultUnlocked = false;
    g_vaultMessage.clear();
    return;
  }
  g_vaultUnlocked = true;
  g_vaultMessage = vaultFailureMessage(kVaultLockFailedMessage, g_vault);
  ensureData();
}
