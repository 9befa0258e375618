#include "cli/vault_state.h"

#include "vault/vault.h"

VaultState vaultState(Vault& vault) {
  if (!vault.exists()) return VaultState::kNoVault;
  // A plain file that opens as the index is the unlocked working copy (one
  // that another process is using counts as that too).
  if (vault.plainExists()) {
    const IndexCheck plain = vault.inspectPlainIndex();
    if (plain == IndexCheck::kIndex || plain == IndexCheck::kBusy) return VaultState::kUnlocked;
  }
  // Anything else beside a vault is what a crash left: deleted when nobody
  // is at work in the data folder (else at a later look), and the vault
  // holds the index.
  vault.removeCrashRemnants();
  return VaultState::kLocked;
}

const char* vaultStateName(VaultState state) {
  switch (state) {
    case VaultState::kNoVault:
      return "no vault";
    case VaultState::kLocked:
      return "locked";
    case VaultState::kUnlocked:
      return "unlocked";
  }
  return "no vault";
}
