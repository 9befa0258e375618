#include "vault/vault.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "platform/env.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/lock_file.h"
#include "platform/private_file.h"
#include "vault/crypto.h"

namespace {

// vault.bin header fields, by offset.
constexpr uint8_t kMagic[4] = {'T', 'W', 'V', '1'};
constexpr size_t kSaltOffset = 4;
constexpr size_t kNonceOffset = kSaltOffset + kVaultSaltBytes;
constexpr size_t kTagOffset = kNonceOffset + kCryptoNonceBytes;
constexpr size_t kLengthOffset = kTagOffset + kCryptoTagBytes;
static_assert(kNonceOffset == 20 && kTagOffset == 32 && kLengthOffset == 48);
static_assert(kLengthOffset + sizeof(uint64_t) == kVaultHeaderBytes);

constexpr const NativeChar* kVaultFileName = TW_NATIVE("vault.bin");
constexpr const NativeChar* kTempSuffix = TW_NATIVE(".tmp");
constexpr const NativeChar* kBackupSuffix = TW_NATIVE(".old");

// How long folding the log into the index waits for a transaction of
// another connection to end before it gives up.
constexpr int kCheckpointWaitMs = 1000;

// The files of the data folder.
struct DataFiles {
  NativeString folder;
  NativeString plain;  // index.sqlite
  NativeString wal;
  NativeString shm;
  NativeString vault;   // vault.bin
  NativeString temp;    // vault.bin.tmp, the new vault while it is written
  NativeString backup;  // vault.bin.old, the old vault during the replacement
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
  files.vault = joinPath(files.folder, kVaultFileName);
  files.temp = files.vault + kTempSuffix;
  files.backup = files.vault + kBackupSuffix;
  return files;
}

// Takes the data folder's lock file exclusively, without waiting.
bool lockExclusively(LockFile& lock) { return lock.acquire(indexLockPath(), LockKind::kExclusive, 0); }

bool isFolderFreeEntry(const NativeString& path) {
  FileInfo info;
  return statFile(path, info) && !info.isDirectory;
}

uint64_t readLittleEndian64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

void writeLittleEndian64(uint8_t* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

struct VaultHeader {
  std::span<const uint8_t> salt;
  std::span<const uint8_t> nonce;
  std::span<const uint8_t> tag;
  uint64_t length = 0;  // of the ciphertext
};

// Splits the first 56 bytes of a vault file; false when they are too few or
// do not start with the magic.
bool parseHeader(std::span<const uint8_t> bytes, VaultHeader& header) {
  if (bytes.size() < kVaultHeaderBytes || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    return false;
  }
  header.salt = bytes.subspan(kSaltOffset, kVaultSaltBytes);
  header.nonce = bytes.subspan(kNonceOffset, kCryptoNonceBytes);
  header.tag = bytes.subspan(kTagOffset, kCryptoTagBytes);
  header.length = readLittleEndian64(bytes.data() + kLengthOffset);
  return true;
}

// True for a regular file with a vault header and all the ciphertext it
// declares: a vault file that was written to its end. (Only decryption can
// tell whether its bytes are authentic.)
bool isCompleteVaultFile(const NativeString& path) {
  FileInfo info;
  std::string head;
  if (!statFile(path, info) || !info.isRegular || !readFilePrefix(path, kVaultHeaderBytes, head)) return false;
  VaultHeader header;
  const auto headBytes = std::span(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  return parseHeader(headBytes, header) && static_cast<uint64_t>(info.size) >= kVaultHeaderBytes &&
         static_cast<uint64_t>(info.size) - kVaultHeaderBytes >= header.length;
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

// Deletes index.sqlite and its companions; true when all three are gone.
bool removePlainFiles(const DataFiles& files) {
  bool gone = removePrivateFile(files.plain);
  gone = removePrivateFile(files.wal) && gone;
  gone = removePrivateFile(files.shm) && gone;
  return gone;
}

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Folds the write-ahead log of the index into the main file and truncates
// the log, so that the file's bytes alone hold every committed transaction
// (another connection that stays open keeps recent commits in the log).
// False when that cannot be done completely: another connection holds a
// transaction past the wait, or the file cannot be opened. A file that is no
// database has no log to fold and passes as it is.
bool checkpointIndex(const NativeString& path) {
  sqlite3* raw = nullptr;
  const int openResult = sqlite3_open_v2(nativeToUtf8(path).c_str(), &raw,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  std::unique_ptr<sqlite3, SqliteClose> db(raw);
  if (openResult != SQLITE_OK) return false;
  sqlite3_busy_timeout(db.get(), kCheckpointWaitMs);
  // A fresh connection learns that the file is in WAL mode only when it
  // first reads it; before that a checkpoint silently does nothing.
  const int readResult = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (readResult == SQLITE_NOTADB) return true;
  if (readResult != SQLITE_OK) return false;
  int logFrames = -1;
  int checkpointedFrames = -1;
  const int result = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames,
                                               &checkpointedFrames);
  // Not in WAL mode: both counts are -1. Truncated: both are 0.
  return result == SQLITE_OK && logFrames == checkpointedFrames;
}

// Reads the plain index for encryption, after folding its log in. kVaultOk
// with the bytes; kVaultFailed when the log cannot be folded in; kVaultNothing
// when the file is missing, no regular file, empty, unreadable or too large
// to lock.
int readPlainIndex(const DataFiles& files, std::vector<uint8_t>& bytes) {
  // SQLite would follow a link and could block on a FIFO: only a regular
  // file is an index.
  if (!isRegularFile(files.plain)) return kVaultNothing;
  if (!checkpointIndex(files.plain)) return kVaultFailed;
  if (readWholeFile(files.plain, kVaultMaxPlainBytes, bytes) != WholeFileRead::kOk || bytes.empty()) {
    return kVaultNothing;
  }
  return kVaultOk;
}

// Encrypts `plaintext` under `key` and `salt` with a fresh nonce and puts the
// result in place of vault.bin, in the crash-safe order: write vault.bin.tmp
// completely and flush it, move vault.bin aside to vault.bin.old, move the
// new file in, flush the folder, then delete the backup. At every instant a
// complete vault (old or new) is on disk under a name restoreVaultFile takes.
// The caller holds the lock file.
int writeVaultFile(const DataFiles& files, std::span<const uint8_t> key, std::span<const uint8_t> salt,
                   std::span<const uint8_t> plaintext) {
  if (key.size() != kCryptoKeyBytes || salt.size() != kVaultSaltBytes) return kVaultFailed;
  if (plaintext.size() > kVaultMaxPlainBytes) return kVaultFailed;  // its vault file could not be read back
  // Start from a whole vault.bin if an interruption left it missing, so the
  // newest complete vault is the one kept until the new one replaces it.
  restoreVaultFile(files);

  const std::vector<uint8_t> nonce = randomBytes(kCryptoNonceBytes);
  if (nonce.size() != kCryptoNonceBytes) return kVaultFailed;
  std::vector<uint8_t> image;
  try {
    image.resize(kVaultHeaderBytes + plaintext.size());
  } catch (const std::bad_alloc&) {
    return kVaultFailed;
  }
  std::copy(std::begin(kMagic), std::end(kMagic), image.begin());
  std::copy(salt.begin(), salt.end(), image.begin() + kSaltOffset);
  std::copy(nonce.begin(), nonce.end(), image.begin() + kNonceOffset);
  writeLittleEndian64(image.data() + kLengthOffset, plaintext.size());
  const std::span<uint8_t> imageBytes(image);
  if (!aesGcmEncryptInto(key, nonce, plaintext, imageBytes.subspan(kVaultHeaderBytes),
                         imageBytes.subspan(kTagOffset, kCryptoTagBytes))) {
    return kVaultFailed;
  }

  // 1. The new file, complete and flushed. A leftover of an earlier attempt
  //    goes first (it is never the only complete vault: see above).
  if (!removePrivateFile(files.temp) || !writePrivateFile(files.temp, image)) return kVaultFailed;
  // 2. The old file aside. Where this fails, the rename below still replaces
  //    vault.bin atomically.
  removePrivateFile(files.backup);
  const bool movedAside = pathExists(files.vault) && renameFile(files.vault, files.backup);
  // 3. The new file in.
  if (!renameFile(files.temp, files.vault)) {
    if (!movedAside || renameFile(files.backup, files.vault)) removePrivateFile(files.temp);
    return kVaultFailed;
  }
  // 4. Both renames on disk before anything is deleted.
  if (!syncDirectory(files.folder)) return kVaultFailed;
  // 5. The backup is no longer needed; a leftover is harmless.
  removePrivateFile(files.backup);
  return kVaultOk;
}

// Reads vault.bin, derives the key from `password` and the file's salt, and
// decrypts. kVaultOk with `key`, `salt` and `plaintext` filled; kVaultFailed
// for a missing, unreadable, too large, damaged or foreign file (`key` as it
// was) or a failed derivation (`key` empty); kVaultWrongPassword when the
// data does not decrypt (`key` empty). The caller holds the lock file.
int decryptVaultFile(const DataFiles& files, const std::string& password, std::vector<uint8_t>& key,
                     std::vector<uint8_t>& salt, std::vector<uint8_t>& plaintext) {
  std::vector<uint8_t> bytes;
  if (readWholeFile(files.vault, kVaultMaxFileBytes, bytes) != WholeFileRead::kOk) return kVaultFailed;
  VaultHeader header;
  if (!parseHeader(bytes, header)) return kVaultFailed;
  if (bytes.size() - kVaultHeaderBytes < header.length) return kVaultFailed;  // declares more than it holds
  if (!deriveKeyPbkdf2(password, header.salt, kVaultPbkdf2Iterations, key)) return kVaultFailed;
  const auto ciphertext = std::span<const uint8_t>(bytes).subspan(kVaultHeaderBytes, header.length);
  if (!aesGcmDecrypt(key, header.nonce, ciphertext, header.tag, plaintext)) {
    wipeBytes(key);
    return kVaultWrongPassword;
  }
  salt.assign(header.salt.begin(), header.salt.end());
  return kVaultOk;
}

}  // namespace

Vault::~Vault() {
  clearKey();
  wipeBytes(salt_);
}

void Vault::clearKey() { wipeBytes(key_); }

NativeString Vault::databasePath() { return dataFiles().plain; }

NativeString Vault::vaultPath() { return dataFiles().vault; }

bool Vault::exists() {
  const DataFiles files = dataFiles();
  if (pathExists(files.vault)) return isFolderFreeEntry(files.vault);
  if (!isCompleteVaultFile(files.temp) && !isCompleteVaultFile(files.backup)) return false;
  // An interrupted replacement: put the vault back now if nobody else is at
  // work in the folder; else unlock() does it later. Either way it exists.
  LockFile lock;
  if (lockExclusively(lock)) restoreVaultFile(files);
  return true;
}

bool Vault::plainExists() { return isFolderFreeEntry(dataFiles().plain); }

int Vault::setup(const std::string& password) {
  if (password.size() < kVaultMinPasswordBytes) return kVaultFailed;
  if (!plainExists()) return kVaultNothing;
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;

  // The new key and salt replace the held ones only once the vault on disk
  // is under them: after a failure the old password still opens it and a
  // later lock() still writes under it.
  std::vector<uint8_t> salt = randomBytes(kVaultSaltBytes);
  std::vector<uint8_t> key;
  ScopedWipe wipeKey(key);
  if (salt.size() != kVaultSaltBytes || !deriveKeyPbkdf2(password, salt, kVaultPbkdf2Iterations, key)) {
    return kVaultFailed;
  }
  std::vector<uint8_t> plaintext;
  ScopedWipe wipePlaintext(plaintext);
  if (readPlainIndex(files, plaintext) != kVaultOk) return kVaultFailed;
  if (writeVaultFile(files, key, salt, plaintext) != kVaultOk) return kVaultFailed;
  clearKey();
  key_.swap(key);
  salt_.swap(salt);

  // A fresh index.sqlite with the bytes just encrypted, without companions.
  if (!removePlainFiles(files)) return kVaultFailed;
  return writePrivateFile(files.plain, plaintext) ? kVaultOk : kVaultFailed;
}

int Vault::unlock(const std::string& password) {
  if (!exists()) return kVaultNothing;
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;
  if (!restoreVaultFile(files)) return kVaultNothing;  // gone meanwhile

  std::vector<uint8_t> salt;
  std::vector<uint8_t> plaintext;
  ScopedWipe wipePlaintext(plaintext);
  const int result = decryptVaultFile(files, password, key_, salt, plaintext);
  if (result != kVaultOk) return result;
  salt_.swap(salt);

  // Stale companions must not be replayed into the new file.
  if (!removePlainFiles(files)) return kVaultFailed;
  return writePrivateFile(files.plain, plaintext) ? kVaultOk : kVaultFailed;
}

int Vault::loadKey(const std::string& password) {
  if (!exists()) return kVaultNothing;
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;
  if (!restoreVaultFile(files)) return kVaultNothing;

  std::vector<uint8_t> salt;
  std::vector<uint8_t> plaintext;
  ScopedWipe wipePlaintext(plaintext);
  const int result = decryptVaultFile(files, password, key_, salt, plaintext);
  if (result != kVaultOk) return result;
  salt_.swap(salt);
  return kVaultOk;
}

int Vault::lock() {
  if (key_.empty()) return kVaultFailed;
  if (!plainExists()) return kVaultNothing;
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;

  std::vector<uint8_t> plaintext;
  ScopedWipe wipePlaintext(plaintext);
  if (const int result = readPlainIndex(files, plaintext); result != kVaultOk) return result;
  if (writeVaultFile(files, key_, salt_, plaintext) != kVaultOk) return kVaultFailed;  // plain files kept
  // A plain index left behind would be the clear text of a locked vault.
  return removePlainFiles(files) ? kVaultOk : kVaultFailed;
}

void Vault::reset() { resetVault(); }

int Vault::resetVault() {
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;
  bool gone = removePrivateFile(files.vault);
  gone = removePrivateFile(files.temp) && gone;
  gone = removePrivateFile(files.backup) && gone;
  gone = removePlainFiles(files) && gone;
  clearKey();
  wipeBytes(salt_);
  return gone ? kVaultOk : kVaultFailed;
}

void Vault::deletePlainDatabase() { tryDeletePlainDatabase(); }

bool Vault::tryDeletePlainDatabase() {
  const DataFiles files = dataFiles();
  LockFile lock;
  return lockExclusively(lock) && removePlainFiles(files);
}

int Vault::writeVault(const std::vector<uint8_t>& plaintext) {
  if (key_.empty() || salt_.size() != kVaultSaltBytes) return kVaultFailed;
  const DataFiles files = dataFiles();
  LockFile lock;
  if (!lockExclusively(lock)) return kVaultFailed;
  return writeVaultFile(files, key_, salt_, plaintext);
}
