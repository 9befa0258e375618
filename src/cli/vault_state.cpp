#include "cli/vault_state.h"

#include "vault/vault.h"

VaultState vaultState(Vault& vault) {
  if (!vault.exists()) return VaultState::kNoVault;
  return vault.plainExists() ? VaultState::kUnlocked : VaultState::kLocked;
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
