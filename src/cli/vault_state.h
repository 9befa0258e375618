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
// `removedRemnant`, when given, is set when a plain file that was no index
// was deleted just now.
VaultState vaultState(Vault& vault, bool* removedRemnant = nullptr);

// What the vault commands say when vaultState deleted such a file.
inline constexpr const char* kRemnantRemovedMessage =
    "index.sqlite did not open as an index (what a crash leaves behind) and was deleted; the vault holds the "
    "index as it was at the last lock";

// "no vault", "locked" or "unlocked".
const char* vaultStateName(VaultState state);
