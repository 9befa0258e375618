#include <string>

#include "cli/commands.h"
#include "cli/display_text.h"
#include "cli/exit_codes.h"
#include "cli/index_access.h"
#include "cli/output.h"
#include "platform/absolute_path.h"
#include "platform/file_read.h"
#include "platform/terminal.h"
#include "scan/candidate.h"
#include "scan/file_names.h"
#include "scan/scan_options.h"
#include "scan/scan_pipeline.h"

namespace {

// The most text one call may ask for: the largest budget of any reader.
constexpr long long kMaxExtractLimit = 67108864;

// Why a scan would not read `path`, or "" when it would. A scan takes only
// regular files and never follows a link.
std::string unreadableReason(const NativeString& path) {
  FileInfo info;
  if (!statFile(path, info) || !info.exists) return "no such file";
  if (info.isSymlink) return "it is a symbolic link (a scan does not follow links)";
  if (info.isDirectory) return "it is a folder";
  if (!info.isRegular) return "not a regular file";
  std::string probe;
  if (!readFilePrefix(path, 1, probe)) return "it cannot be read";
  return std::string();
}

// The candidate that the directory walk would make for `path`.
Candidate candidateFor(const NativeString& path) {
  Candidate candidate;
  candidate.path = path;
  const size_t cut = path.find_last_of(kPathSeparator);
  candidate.name = cut == NativeString::npos ? path : path.substr(cut + 1);
  candidate.parent = parentPath(path);
  candidate.ext = extensionOf(candidate.name);
  candidate.needsStat = true;  // the worker reads size, times and the cloud flag
  return candidate;
}

}  // namespace

int runExtract(const ParsedArguments& args) {
  if (args.positionals.empty()) return usageError("extract", "missing the file to read");
  if (args.positionals.size() > 1) return usageError("extract", "unexpected argument '" + args.positionals[1] + "'");
  ScanOptions options;  // the desktop program's defaults
  if (const std::string* text = args.value("--limit")) {
    long long parsed = 0;
    if (!parseWholeNumber(*text, 1, kMaxExtractLimit, parsed)) {
      return usageError("extract", "--limit needs a whole number of bytes from 1 to " +
                                       std::to_string(kMaxExtractLimit) + ", not '" + *text + "'");
    }
    options.contentLimit = static_cast<uint64_t>(parsed);
  }
  if (const int refused = refuseWhileLocked(); refused != kExitOk) return refused;

  // Absolute, as the scan sees it: the kind may depend on the folders above.
  const NativeString path = absolutePath(utf8ToNative(args.positionals[0]));
  if (const std::string reason = unreadableReason(path); !reason.empty()) {
    printError("cannot read " + nativeToUtf8(path) + ": " + reason);
    return kExitUnreadable;
  }

  std::string text = processCandidate(candidateFor(path), options).content;
  // The index stores text up to its first NUL byte.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (isTerminal(StandardStream::kOutput)) {
    text = displayText(text, /*keepLineBreaks=*/true);
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
  }
  writeOut(text);
  return kExitOk;
}
