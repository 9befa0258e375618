#include "cli/scan_run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "index/index_roots.h"
#include "platform/absolute_path.h"
#include "platform/fs.h"
#include "platform/terminal.h"
#include "platform/termination.h"
#include "scan/indexer.h"
#include "scan/scan_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// How often the loop looks at the scan and at Ctrl-C: short enough that a
// cancel starts at once, long enough to cost nothing.
constexpr std::chrono::milliseconds kPollInterval{20};
// The progress line is redrawn at most ten times a second.
constexpr std::chrono::milliseconds kRedrawInterval{100};
// A completion of the full-text table at least this long is reported in a
// line of its own: names were searchable before it ended.
constexpr double kReportedCompletionSeconds = 1.0;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int openScanTarget(std::string_view command, const ParsedArguments& args, IndexSession& session,
                   ScanOptions& options) {
  if (args.positionals.empty()) return usageError(command, "missing the folder to scan");
  if (args.positionals.size() > 1) return usageError(command, "unexpected argument '" + args.positionals[1] + "'");

  if (const int rc = checkDbOption(command, args); rc != kExitOk) return rc;
  const IndexLocation location = indexLocation(args.value("--db"));
  if (location.isDefault) {
    if (const int refused = refuseWhileLocked(); refused != kExitOk) return refused;
  }
  // The index keeps absolute paths, whatever the folder the tool runs in.
  const NativeString root = absolutePath(utf8ToNative(args.positionals[0]));
  if (!isDirectory(root)) {
    printError("cannot " + std::string(command) + " " + nativeToUtf8(root) +
               (pathExists(root) ? ": not a folder" : ": no such folder"));
    return kExitUnreadable;
  }

  if (const int rc = session.open(location, /*createIfMissing=*/true); rc != kExitOk) return rc;

  options = ScanOptions();  // the desktop program's defaults, changed by the flags
  options.root = root;
  options.extractContent = !args.has("--no-content");
  options.skipSystem = !args.has("--no-skip");
  options.indexCloudContent = args.has("--cloud");
  return kExitOk;
}

void rememberScanRoot(Database& db, const ScanOptions& options) {
  IndexRoot root;
  root.path = nativeToUtf8(options.root);
  root.skipSystem = options.skipSystem;
  root.extractContent = options.extractContent;
  root.indexCloudContent = options.indexCloudContent;
  rememberRoot(db, root);
}

int runScanToEnd(Database& db, const ScanOptions& options) {
  installTerminationHandlers(/*includeHangup=*/true);
  const bool live = isTerminal(StandardStream::kError);

  ScanState state;
  Indexer indexer(db, state);
  const Clock::time_point start = Clock::now();
  indexer.start(options);

  RateMeter meter;
  Clock::time_point lastDraw = start - kRedrawInterval;
  bool cancelled = false;
  double namesSearchable = -1;  // seconds from the start, once the text completion began
  while (state.running.load()) {
    if (namesSearchable < 0 && state.completingText.load()) namesSearchable = secondsSince(start);
    if (!cancelled && terminationSignal() != 0) {
      indexer.cancel();  // the loop goes on until every thread of the scan has ended
      cancelled = true;
    }
    const Clock::time_point now = Clock::now();
    if (live && now - lastDraw >= kRedrawInterval) {
      lastDraw = now;
      const int64_t indexed = state.indexed.load();
      meter.add(secondsSince(start), indexed);
      const std::string line = progressLine(state.scanned.load(), indexed, meter.perSecond(),
                                            state.copyMessage(), terminalColumns(StandardStream::kError));
      writeErr(std::string(kClearLine) + line);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  indexer.join();
  if (live) writeErr(kClearLine);

  const int signal = terminationSignal();
  const int64_t scanned = state.scanned.load();
  const int64_t indexed = state.indexed.load();
  const double elapsed = secondsSince(start);
  writeErr(summaryLine(cancelled ? "Cancelled" : "Done", scanned, indexed, elapsed) + "\n");
  if (!cancelled && namesSearchable >= 0 && elapsed - namesSearchable >= kReportedCompletionSeconds) {
    char line[96];
    std::snprintf(line, sizeof line, "Names searchable after %.1f s; full text complete after %.1f s\n",
                  namesSearchable, elapsed);
    writeErr(line);
  }
  if (!cancelled && indexed < scanned) {
    printError("warning: " + std::to_string(scanned - indexed) +
               " files could not be stored in the index (is another scan writing to it?)");
  }
  return signal != 0 ? kExitSignalBase + signal : kExitOk;
}
