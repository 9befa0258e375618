#pragma once

// Listing one folder: the entries' names and kinds, and the metadata of the
// regular files among them, for the scanner's directory walk. Links are
// reported as links and never followed; nothing listed is ever opened.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/native_path.h"

enum class EntryKind {
  Regular,    // a regular file
  Directory,  // a folder (not a link to one)
  Symlink,    // a symbolic link (Windows: any reparse point)
  Other,      // FIFO, socket, device, or a type that could not be told
};

struct DirEntry {
  NativeString name;  // the entry's own name, never "." or ".."
  EntryKind kind = EntryKind::Other;
  // Regular files only (0 and false for the other kinds, and when the
  // metadata of a file that is still there cannot be read).
  int64_t size = 0;
  int64_t modified = 0;  // Unix seconds
  int64_t created = 0;   // Unix seconds; 0 where the file system keeps no birth time
  bool cloud = false;    // cloud placeholder (never on POSIX)
};

// One open listing of a folder. Entries come in the order the file system
// gives them, one at a time, so a folder of any size costs constant memory.
// Entries that vanish while the folder is listed are left out. Not shared
// between threads; any number of listings may be open on different threads.
class DirectoryListing {
 public:
  // Opens the folder `path`. A final symbolic link is followed only when
  // `followFinalLink` is set (for a root the user typed); every folder found
  // by listing is opened without following, so a folder swapped for a link
  // is never entered. Paths longer than the system's limit work.
  DirectoryListing(const NativeString& path, bool followFinalLink);
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // False when the folder could not be opened: missing, not a folder, a link
  // while following is off, no permission.
  bool isOpen() const;
  // True when the open folder lies on a virtual file system (proc, sysfs,
  // devtmpfs, cgroup, debugfs, tracefs, securityfs, pstore, bpf, configfs,
  // fusectl and the like), whose entries are kernel objects, not files.
  bool onVirtualFileSystem() const;
  // The next entry into `out`. False at the end of the listing, when it is
  // not open, or when reading it fails.
  bool next(DirEntry& out);
  // True once `next` stopped because reading the folder failed rather than
  // because it had no more entries: the entries handed out were not all.
  bool failed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Faults for tests to show what the walk does with folders that cannot be
// read (root may list any folder) and with file systems without entry types.
struct DirectoryListingFaults {
  // Listings of folders for which this returns true fail to open.
  std::function<bool(const NativeString& path)> failOpen;
  // Ignore the entry types the file system gives, as on one that gives
  // none, so that every entry is classified from its metadata.
  bool withoutEntryTypes = false;
  // Listings of folders for which this returns true open, hand out their
  // first entry, and then fail to read the rest.
  std::function<bool(const NativeString& path)> failAfterFirst;
};

// Tests only: installs `faults` for every listing opened afterwards; a
// default-constructed value removes them. Call while no listing is being
// opened on another thread (before a scan starts, after it was joined).
void setDirectoryListingFaults(DirectoryListingFaults faults);
