#include "vault/vault.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/lock_file.h"
#include "platform/private_file.h"
#include "platform/secure_memory.h"
#include "vault/vault_format.h"
#include "vault/vault_stream.h"

namespace {

constexpr const NativeChar* kVaultFileName = TW_NATIVE("vault.bin");
constexpr const NativeChar* kTempSuffix = TW_NATIVE(".tmp");
constexpr const NativeChar* kBackupSuffix = TW_NATIVE(".old");

// The files of the data folder.
struct DataFiles {
  NativeString folder;
  NativeString plain;  // index.sqlite
  NativeString wal;
  NativeString shm;
  NativeString plainTemp;  // index.sqlite.tmp, a decrypted index while it is written
  NativeString vault;      // vault.bin
  NativeString temp;       // vault.bin.tmp, the new vault while it is written
  NativeString backup;     // vault.bin.old, the old vault during the replacement
};

// The paths, after making sure the folder exists (a failure shows in the
// first use of a path).
DataFiles dataFiles() {
  ensureDataFolder();
  DataFiles files;
  files.folder = dataFolder();
  files.plain = indexDatabasePath();
  files.wal = files.plain + TW_NATIVE("-wal");
  files.shm = files.plain + TW_NATIVE("-shm");
  files.plainTemp = files.plain + kTempSuffix;
  files.vault = joinPath(files.folder, kVaultFileName);
  files.temp = files.vault + kTempSuffix;
  files.backup = files.vault + kBackupSuffix;
  return files;
}

// Takes the data folder's lock file exclusively, without waiting. On
// failure `problem` says whether someone else holds it.
bool lockExclusively(FileLock& lock, VaultProblem& problem) {
  if (lock.acquire(indexLockPath(), LockKind::kExclusive, 0)) return true;
  problem = lock.heldElsewhere() ? VaultProblem::kInUse : VaultProblem::kWriteFailed;
  return false;
}

bool isFolderFreeEntry(const NativeString& path) {
  FileInfo info;
  return statFile(path, info) && !info.isDirectory;
}

// True for a regular file with a vault header and all the bytes it
// declares: a vault file that was written to its end. (Only decryption can
// tell whether its bytes are authentic.)
bool isCompleteVaultFile(const NativeString& path) {
  FileInfo info;
  std::string head;
  if (!statFile(path, info) || !info.isRegular || !readFilePrefix(path, kVaultHeaderBytes, head)) return false;
  const auto headBytes = std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const uint64_t size = static_cast<uint64_t>(info.size);
  VaultHeader header;
  switch (parseVaultHeader(headBytes, header)) {
    case VaultFileKind::kCurrent:
      return size == vaultFileBytes(header);
    case VaultFileKind::kLegacy: {
      LegacyVaultHeader legacy;
      return parseLegacyVaultHeader(headBytes, legacy) && size - kLegacyVaultHeaderBytes >= legacy.length;
    }
    case VaultFileKind::kAltered:
    case VaultFileKind::kForeign:
      break;
  }
  return false;
}

// When vault.bin is missing after an interrupted replacement, moves the
// newest complete vault back in its place: vault.bin.tmp, which was flushed
// before the old file was moved aside, else vault.bin.old. True when
// vault.bin exists afterwards. The caller holds the lock file.
bool restoreVaultFile(const DataFiles& files) {
  if (pathExists(files.vault)) return true;
  const bool fromTemp = isCompleteVaultFile(files.temp);
  if (!fromTemp && !isCompleteVaultFile(files.backup)) return false;
  if (!renameFile(fromTemp ? files.temp : files.backup, files.vault)) return false;
  // The backup is older than what is now in place: drop it once the rename
  // is on disk, as the interrupted replacement would have.
  if (fromTemp && syncDirectory(files.folder)) removePrivateFile(files.backup);
  return true;
}

// Deletes index.sqlite, its companions and a half-written decrypted copy;
// true when all four are gone. With `held`, index.sqlite's space is given
// back only when `held` is released, where the system allows that.
bool removePlainFiles(const DataFiles& files, HeldDeletion* held = nullptr) {
  bool gone = held != nullptr ? removePrivateFileHeld(files.plain, *held) : removePrivateFile(files.plain);
  gone = removePrivateFile(files.wal) && gone;
  gone = removePrivateFile(files.shm) && gone;
  gone = removePrivateFile(files.plainTemp) && gone;
  return gone;
}

// Puts a flushed decrypted copy in place of index.sqlite: first the
// companions of the old file go (its log must never be replayed into the
// new one), then the copy is renamed over it in one step, and the folder is
// flushed. A crash in between leaves the old file or the new one, never a
// part of either.
bool movePlainCopyIn(const DataFiles& files) {
  if (!removePrivateFile(files.wal) || !removePrivateFile(files.shm)) return false;
  return renameFile(files.plainTemp, files.plain) && syncDirectory(files.folder);
}

// Replaces vault.bin by a complete vault.bin.tmp in the crash-safe order:
// move vault.bin aside to vault.bin.old, move the new file in, flush the
// folder. At every instant a complete vault (old or new) is on disk under a
// name restoreVaultFile takes. The backup is left for the caller to delete
// (a leftover is harmless): lock deletes the plain index first.
bool replaceVaultFile(const DataFiles& files) {
  // The old file aside. Where this fails, the rename below still replaces
  // vault.bin atomically.
  removePrivateFile(files.backup);
  const bool movedAside = pathExists(files.vault) && renameFile(files.vault, files.backup);
  // The new file in.
  if (!renameFile(files.temp, files.vault)) {
    if (!movedAside || renameFile(files.backup, files.vault)) removePrivateFile(files.temp);
    return false;
  }
  // Both renames on disk before anything is deleted.
  return syncDirectory(files.folder);
}

// Encrypts a plaintext of `plainBytes` from `source` under `key` into
// vault.bin.tmp, written completely and flushed; replaceVaultFile then puts
// it in place. kVaultOk, or kVaultFailed with `problem` set; vault.bin is
// untouched either way. The caller holds the lock file.
int writeNewVaultFile(const DataFiles& files, const VaultKey& key, uint64_t plainBytes, const PlainSource& source,
                      VaultProblem& problem) {
  // Start from a whole vault.bin if an interruption left it missing, so the
  // newest complete vault is the one kept until the new one replaces it.
  restoreVaultFile(files);
  // A leftover of an earlier attempt goes first (it is never the only
  // complete vault: see above).
  PrivateFileWriter out;
  if (!removePrivateFile(files.temp) || !out.create(files.temp)) {
    problem = VaultProblem::kWriteFailed;
    return kVaultFailed;
  }
  if (const int result = sealVault(key, plainBytes, source, out, problem); result != kVaultOk) return result;
  if (!out.finish()) {
    problem = VaultProblem::kWriteFailed;
    return kVaultFailed;
  }
  return kVaultOk;
}

// The new vault file in place of the old one, which is then deleted.
int moveNewVaultFileIn(const DataFiles& files, VaultProblem& problem) {
  if (replaceVaultFile(files)) {
    removePrivateFile(files.backup);
    return kVaultOk;
  }
  problem = VaultProblem::kWriteFailed;
  return kVaultFailed;
}

// The verdict of the page check that ran while the index was encrypted.
// Unless it passed, the new vault file goes: nothing but an index replaces
// a vault.
int acceptCheckedIndex(const DataFiles& files, IndexPageCheck& pages, VaultProblem& problem) {
  if (pages.result() == IndexCheck::kIndex) return kVaultOk;
  removePrivateFile(files.temp);
  problem = VaultProblem::kNotAnIndex;
  return kVaultFailed;
}

// The steps before the plain index is encrypted: the lock file taken
// (held by `lock` until it goes), the index a non-empty regular file
// (SQLite would follow a link and could block on a FIFO; an empty file
// holds nothing to encrypt), and its log folded into it, so that its bytes
// alone are the index. kVaultOk; else `missing` when there is nothing to
// encrypt and 3 otherwise, with `problem` set.
int prepareToEncrypt(const DataFiles& files, FileLock& lock, int missing, VaultProblem& problem) {
  if (!lockExclusively(lock, problem)) return kVaultFailed;
  FileInfo info;
  if (!statFile(files.plain, info) || !info.isRegular || info.size == 0) {
    problem = VaultProblem::kNoIndex;
    return missing;
  }
  switch (foldIndexLog(files.plain)) {
    case IndexCheck::kIndex:
      return kVaultOk;
    case IndexCheck::kMissing:
      problem = VaultProblem::kNoIndex;
      return missing;
    case IndexCheck::kBusy:
      problem = VaultProblem::kIndexBusy;
      return kVaultFailed;
    case IndexCheck::kNotIndex:
      break;
  }
  problem = VaultProblem::kNotAnIndex;
  return kVaultFailed;
}

// The plain index as the source of a vault: read in order, and exactly as
// long as it was when opened.
PlainSource fileSource(PrivateFileReader& reader) {
  return [&reader](std::span<uint8_t> out) { return reader.read(out); };
}

// A decrypted index on its way to disk: index.sqlite.tmp, created with the
// first bytes (so a wrong password creates no file), flushed by finish().
class PlainCopy {
 public:
  explicit PlainCopy(const NativeString& path) : path_(path) {}
  bool write(std::span<const uint8_t> bytes) {
    if (!started_) {
      started_ = true;
      failed_ = !removePrivateFile(path_) || !writer_.create(path_);
    }
    failed_ = failed_ || !writer_.append(bytes);
    return !failed_;
  }
  // Flushes and closes; creates the (empty) file when nothing was written.
  bool finish() { return (started_ || write({})) && !failed_ && writer_.finish(); }
  bool failed() const { return failed_; }

 private:
  NativeString path_;
  PrivateFileWriter writer_;
  bool started_ = false;
  bool failed_ = false;
};

}  // namespace

const char* vaultProblemText(VaultProblem problem) {
  switch (problem) {
    case VaultProblem::kNone:
      return "";
    case VaultProblem::kInUse:
      return "The index is in use by another Tarnwick process.";
    case VaultProblem::kNoVault:
      return "There is no vault.";
    case VaultProblem::kNoIndex:
      return "There is no index to encrypt (it is missing or empty).";
    case VaultProblem::kPasswordTooShort:
      return "The password must be at least 6 bytes long.";
    case VaultProblem::kWrongPassword:
      return "Wrong password.";
    case VaultProblem::kAlteredVault:
      return "The vault file was altered or cut short.";
    case VaultProblem::kDamagedVault:
      return "The vault file is damaged or is not a Tarnwick vault.";
    case VaultProblem::kNotAnIndex:
      return "The index file is damaged or is not a Tarnwick index, so it was not encrypted.";
    case VaultProblem::kIndexBusy:
      return "Another program is reading the index; try again when it has finished.";
    case VaultProblem::kNoKey:
      return "No vault key is held: unlock the vault first.";
    case VaultProblem::kKeyDerivation:
      return "The key could not be derived: not enough memory.";
    case VaultProblem::kReadFailed:
      return "A file in the data folder could not be read.";
    case VaultProblem::kWriteFailed:
      return "A file in the data folder could not be written (is the disk full?).";
  }
  return "";
}

int Vault::fail(VaultProblem problem, int code) {
  problem_ = problem;
  return code;
}

NativeString Vault::databasePath() { return dataFiles().plain; }

NativeString Vault::vaultPath() { return dataFiles().vault; }

bool Vault::exists() {
  const DataFiles files = dataFiles();
  if (pathExists(files.vault)) return isFolderFreeEntry(files.vault);
  if (!isCompleteVaultFile(files.temp) && !isCompleteVaultFile(files.backup)) return false;
  // An interrupted replacement: put the vault back now if nobody else is at
  // work in the folder; else unlock() does it later. Either way it exists.
  FileLock lock;
  VaultProblem ignored = VaultProblem::kNone;
  if (lockExclusively(lock, ignored)) restoreVaultFile(files);
  return true;
}

bool Vault::plainExists() { return isFolderFreeEntry(dataFiles().plain); }

int Vault::setup(const std::string& password) {
  problem_ = VaultProblem::kNone;
  if (password.size() < kVaultMinPasswordBytes) return fail(VaultProblem::kPasswordTooShort, kVaultFailed);
  if (!plainExists()) return fail(VaultProblem::kNoIndex, kVaultNothing);
  excludeProcessFromDumps();
  const DataFiles files = dataFiles();
  FileLock lock;
  // (No result 1 for an index that is not there: the caller saw one a
  // moment ago.)
  if (const int result = prepareToEncrypt(files, lock, kVaultFailed, problem_); result != kVaultOk) return result;
  // The new key replaces the held one only once the vault on disk is under
  // it: after a failure the old password still opens it and a later lock()
  // still writes under it.
  VaultKey key;
  if (!key.deriveFresh(password)) return fail(VaultProblem::kKeyDerivation, kVaultFailed);

  // One pass over the index: each segment goes into the new vault and,
  // as it was read, into a fresh copy of the index; meanwhile its pages are
  // checked.
  PrivateFileReader reader;
  if (reader.open(files.plain) != WholeFileRead::kOk) return fail(VaultProblem::kReadFailed, kVaultFailed);
  IndexPageCheck pages(files.plain);
  PlainCopy copy(files.plainTemp);
  const PlainSource source = [&](std::span<uint8_t> out) { return reader.read(out) && copy.write(out); };
  int result = writeNewVaultFile(files, key, reader.size(), source, problem_);
  reader.close();  // before the index is replaced
  if (result != kVaultOk && copy.failed()) problem_ = VaultProblem::kWriteFailed;
  if (result == kVaultOk) result = acceptCheckedIndex(files, pages, problem_);
  if (result == kVaultOk) result = moveNewVaultFileIn(files, problem_);
  if (result != kVaultOk) {
    removePrivateFile(files.plainTemp);
    return result;
  }
  key_ = std::move(key);

  // A fresh index.sqlite with the bytes just encrypted, without companions.
  if (!copy.finish() || !movePlainCopyIn(files)) return fail(VaultProblem::kWriteFailed, kVaultFailed);
  return kVaultOk;
}

int Vault::unlock(const std::string& password) {
  problem_ = VaultProblem::kNone;
  if (!exists()) return fail(VaultProblem::kNoVault, kVaultNothing);
  excludeProcessFromDumps();
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return kVaultFailed;
  if (!restoreVaultFile(files)) return fail(VaultProblem::kNoVault, kVaultNothing);  // gone meanwhile

  PrivateFileReader reader;
  if (reader.open(files.vault) != WholeFileRead::kOk) return fail(VaultProblem::kReadFailed, kVaultFailed);
  OpenedVault opened;
  VaultKey rewriteKey;
  // Before any byte is written: the key the next lock writes under, anew
  // when the file is of an older form.
  const auto proven = [&](const OpenedVault& found) { return !found.needsRewrite || rewriteKey.deriveFresh(password); };
  PlainCopy copy(files.plainTemp);
  const PlainSink sink = [&copy](std::span<const uint8_t> bytes) { return copy.write(bytes); };
  const int result = openVault(reader, password, opened, proven, &sink, problem_);
  if (result != kVaultOk) {
    removePrivateFile(files.plainTemp);  // never authentic as a whole
    if (result == kVaultWrongPassword) key_.clear();
    return result;
  }
  if (!copy.finish() || !movePlainCopyIn(files)) {
    removePrivateFile(files.plainTemp);
    return fail(VaultProblem::kWriteFailed, kVaultFailed);
  }
  key_ = opened.needsRewrite ? std::move(rewriteKey) : std::move(opened.key);
  return kVaultOk;
}

int Vault::loadKey(const std::string& password) {
  problem_ = VaultProblem::kNone;
  if (!exists()) return fail(VaultProblem::kNoVault, kVaultNothing);
  excludeProcessFromDumps();
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return kVaultFailed;
  if (!restoreVaultFile(files)) return fail(VaultProblem::kNoVault, kVaultNothing);

  PrivateFileReader reader;
  if (reader.open(files.vault) != WholeFileRead::kOk) return fail(VaultProblem::kReadFailed, kVaultFailed);
  OpenedVault opened;
  VaultKey rewriteKey;
  const auto proven = [&](const OpenedVault& found) { return !found.needsRewrite || rewriteKey.deriveFresh(password); };
  const int result = openVault(reader, password, opened, proven, /*sink=*/nullptr, problem_);
  if (result != kVaultOk) {
    if (result == kVaultWrongPassword) key_.clear();
    return result;
  }
  key_ = opened.needsRewrite ? std::move(rewriteKey) : std::move(opened.key);
  return kVaultOk;
}

int Vault::lock() {
  problem_ = VaultProblem::kNone;
  if (!key_.writable()) return fail(VaultProblem::kNoKey, kVaultFailed);
  if (!plainExists()) return fail(VaultProblem::kNoIndex, kVaultNothing);
  excludeProcessFromDumps();
  const DataFiles files = dataFiles();
  FileLock lock;
  if (const int result = prepareToEncrypt(files, lock, kVaultNothing, problem_); result != kVaultOk) return result;
  PrivateFileReader reader;
  if (reader.open(files.plain) != WholeFileRead::kOk) return fail(VaultProblem::kReadFailed, kVaultNothing);
  // Never a damaged file in place of a good vault: its pages are checked
  // while it is encrypted, and the new vault goes in only when they pass.
  // The plain files are kept when the vault cannot be written.
  IndexPageCheck pages(files.plain);
  int result = writeNewVaultFile(files, key_, reader.size(), fileSource(reader), problem_);
  reader.close();  // before the index is deleted
  if (result == kVaultOk) result = acceptCheckedIndex(files, pages, problem_);
  if (result != kVaultOk) return result;
  if (!replaceVaultFile(files)) return fail(VaultProblem::kWriteFailed, kVaultFailed);
  // A plain index left behind would be the clear text of a locked vault:
  // its name goes now, and nobody can open it by any name again. Giving
  // back its space and deleting the old vault, encrypted and replaced, are
  // left to the LockCleanup: each takes most of a second for 2 GB where the
  // file system discards freed blocks, and the vault is locked without them.
  if (removePlainFiles(files, &heldPlain_)) return kVaultOk;
  heldPlain_.release();
  return fail(VaultProblem::kWriteFailed, kVaultFailed);
}

LockCleanup Vault::takeLockCleanup() {
  LockCleanup cleanup;
  cleanup.plain_ = std::move(heldPlain_);
  return cleanup;
}

bool LockCleanup::run() {
  plain_.release();
  return Vault::removeReplacedVault();
}

bool Vault::removeReplacedVault() {
  const DataFiles files = dataFiles();
  FileLock lock;
  VaultProblem problem = VaultProblem::kNone;
  if (!lockExclusively(lock, problem)) return false;
  // Without a whole vault.bin the backup may be the newest complete vault.
  return isCompleteVaultFile(files.vault) && removePrivateFile(files.backup);
}

void Vault::reset() { resetVault(); }

int Vault::resetVault() {
  problem_ = VaultProblem::kNone;
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return kVaultFailed;
  // The plain files first: while any of them remains, so does the vault,
  // and the state stays what it was (locked, with a remnant to delete).
  if (!removePlainFiles(files)) return fail(VaultProblem::kWriteFailed, kVaultFailed);
  bool gone = removePrivateFile(files.vault);
  gone = removePrivateFile(files.temp) && gone;
  gone = removePrivateFile(files.backup) && gone;
  key_.clear();
  return gone ? kVaultOk : fail(VaultProblem::kWriteFailed, kVaultFailed);
}

void Vault::deletePlainDatabase() { tryDeletePlainDatabase(); }

bool Vault::tryDeletePlainDatabase() {
  problem_ = VaultProblem::kNone;
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return false;
  if (removePlainFiles(files)) return true;
  problem_ = VaultProblem::kWriteFailed;
  return false;
}

IndexCheck Vault::inspectPlainIndex() { return inspectIndexFile(dataFiles().plain); }

bool Vault::removeCrashRemnants() {
  problem_ = VaultProblem::kNone;
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return false;
  bool gone = removePrivateFile(files.plainTemp);
  const bool vaultThere = restoreVaultFile(files);
  if (vaultThere && isFolderFreeEntry(files.plain) && inspectIndexFile(files.plain) != IndexCheck::kIndex) {
    gone = removePlainFiles(files) && gone;
  }
  if (!gone) problem_ = VaultProblem::kWriteFailed;
  return gone;
}

int Vault::writeVault(const std::vector<uint8_t>& plaintext) {
  problem_ = VaultProblem::kNone;
  if (!key_.writable()) return fail(VaultProblem::kNoKey, kVaultFailed);
  excludeProcessFromDumps();
  const DataFiles files = dataFiles();
  FileLock lock;
  if (!lockExclusively(lock, problem_)) return kVaultFailed;
  size_t done = 0;
  const PlainSource source = [&](std::span<uint8_t> out) {
    if (plaintext.size() - done < out.size()) return false;
    std::copy_n(plaintext.begin() + static_cast<ptrdiff_t>(done), out.size(), out.begin());
    done += out.size();
    return true;
  };
  const int result = writeNewVaultFile(files, key_, plaintext.size(), source, problem_);
  return result == kVaultOk ? moveNewVaultFileIn(files, problem_) : result;
}
