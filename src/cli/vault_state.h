#pragma once

// The state of the desktop program's index as the vault sees it.

class Vault;

enum class VaultState {
  kNoVault,   // no vault.bin: the plain index, if any, is the index
  kLocked,    // vault.bin and no index.sqlite that opens as an index: the index exists only encrypted
  kUnlocked,  // vault.bin and its working copy index.sqlite
};

// Judges the state from the files of the data folder. Beside a vault, a
// plain file that does not open as an index (the remnant of a crash), and a
// half-written decrypted copy, are deleted when no other process holds the
// data folder's lock; the state is then "locked". Creates the data folder.
VaultState vaultState(Vault& vault);

// "no vault", "locked" or "unlocked".
const char* vaultStateName(VaultState state);
