#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_path.h"

// Result codes of the vault operations.
enum VaultResult : int {
  kVaultOk = 0,
  kVaultNothing = 1,        // no vault / no plain database / empty database
  kVaultWrongPassword = 2,  // did not decrypt: wrong password or altered data
  kVaultFailed = 3,         // anything else
};

// Layout of vault.bin: "TWV1", salt (16), nonce (12), tag (16), ciphertext
// length n (8, little-endian), then the n bytes of AES-256-GCM ciphertext of
// the whole index file. Bytes after 56 + n are ignored.
inline constexpr size_t kVaultHeaderBytes = 56;
inline constexpr size_t kVaultSaltBytes = 16;
inline constexpr uint32_t kVaultPbkdf2Iterations = 200000;
inline constexpr size_t kVaultMinPasswordBytes = 6;
// The most bytes read from any one file: a lock or unlock holds about two
// copies of the index in memory, so this bounds the memory it takes.
inline constexpr uint64_t kVaultMaxFileBytes = uint64_t{512} << 20;
// The largest index that can be locked: its vault file must stay readable.
inline constexpr uint64_t kVaultMaxPlainBytes = kVaultMaxFileBytes - kVaultHeaderBytes;

// The encrypted index at rest: `vault.bin` in the data folder holds the
// whole index file encrypted with AES-256-GCM under a key derived from the
// password. UI thread only, with the index database closed.
//
// States: no vault (no vault.bin); locked (vault.bin, no index.sqlite);
// unlocked (vault.bin and index.sqlite, the working copy; the key is held).
//
// Other processes: setup, unlock, loadKey, lock, writeVault, reset and
// deletePlainDatabase hold the data folder's lock file (platform/lock_file.h)
// exclusively while they work and take it without waiting. When any other
// holder has it (a process with the index open holds it shared) the
// operation gives 3 and changes no file. A process must release its own
// shared hold (close its index) before it calls them: the lock belongs to
// the open file, so its own hold conflicts like anybody else's.
//
// Crash safety: a new vault file is written completely to vault.bin.tmp and
// flushed, the old one is moved to vault.bin.old, the new one moved in, the
// folder flushed, and only then are the backup and (in lock) the plain files
// deleted. When vault.bin is missing after an interruption, exists() and
// unlock() restore it from a complete vault.bin.tmp (the newer index) or else
// from vault.bin.old.
//
// Key material is wiped when it is cleared and when the object goes away;
// passwords are never stored or logged.
class Vault {
 public:
  Vault() = default;
  ~Vault();  // wipes the key
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  NativeString databasePath();  // index.sqlite (creates the data folder)
  NativeString vaultPath();     // vault.bin (creates the data folder)
  // vault.bin exists and is no folder, or it was missing and has just been
  // restored from (or can be restored from) a complete vault.bin.tmp/.old.
  bool exists();
  bool plainExists();  // index.sqlite exists and is no folder

  // Turns the plain index into a vault under a new salt and `password` (at
  // least 6 bytes, else 3); the vault is then unlocked and index.sqlite is
  // kept. 1 without an index. A failure before the new vault is in place
  // keeps the key, salt and vault of before, so the old password still
  // applies (and a later lock() writes under it).
  int setup(const std::string& password);
  // Decrypts vault.bin into a fresh index.sqlite (replacing any plain files).
  // 1 without a vault; 2 on a wrong password or altered file (the key is
  // cleared, no file changes); 3 for a damaged or foreign file or a failed
  // write.
  int unlock(const std::string& password);
  // Encrypts the index into a new vault.bin under the held key and salt,
  // then deletes index.sqlite and its -wal and -shm. The log of committed
  // transactions is folded into the file first; when that cannot complete
  // (another connection is in a transaction) nothing changes and the result
  // is 3. 3 without a key; 1 when the index is missing, empty, unreadable or
  // too large to lock (kVaultMaxPlainBytes). The key stays held.
  int lock();
  // Takes the key of the existing vault from `password` without touching
  // the plain index, after proving it by decrypting vault.bin: for a process
  // that did not unlock the vault itself but must lock it (the command-line
  // tool). Codes as unlock: 1 no vault, 2 wrong password (key cleared),
  // 3 damaged file or another holder of the lock.
  int loadKey(const std::string& password);
  // Deletes the vault files and the plain index (the six files) and clears
  // the key and salt. reset() ignores the result; resetVault() gives 0, or 3
  // when another process holds the lock (nothing is deleted and the key is
  // kept) or a file could not be deleted.
  void reset();
  int resetVault();
  // Deletes index.sqlite, -wal and -shm. Deletes nothing while another
  // process has the index open (holds the lock file). deletePlainDatabase()
  // ignores the result; tryDeletePlainDatabase() is true when all three are
  // gone afterwards.
  void deletePlainDatabase();
  bool tryDeletePlainDatabase();
  // Writes `plaintext` as the new vault.bin under the held key and salt with
  // a fresh nonce, by the crash-safe replacement above. 3 without a key or
  // salt, for a plaintext over kVaultMaxPlainBytes, or when a step fails;
  // then vault.bin is the old one (or restorable as above).
  int writeVault(const std::vector<uint8_t>& plaintext);

  bool hasKey() const { return !key_.empty(); }

 private:
  void clearKey();

  std::vector<uint8_t> key_;   // 32 bytes while a key is held, else empty
  std::vector<uint8_t> salt_;  // 16 bytes of the current vault, else empty
};
