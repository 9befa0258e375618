#pragma once

// Finding and opening the index a command works on, with the vault's rule:
// while the desktop program's index is encrypted, no command but `vault`
// touches it, and no plain file is created.

#include <string>

#include "index/database.h"
#include "platform/lock_file.h"
#include "platform/native_path.h"

// The index of one command.
struct IndexLocation {
  NativeString path;
  bool isDefault = false;  // the desktop program's index in the data folder
};

// --db PATH when given (made absolute), else the desktop program's index.
// A --db that names the desktop program's index counts as that index.
IndexLocation indexLocation(const std::string* dbOption);

// The message of the refusal while the vault is locked.
inline constexpr const char* kLockedMessage = "The index is encrypted. Unlock it first.";

// kExitOk when the desktop program's index is not locked; otherwise prints
// the refusal and returns kExitLocked. Creates no file (it may delete the
// remnants of a crash beside a vault: vault_state.h). With the vault
// unlocked, the process is kept out of crash dumps from here on.
int refuseWhileLocked();

// An index opened for one command.
class IndexSession {
 public:
  IndexSession() = default;
  IndexSession(const IndexSession&) = delete;
  IndexSession& operator=(const IndexSession&) = delete;

  // Opens the index at `location`. For the desktop program's index it first
  // takes the data folder's lock file shared (held until this object goes,
  // so no vault operation of another process replaces the index meanwhile)
  // and refuses while the vault is locked. A missing index is refused
  // unless `createIfMissing`. Returns kExitOk, or prints one line on
  // standard error and returns kExitLocked or kExitUnreadable.
  int open(const IndexLocation& location, bool createIfMissing);
  Database& database() { return db_; }

 private:
  FileLock lock_;  // declared first: released only after the database is closed
  Database db_;
};
