#pragma once

// The folders the index was scanned from, remembered in a small table of
// our own in the index file, `tw_roots`, with the options of their last
// scan: what a program that opens the index rescans and then watches. The
// table lives in the index file, so it is encrypted with it when the vault
// locks and deleted with it by a reset; builds that do not know it leave
// it alone.

#include <string>
#include <vector>

struct sqlite3;
class Database;

// One remembered root. The path is UTF-8, spelled as the scan spelled it.
struct IndexRoot {
  std::string path;
  bool skipSystem = true;
  bool extractContent = true;
  bool indexCloudContent = false;
};

// Creates the table when it is missing. On the writer connection, while it
// opens. True when the table exists afterwards.
bool ensureRootsTable(sqlite3* writer);

// Stores `root`, replacing what was remembered for the same path. Writer:
// the thread that owns it. False on failure (nothing changed).
bool rememberRoot(Database& db, const IndexRoot& root);

// Every remembered root, in path order; empty when none, when the table is
// missing (an index made by an older build, opened read-only) or on error.
// Reader.
std::vector<IndexRoot> rememberedRoots(const Database& db);
