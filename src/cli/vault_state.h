#pragma once

// The state of the desktop program's index as the vault sees it.

class Vault;

enum class VaultState {
  kNoVault,   // no vault.bin: the plain index, if any, is the index
  kLocked,    // vault.bin and no index.sqlite: the index exists only encrypted
  kUnlocked,  // vault.bin and its working copy index.sqlite
};

// Judges the state from the files of the data folder (creates the folder,
// nothing else).
VaultState vaultState(Vault& vault);

// "no vault", "locked" or "unlocked".
const char* vaultStateName(VaultState state);
