#include "cli/vault_state.h"

#include "vault/vault.h"

VaultState vaultState(Vault& vault, bool* removedRemnant) {
  if (removedRemnant != nullptr) *removedRemnant = false;
  if (!vault.exists()) return VaultState::kNoVault;
  // A plain file that opens as the index is the unlocked working copy (one
  // that another process is using counts as that too).
  const bool plainThere = vault.plainExists();
  if (plainThere) {
    const IndexCheck plain = vault.inspectPlainIndex();
    if (plain == IndexCheck::kIndex || plain == IndexCheck::kBusy) return VaultState::kUnlocked;
  }
  // Anything else beside a vault is what a crash left: deleted when nobody
  // is at work in the data folder (else at a later look), and the vault
  // holds the index.
  const bool removed = vault.removeCrashRemnants();
  if (removedRemnant != nullptr) *removedRemnant = removed && plainThere && !vault.plainExists();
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
