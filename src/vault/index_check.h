#pragma once

// Whether a plain file in the data folder is this program's index: a SQLite
// database with the tables `files` and `fts` of the index store. The vault
// asks before it encrypts a file (so a damaged file never replaces a good
// vault) and when it judges what a plain file beside a vault is (an
// unlocked index, or the remnant of a crash). It opens the file as the
// index store does and changes no row.

#include <thread>

#include "platform/native_path.h"

enum class IndexCheck {
  kIndex,     // opens, and holds the index's tables
  kMissing,   // nothing at the path
  kNotIndex,  // not a regular file, not a database, damaged, or other tables
  kBusy,      // another connection keeps it from being read now, or its log from being folded in
};

// The quick judgement, for every command that looks at the vault's state:
// the file opens as a database, its tables are the index's, and it is not
// cut short (its pages all there, when no log holds newer ones). Reads the
// first pages only. kBusy says nothing about the file: it is in use.
IndexCheck inspectIndexFile(const NativeString& path);

// The first half of the full judgement before the file is encrypted: the
// write-ahead log is folded into the file and truncated, so that the file's
// bytes alone hold every committed transaction. kIndex when that is done
// and the file opens as a database; kBusy when another connection holds a
// read transaction on the log past a short wait.
IndexCheck foldIndexLog(const NativeString& path);

// The second half: every page is checked (SQLite's quick_check) and the
// tables are the index's. Reads the whole file; changes nothing.
IndexCheck checkIndexPages(const NativeString& path);

// Both halves in order.
IndexCheck prepareIndexForLocking(const NativeString& path);

// checkIndexPages on a thread of its own, so that the pages are checked
// while the file is being encrypted (both read the same file, and the
// check costs about as much as the encryption). The verdict is waited for
// before the encrypted file may replace anything. Where no thread can be
// started, the check runs at once in the caller's thread. One owner.
class IndexPageCheck {
 public:
  explicit IndexPageCheck(const NativeString& path);
  ~IndexPageCheck();  // waits for the check
  IndexPageCheck(const IndexPageCheck&) = delete;
  IndexPageCheck& operator=(const IndexPageCheck&) = delete;

  // Waits for the check and gives its verdict.
  IndexCheck result();

 private:
  std::thread thread_;
  IndexCheck result_ = IndexCheck::kNotIndex;  // written by the thread, read after the join
};
