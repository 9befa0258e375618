#pragma once

// The vault's actions over the application state: unlock, reset, set a
// password, lock. Each closes the index (stopping any scan) before the
// vault touches the index files, and reopens it when the index should be
// usable afterwards. UI thread only; key derivation blocks for its
// duration.

#include <cstddef>
#include <string>

#include "vault/vault.h"

inline constexpr const char* kWrongPasswordMessage = "Wrong password.";
inline constexpr const char* kVaultOpenFailedMessage = "Vault could not be opened.";
inline constexpr const char* kPasswordRuleMessage = "Passwords must match and be at least 6 characters.";
inline constexpr const char* kVaultCreateFailedMessage = "Vault could not be created.";
inline constexpr const char* kVaultLockFailedMessage = "Vault could not be locked.";
// When another process holds the data folder's lock file (the command-line
// tool with the index open, or at work on the vault).
inline constexpr const char* kIndexInUseMessage = "The index is in use by another Tarnwick process.";

// The message of a failed vault operation: `what` (one of the messages
// above), then the vault's reason (Vault::problem), e.g. "Vault could not be
// locked. The index is in use by another Tarnwick process.". A wrong
// password is "Wrong password." alone.
std::string vaultFailureMessage(const char* what, const Vault& vault);

// Shortest password the set-password dialog accepts, in bytes.
inline constexpr size_t kMinVaultPasswordBytes = 6;

// "Unlock": decrypts the index with the password box's text. On success the
// box is wiped and the index reopened; on failure the message says why and
// the box keeps its text.
void unlockVault();

// "Forgot password? Reset index": deletes the vault and the index and starts
// over with an empty index and no vault. The results and preview of the
// thrown-away index are forgotten too, so none of it shows to someone who
// did not know the password. When the vault cannot be deleted (another
// process holds the index: kIndexInUseMessage), the vault stays locked and
// the message says why.
void resetVault();

// "Set vault password": asks for the set-password dialog.
void requestVaultSetup();

// "Set password": with two equal boxes of at least 6 bytes, turns the index
// into a vault (unlocked). Both boxes are wiped afterwards, whatever the
// result; the dialog stays open.
void setVaultPassword();

// "Cancel" of the dialog: forgets the boxes and the message.
void cancelVaultSetup();

// "Lock vault": encrypts the index and deletes the plain files; the unlock
// screen shows from the next frame. A failure leaves the vault unlocked,
// reopens the index and sets "Vault could not be locked.".
void lockVault();
