#include "cli/index_access.h"

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/vault_state.h"
#include "platform/absolute_path.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/fs.h"
#include "platform/secure_memory.h"
#include "vault/vault.h"

namespace {

// How long opening the index waits for another process's vault operation
// (key derivation and rewriting the files) to end.
constexpr int kLockWaitMilliseconds = 15000;

}  // namespace

IndexLocation indexLocation(const std::string* dbOption) {
  const NativeString defaultPath = absolutePath(indexDatabasePath());
  if (dbOption == nullptr) return {defaultPath, true};
  const NativeString path = absolutePath(utf8ToNative(*dbOption));
  // The same name in the same folder, however the folder is spelled (the
  // file itself may not exist: a locked vault leaves no index.sqlite).
  const bool isDefault = path == defaultPath ||
                         (path.substr(path.find_last_of(kPathSeparator) + 1) ==
                              defaultPath.substr(defaultPath.find_last_of(kPathSeparator) + 1) &&
                          sameFile(parentPath(path), parentPath(defaultPath)));
  return {path, isDefault};
}

int refuseWhileLocked() {
  Vault vault;
  const VaultState state = vaultState(vault);
  if (state == VaultState::kLocked) {
    printError(kLockedMessage);
    return kExitLocked;
  }
  // The pages of a vault's index pass through this process in the clear:
  // it must leave no crash dump behind.
  if (state == VaultState::kUnlocked) excludeProcessFromDumps();
  return kExitOk;
}

int IndexSession::open(const IndexLocation& location, bool createIfMissing) {
  if (location.isDefault) {
    // A vault operation holds the lock for a few seconds at most.
    if (!ensureDataFolder() || !lock_.acquire(indexLockPath(), LockKind::kShared, kLockWaitMilliseconds)) {
      printError("cannot open the index " + nativeToUtf8(location.path) +
                 ": a vault operation of another process holds it, or the data folder cannot be written");
      return kExitUnreadable;
    }
    if (const int refused = refuseWhileLocked(); refused != kExitOk) return refused;
  }
  const std::string shown = nativeToUtf8(location.path);
  if (!createIfMissing && !pathExists(location.path)) {
    printError("no index at " + shown + " (run 'tarnwick-cli scan FOLDER' to make one)");
    return kExitUnreadable;
  }
  if (isDirectory(location.path)) {
    printError("cannot open the index " + shown + ": it is a folder");
    return kExitUnreadable;
  }
  if (!db_.open(location.path)) {
    printError("cannot open the index " + shown + ": not a Tarnwick index, or not readable and writable");
    return kExitUnreadable;
  }
  return kExitOk;
}
