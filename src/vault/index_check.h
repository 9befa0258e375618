#pragma once

// Whether a plain file in the data folder is this program's index: a SQLite
// database with the tables `files` and `fts` of the index store. The vault
// asks before it encrypts a file (so a damaged file never replaces a good
// vault) and when it judges what a plain file beside a vault is (an
// unlocked index, or the remnant of a crash). It opens the file as the
// index store does and changes no row.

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

// The full judgement before the file is encrypted: first the write-ahead
// log is folded into the file and truncated (so that the file's bytes alone
// hold every committed transaction), then every page is checked (SQLite's
// quick_check) and the tables are the index's. kBusy when another
// connection holds a read transaction on the log past a short wait. Reads
// the whole file.
IndexCheck prepareIndexForLocking(const NativeString& path);
