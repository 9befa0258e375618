/*
 * Reading and applying are two steps: parsing only fills a CommandLine, and applying it changes
 * the application state.
 */
#include "app/command_line.h"

#include "app/app_state.h"

namespace {

constexpr NativeStringView kRootPrefix = TW_NATIVE("--root=");
constexpr NativeStringView kScanFlag = TW_NATIVE("--scan");

}  // namespace

CommandLine parseCommandLine(const std::vector<NativeString>& args) {
  CommandLine result;
  for (const NativeString& arg : args) {
    if (arg == kScanFlag) {
      result.scan = true;
    } else if (arg.starts_with(kRootPrefix)) {
      // Recorded apart from the text, so that "--root=" with nothing after it still sets an empty
      // root.
      result.rootGiven = true;
      result.root = arg.substr(kRootPrefix.size());
    }
  }
  return result;
}

void applyCommandLine(const CommandLine& commandLine) {
  if (commandLine.rootGiven) setRoot(commandLine.root);
  if (commandLine.scan) g_launch.scanRequested = true;
}
