#pragma once

// What `scan` and `watch` share: checking the folder and the index they
// work on, and one scan run to its end with its progress line.

#include <string_view>

#include "cli/arguments.h"
#include "cli/index_access.h"
#include "scan/scan_options.h"

class Database;

// Checks ROOT (one folder, made absolute), opens the index (--db, or the
// desktop program's, refused while its vault is locked) and fills `options`
// from the flags, starting from the desktop program's defaults. Returns
// kExitOk, or the exit code after printing why.
int openScanTarget(std::string_view command, const ParsedArguments& args, IndexSession& session,
                   ScanOptions& options);

// Remembers options.root in the index as a root it was scanned from.
void rememberScanRoot(Database& db, const ScanOptions& options);

// Runs one scan to its end or until a termination signal, drawing the
// progress line while standard error is a terminal and printing the summary
// line. Installs the termination handlers. Returns kExitOk, or 128 + the
// signal that ended it.
int runScanToEnd(Database& db, const ScanOptions& options);
