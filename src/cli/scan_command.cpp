/*
 * Runs one scan; the folder is remembered after its checks pass but before scanning, so even a
 * cancelled scan leaves it recorded.
 */
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/scan_run.h"

int runScan(const ParsedArguments& args) {
  IndexSession session;
  ScanOptions options;
  if (const int rc = openScanTarget("scan", args, session, options); rc != kExitOk) return rc;
  rememberScanRoot(session.database(), options);
  return runScanToEnd(session.database(), options);
}
