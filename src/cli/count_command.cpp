/*
 * Prints the index's file count alone on a line, after refusing positionals and an empty --db; a
 * missing index is not created, and an error code ends the command early.
 */
#include <string>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/index_access.h"
#include "cli/output.h"

int runCount(const ParsedArguments& args) {
  if (!args.positionals.empty()) return usageError("count", "unexpected argument '" + args.positionals[0] + "'");
  if (const int rc = checkDbOption("count", args); rc != kExitOk) return rc;
  IndexSession session;
  if (const int rc = session.open(indexLocation(args.value("--db")), /*createIfMissing=*/false); rc != kExitOk) {
    return rc;
  }
  writeOut(std::to_string(session.database().countFiles()) + "\n");
  return kExitOk;
}
