#pragma once

// The stored files of one path, by their paths: what the index does when an
// entry on disk is deleted, or renamed or moved with everything in it.
// Every operation runs on the writer connection (it sees the writer's own
// uncommitted changes) on the thread that owns it, and keeps `files` and
// `fts` in step: a reader sees each file whole, at its old path or its new.
//
// Folders are given as their path and the separator that joins their
// entries; "under a folder" means starting with the folder and the
// separator, byte for byte ("/data" is never a prefix of "/data2/x").

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Database;

// The id of the file stored at exactly `path`; 0 when none (or on error).
int64_t storedIdAt(const Database& db, const std::string& path);

// Removes the file stored at exactly `path` and up to `limit` of the files
// stored under the folder `path`, from both tables. Returns how many files
// it removed, and sets `more` when the folder may hold more (call again).
// -1 on failure, with nothing of this call removed. Needs an open
// transaction (begin).
int64_t removeRowsAt(Database& db, const std::string& path, char separator, int limit, bool& more);

// Removes the files stored at exactly each of `paths`, all in one removal
// (removeRowsAt one path at a time writes a full-text segment per path). A
// path with files stored under it is left alone and added to `folders`,
// for removeRowsAt. Returns how many files it removed; -1 on failure, with
// nothing of this call removed. Needs an open transaction.
int64_t removeFilesAt(Database& db, std::span<const std::string> paths, char separator,
                      std::vector<std::string>& folders);
// Moves the file stored at exactly `from` to the path `to` in place: the
// same id and the same text, with its path, name, parent and extension
// changed in `files`, and its name and path rewritten in `fts` (its text
// is tokenized again; the file is not read). Nothing may be stored at `to`
// (removeRowsAt first). Sets `moved` when a file was stored at `from`.
// False on failure, with nothing changed. Needs an open transaction.
struct MovedFileName {
  std::string path;
  std::string name;
  std::string parent;
  std::string ext;
};
bool moveFileRow(Database& db, const std::string& from, const MovedFileName& to, bool& moved);

// Moves up to `limit` of the files stored under the folder `from` to the
// same places under the folder `to`, in place: their path and parent in
// `files` and their path in `fts` (names, extensions and texts stay).
// Nothing may be stored under `to`. Returns how many it moved (call again
// while that is `limit`); -1 on failure, with nothing of this call changed.
// Needs an open transaction.
int64_t moveRowsUnder(Database& db, const std::string& from, const std::string& to, char separator, int limit);
