#pragma once

// Lets SQLite read a database through a file this program already holds
// open, instead of opening a path itself: the file that was checked to be
// a regular one is the file SQLite reads, whatever the path names by then
// (a FIFO swapped in would block SQLite's own open forever). The VFS is
// read-only: it writes, creates and deletes nothing, says no journal or
// write-ahead log exists beside the database, and hands only SQLite's own
// temporary files (sorting, no names) to the default VFS.

#include <sqlite3.h>

#include <string>

#include "platform/file_read.h"

// The name of the VFS, registered on first use (thread-safe); pass it to
// sqlite3_open_v2 with an OpenFileVfsEntry's name.
const char* openFileVfsName();

// Makes `file` reachable through the VFS, under name(), while this object
// lives. `file` must stay open and outlive every connection opened on it.
// Any thread.
class OpenFileVfsEntry {
 public:
  explicit OpenFileVfsEntry(const ReadOnlyFile& file);
  ~OpenFileVfsEntry();
  OpenFileVfsEntry(const OpenFileVfsEntry&) = delete;
  OpenFileVfsEntry& operator=(const OpenFileVfsEntry&) = delete;

  // The database name to open, unique in the process.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};
