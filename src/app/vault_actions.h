#pragma once

// The vault's actions over the application state: unlock, reset, set a
// password, lock. Each closes the index (stopping any scan) before the
// vault touches the index files, and reopens it when the index should be
// usable afterwards. Called on the UI thread. Unlock, set-password and lock
// read and write the whole index (seconds for gigabytes) and derive a key:
// they run on a thread of their own while the window shows what is being
// done (`g_vaultScreen.working`), and their result is applied by
// finishVaultWork in a later frame. Meanwhile no other vault action starts
// and nothing may use the vault or open the index.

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
// What the window shows while a vault operation runs.
inline constexpr const char* kUnlockingMessage = "Unlocking the index...";
inline constexpr const char* kEncryptingMessage = "Encrypting the index...";
inline constexpr const char* kLockingMessage = "Locking the index...";

// The message of a failed vault operation: `what` (one of the messages
// above), then the vault's reason (Vault::problem), e.g. "Vault could not be
// locked. The index is in use by another Tarnwick process.". A wrong
// password is "Wrong password." alone.
std::string vaultFailureMessage(const char* what, const Vault& vault);

// Shortest password the set-password dialog accepts, in bytes.
inline constexpr size_t kMinVaultPasswordBytes = 6;

// True from the start of an unlock, set-password or lock until its result
// has been applied.
bool vaultWorkRunning();

// Once per frame: applies the result of a vault operation that has ended.
void finishVaultWork();

// Waits for a vault operation under way and applies its result, and for
// the clean-up after a lock (LockCleanup); nothing when none runs. Before
// the window closes, and before the program ends.
void waitForVaultWork();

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
// into a vault (unlocked). Both boxes are wiped as the work starts, whatever
// its result; the dialog stays open.
void setVaultPassword();

// "Cancel" of the dialog: forgets the boxes and the message.
void cancelVaultSetup();

// "Lock vault": encrypts the index and deletes the plain files; the unlock
// screen shows from the next frame, while the clean-up after the lock
// (LockCleanup) runs on a thread of its own; the next vault action waits
// for it. A failure leaves the vault unlocked, reopens the index and sets
// "Vault could not be locked.".
void lockVault();
