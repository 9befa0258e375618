#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_path.h"
#include "platform/private_file.h"
#include "vault/index_check.h"
#include "vault/vault_key.h"

// Result codes of the vault operations.
enum VaultResult : int {
  kVaultOk = 0,
  kVaultNothing = 1,        // no vault / no plain database / empty database
  kVaultWrongPassword = 2,  // did not decrypt: wrong password or altered data
  kVaultFailed = 3,         // anything else
};

// Why the last operation did not succeed, for the message a person reads.
enum class VaultProblem {
  kNone,
  kInUse,             // another process holds the data folder's lock file
  kNoVault,           // no vault.bin
  kNoIndex,           // no plain index, or an empty one
  kPasswordTooShort,  // setup: fewer than 6 bytes
  kWrongPassword,     // the vault did not decrypt: a wrong password (or altered bytes, which look alike)
  kAlteredVault,      // the vault did not decrypt, and the password was right or had no say: altered bytes
  kDamagedVault,      // vault.bin is no vault file (another magic, cut short in the first format)
  kNotAnIndex,        // the plain file is not this program's index (damaged, or another file)
  kIndexBusy,         // another connection keeps the index's log from being folded in
  kNoKey,             // lock or writeVault without a key
  kKeyDerivation,     // the key could not be derived (its memory could not be had)
  kReadFailed,        // a file of the data folder could not be read
  kWriteFailed,       // a file of the data folder could not be written, renamed or deleted
};

// One sentence for people, ending with a full stop. "The index is in use by
// another Tarnwick process." for kInUse.
const char* vaultProblemText(VaultProblem problem);

inline constexpr size_t kVaultMinPasswordBytes = 6;

// What a lock leaves to do once it has been reported: on a file system that
// discards freed blocks as it frees them, giving back the space of a file of
// gigabytes takes most of a second, twice, and the vault is locked without
// either: the plain index has no name any more, and the vault it replaced is
// encrypted. Movable to another thread; what is not run is partly done when
// the object goes (the space given back, the replaced vault kept: the next
// replacement deletes it).
class LockCleanup {
 public:
  // Gives back the deleted plain index's space and deletes the replaced
  // vault (Vault::removeReplacedVault, whose result it gives).
  bool run();

 private:
  friend class Vault;
  HeldDeletion plain_;
};

// The encrypted index at rest: `vault.bin` in the data folder holds the
// index file encrypted with AES-256-GCM in segments, under a key derived
// from the password with Argon2id (layout in vault_format.h). Any size: the
// index is streamed through a few segment buffers, never held whole. UI
// thread only, with the index database closed.
//
// States: no vault (no vault.bin); locked (vault.bin, no index.sqlite);
// unlocked (vault.bin and index.sqlite, the working copy; the key is held).
//
// Other processes: setup, unlock, loadKey, lock, writeVault, reset and the
// deletions hold the data folder's lock file (platform/lock_file.h)
// exclusively while they work and take it without waiting. When any other
// holder has it (a process with the index open holds it shared) the
// operation gives 3 (problem kInUse) and changes no file. A process must
// release its own shared hold (close its index) before it calls them: the
// lock belongs to the open file, so its own hold conflicts like anybody
// else's.
//
// Crash safety: a new vault file is written completely to vault.bin.tmp and
// flushed, the old one is moved to vault.bin.old, the new one moved in, the
// folder flushed, and only then are (in lock) the plain files deleted, and
// after the lock, the backup (LockCleanup). When vault.bin is missing after
// an interruption, exists() and unlock() restore it from a complete
// vault.bin.tmp (the newer index) or else from vault.bin.old. A decrypted
// index is written to index.sqlite.tmp, flushed, and renamed over
// index.sqlite only when the whole vault proved authentic; so index.sqlite
// is always a whole index or absent, and a leftover index.sqlite.tmp is a
// crash remnant that the next operation deletes.
//
// Nothing but an index is ever encrypted: setup and lock check the plain
// file first (prepareIndexForLocking) and refuse anything else, keeping the
// vault as it is.
//
// Key material lives in secret pages and is wiped when it is cleared and
// when the object goes; the process is kept out of crash dumps from the
// first operation that handles a key or decrypted bytes. Passwords are
// never stored or logged.
class Vault {
 public:
  Vault() = default;
  ~Vault() = default;  // the key's pages wipe themselves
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
  // kept (rewritten from the same bytes). 1 without an index; 3 when the
  // plain file is not an index. A failure before the new vault is in place
  // keeps the key, salt and vault of before, so the old password still
  // applies (and a later lock() writes under it).
  int setup(const std::string& password);
  // Decrypts vault.bin into a fresh index.sqlite (replacing any plain files)
  // once every segment proved authentic. 1 without a vault; 2 on a wrong
  // password or altered file (the key is cleared, no file changes); 3 for a
  // foreign file or a failed write. A vault of the first format, or with
  // weaker key parameters than new vaults get, is unlocked as it is and the
  // key for the next lock is derived anew (fresh salt, current parameters):
  // the next lock rewrites it in the current form.
  int unlock(const std::string& password);
  // Encrypts the index into a new vault.bin under the held key, then
  // deletes index.sqlite and its -wal and -shm. Two things are left for
  // after the lock has been reported (takeLockCleanup): where the system
  // allows it, index.sqlite loses its name at once but its space is given
  // back only then; and the vault it replaced stays as vault.bin.old. The
  // log of committed transactions is folded into the file first; when that
  // cannot complete (another connection is in a transaction) nothing
  // changes and the result is 3. 3 without a key, and when the file is not
  // an index (the vault and its backup are kept); 1 when the index is
  // missing or empty. The key stays held.
  int lock();
  // What the last successful lock left to do (see LockCleanup); empty
  // otherwise, and after it was taken.
  LockCleanup takeLockCleanup();
  // Deletes vault.bin.old, the vault a lock replaced, while a whole vault.bin
  // is in place: on a file system that discards freed blocks, deleting a
  // large file takes most of a second, which a lock need not wait for. Uses
  // no Vault's state, so it may run on a thread of its own while nothing
  // else works on the vault files. True when no vault.bin.old is left;
  // false when another process holds the lock file, when vault.bin is not
  // whole (the backup is then kept) or the deletion failed. A backup left
  // behind only takes room: the next replacement deletes it first.
  static bool removeReplacedVault();
  // Takes the key of the existing vault from `password` without touching
  // the plain index, after proving it on vault.bin (its first segment): for
  // a process that did not unlock the vault itself but must lock it (the
  // command-line tool). Codes as unlock: 1 no vault, 2 wrong password (key
  // cleared), 3 damaged file or another holder of the lock.
  int loadKey(const std::string& password);
  // Deletes the plain index (the four files) and then the vault files, and
  // clears the key. reset() ignores the result; resetVault() gives 0, or 3
  // when another process holds the lock (nothing is deleted and the key is
  // kept) or a file could not be deleted (the vault is kept while any plain
  // file remains).
  void reset();
  int resetVault();
  // Deletes index.sqlite, -wal, -shm and index.sqlite.tmp. Deletes nothing
  // while another process has the index open (holds the lock file).
  // deletePlainDatabase() ignores the result; tryDeletePlainDatabase() is
  // true when all are gone afterwards (else problem() says why).
  void deletePlainDatabase();
  bool tryDeletePlainDatabase();
  // The quick judgement of index.sqlite (inspectIndexFile).
  IndexCheck inspectPlainIndex();
  // Deletes what a crash can leave in the data folder: index.sqlite.tmp (a
  // decrypted index being written), and, beside a vault, an index.sqlite
  // that does not open as an index. False (problem kInUse) when another
  // process holds the lock file; nothing is deleted then.
  bool removeCrashRemnants();
  // Writes `plaintext` as the new vault.bin under the held key with a fresh
  // file nonce, by the crash-safe replacement above. 3 without a key or
  // when a step fails; then vault.bin is the old one (or restorable as
  // above).
  int writeVault(const std::vector<uint8_t>& plaintext);

  bool hasKey() const { return key_.held(); }
  // The reason of the last result that was not 0 (kNone after a success).
  VaultProblem problem() const { return problem_; }

 private:
  int fail(VaultProblem problem, int code);

  VaultKey key_;  // the key vault files are written under, while held
  VaultProblem problem_ = VaultProblem::kNone;
  HeldDeletion heldPlain_;  // the plain index a lock deleted, its space not yet given back
};
